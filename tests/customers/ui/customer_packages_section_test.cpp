/*
 * Tests the packages part of a customer's page with real rows, widgets and clicks. SetUp stores
 * garment types and a customer; tests then add packages and the orders that drew on them, call
 * open() to build a new section, and wait with shows() until the cards are loaded. What is left in
 * a package comes from the order lines linked to it, so addPackage() writes those lines and no
 * remaining count. Opened pages are recorded by the route fixtures and snack bar texts collect in
 * messages. A second fixture adds a signed-in manager and one active package for the cancelling
 * tests.
 */
#include "customers/ui/customer_packages_section.h"

#include "counter/ui/routes.h"
#include "customers/package_contents.h"
#include "customers/ui/customer_package_card.h"
#include "customers/ui/customer_screen.h"
#include "customers/ui/customer_screens.h"
#include "customers/ui/routes.h"
#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "kit/clamped_text.h"
#include "orders/ui/routes.h"
#include "shell/activity_log.h"
#include "shell/country_currency.h"
#include "support/app_fixture.h"
#include "support/database_snapshot.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"
#include "support/page_stack.h"
#include "support/screen_routes.h"
#include "support/setting_writes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::customers;
using namespace vp::customers::ui;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

// Seconds, the unit that at() turns into stored times.
constexpr std::int64_t kDay = 86'400;
// The fixture's clock: 6 Dec 2025 in the tests' time zone.
constexpr std::int64_t kNow = 1'765'000'000;

sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

// Holds the ids of the stored rows, which package contents and order lines refer to; SetUp fills
// them in.
struct Items {
    std::string shirt, coat, tie, scarf; // coat is hidden; tie and scarf are removed
};

enum class Closed { no, yes };

// The defaults describe an active package bought on 26 Nov, so a test names just what differs.
// Designated initialisers have to follow the order of these fields.
struct NewPackage {
    std::string name = "Family";
    std::int64_t startsAt = kNow - 10 * kDay;
    std::int64_t endsAt = kNow + 20 * kDay;
    PackageContents contents{};
    std::optional<std::string> saleNumber{}; // sold on an order with this number
    Closed closed = Closed::no;
};

// One order with one line that draws on the package. The item's text and its garment type id are
// separate, because the line stores both.
struct Use {
    std::string number;
    std::string item;
    std::optional<std::string> garmentTypeId;
    std::int64_t qty;
    std::int64_t receivedAt = kNow - kDay;
};

PackageAllowance listed(std::vector<std::string> items, std::int64_t count)
{
    PackageAllowance entry;
    entry.items = std::move(items);
    entry.count = count;
    return entry;
}

class PackagesSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell::setCurrentCountry(shell::findCountry(std::string("NG")));
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        // Tall enough for several cards; tests about narrow space set the section's own width.
        window.resize(720, 900);
        column = new QVBoxLayout(&window);
        // Parts stand at the top at their own height, as in the page's column.
        column->addStretch();
        window.show();
        // Starts collecting before any section exists, so a message from the very first action is
        // kept too.
        test::keepSnackBarMessages(window, messages);
        items = app.query<Items>([](sql::Connection& c) {
            const auto add = [&c](const char* name, bool hidden, bool removed) {
                // Hidden and removed are two different marks: a hidden type is inactive, while a
                // removed one keeps its row with a deletion time. Both are off the price list for
                // the note on a card.
                auto g = db::GarmentTypesCompanion::insert(name);
                g.active = !hidden;
                if (removed)
                    g.deletedAt = std::optional<sql::DateTime>(at(kNow - kDay));
                return c.insertReturning(g).id;
            };
            return Items{add("Shirt", false, false), add("Coat", true, false), add("Tie", false, true),
                         add("Scarf", false, true)};
        });
        customerRow = app.query<db::Customer>([](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Ada Obi");
            cu.phone = std::string("2348031234567");
            return c.insertReturning(cu);
        });
    }

    // The assertion ends just this helper when it fails; the calling test goes on with a recorded
    // failure.
    void setPackagesOn(bool on) { ASSERT_TRUE(test::putSetting(app, "packages_enabled", on ? "true" : "false")); }

    // Adds a new user on each call, so a loop over roles gets a separate person for each one.
    db::User signIn(const std::string& role)
    {
        const auto user = app.addUser("Bisi " + role, role, "1234");
        app.signIn(user);
        return user;
    }

    // The package, with the orders that drew on it; returns its id.
    std::string addPackage(const NewPackage& p, const std::vector<Use>& uses = {})
    {
        // Copied to a local, so the lambda below captures the value itself and does not reach the
        // fixture through this.
        const std::string customer = customerRow.id;
        return app.query<std::string>([=](sql::Connection& c) {
            auto set = db::CustomerPackagesCompanion::insert(customer, p.name, 5000, at(p.startsAt), at(p.endsAt),
                                                             encodePackageContents(p.contents));
            // The sale order goes in before the package, because the package row stores the
            // order's id. Without a number the package has no sale order and its card no "Sold on"
            // link.
            if (p.saleNumber) {
                auto sale = db::OrdersCompanion::insert(*p.saleNumber, customer, at(kNow), 5000, 5000);
                sale.receivedAt = at(p.startsAt);
                set.orderId = c.insertReturning(sale).id;
            }
            if (p.closed == Closed::yes)
                set.closedAt = std::optional<sql::DateTime>(at(kNow - kDay));
            const std::string id = c.insertReturning(set).id;
            for (const auto& u : uses) {
                // Each use becomes an order of its own, so each needs a different number; tests
                // later find the order by it.
                auto order = db::OrdersCompanion::insert(u.number, customer, at(kNow + kDay), 0, 0);
                order.receivedAt = at(u.receivedAt);
                const std::string orderId = c.insertReturning(order).id;
                auto line = db::OrderItemsCompanion::insert(orderId, u.item, "Wash", u.qty, 0, u.number + "-1");
                line.garmentTypeId = u.garmentTypeId;
                // This link makes the line draw on the package. With 5 shirts included and a line
                // of 5, the card reads "Used up".
                line.customerPackageId = std::optional<std::string>(id);
                c.insert(line);
            }
            return id;
        });
    }

    CustomerPackagesSection* open(const db::User& user = {})
    {
        // Deleting the earlier section also takes it out of the window and the column, so two
        // sections never stand there at once. On the first call the pointer is null and nothing
        // happens.
        delete section;
        section = new CustomerPackagesSection(test::screenContext(app.container, user, screens), customerRow, &window);
        // Index 0 puts the section above the stretch that SetUp added.
        column->insertWidget(0, section);
        pumpEvents(5);
        return section;
    }

    // Waits until the section shows `count` cards (or "No packages yet." for none).
    bool shows(std::size_t count)
    {
        // A section that is still loading has no cards either, so for a count of 0 the "No
        // packages yet." text must be there as well.
        return pumpUntil([&] {
            return section->cards().size() == count &&
                   (count > 0 || section->findChild<QWidget*>("noPackagesYet") != nullptr);
        });
    }

    // Follows the order of the cards, so a comparison with a list also checks the sorting.
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (auto* card : section->cards())
            out.push_back(card->findChild<kit::ClampedText*>("packageTitle")->text().toStdString());
        return out;
    }

    template <class T = QWidget>
    T* visible(QWidget* in, const char* name)
    {
        // Several widgets can share a name, and a closed card may hold hidden ones. The first one
        // that shows within the window wins, and null means that none does.
        for (auto* w : in->findChildren<T*>(name))
            if (w->isVisibleTo(&window))
                return w;
        return nullptr;
    }

    std::optional<sql::DateTime> closedAt(const std::string& packageId)
    {
        return app.query<std::optional<sql::DateTime>>([packageId](sql::Connection& c) {
            // Reads the row straight from the database, so the package has to exist; an empty
            // result means it has not been cancelled.
            return c.selectOne<db::CustomerPackage>("WHERE id = ?", {packageId})->closedAt;
        });
    }

    // Counts entries in the activity log, so a cancel that ran twice would show as 2.
    std::size_t cancelEntries()
    {
        return app.query<std::size_t>([](sql::Connection& c) {
            return c.select<db::Activity>("WHERE action = ?", {std::string(shell::action::kPackageCancelled)}).size();
        });
    }

    QDialog* cancelDialog()
    {
        // A closed dialog can stay a child of the window until it is deleted, so the hidden ones
        // are passed over.
        for (auto* d : window.findChildren<QDialog*>("cancelPackageDialog"))
            if (d->isVisible())
                return d;
        return nullptr;
    }

    // Declared first, so it is constructed before SetUp changes country and currency and destroyed
    // after the members below.
    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    // Has to stand before the two recorded routes, which take it in their constructors.
    shell::ui::ScreenRegistry screens;
    test::RecordedRoute<counter::ui::NewOrder> newOrders{screens};
    test::RecordedRoute<orders::ui::OrderPage> orderPages{screens};
    QWidget window;
    QVBoxLayout* column = nullptr;
    std::vector<std::string> messages;
    Items items;
    db::Customer customerRow;
    // The window owns the section as its parent; open() replaces this pointer together with the
    // section.
    CustomerPackagesSection* section = nullptr;
};

// ---------------------------------------------------------------------------------------------
// What the section shows

TEST_F(PackagesSectionTest, ActivePackagesComeFirstOldestFirstThenTheOthersNewestFirst)
{
    setPackagesOn(true);
    const auto shirts = PackageContents{listed({items.shirt}, 5)};
    // Added in an order that is neither the expected one nor its reverse. Active packages run from
    // the start 30 days ago to the one 10 days ago; the others run backwards from 5 to 20 to 40
    // days ago. "Used up" belongs to the others because order 0031 took all 5 shirts.
    addPackage({.name = "Old ended", .startsAt = kNow - 40 * kDay, .endsAt = kNow - 20 * kDay, .contents = shirts});
    addPackage({.name = "Active older", .startsAt = kNow - 30 * kDay, .contents = shirts});
    addPackage({.name = "Cancelled", .startsAt = kNow - 20 * kDay, .contents = shirts, .closed = Closed::yes});
    addPackage({.name = "Active newer", .startsAt = kNow - 10 * kDay, .contents = shirts});
    addPackage({.name = "Used up", .startsAt = kNow - 5 * kDay, .contents = shirts},
               {{"0031", "Shirt", items.shirt, 5}});
    open();
    ASSERT_TRUE(shows(5));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Active older · bought 6 Nov", "Active newer · bought 26 Nov",
                                                  "Used up · bought 1 Dec", "Cancelled · bought 16 Nov",
                                                  "Old ended · bought 27 Oct"}));
    auto* line = visible<QLabel>(section, "activePackagesLine");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text().toStdString(), "2 active packages: orders use the oldest first.");
    // Active cards start open, the others closed.
    std::vector<bool> open;
    // Taken from the cards in display order, so the first two values belong to the active
    // packages.
    for (auto* card : section->cards())
        open.push_back(card->isExpanded());
    EXPECT_EQ(open, (std::vector<bool>{true, true, false, false, false}));
}

TEST_F(PackagesSectionTest, TheActiveLineNeedsTwoActivePackages)
{
    setPackagesOn(true);
    addPackage({.name = "Only one", .contents = {listed({items.shirt}, 5)}});
    // Still has all 5 pieces but ended a day ago, so it gets a card without counting as active.
    addPackage({.name = "Over", .endsAt = kNow - kDay, .contents = {listed({items.shirt}, 5)}});
    open();
    ASSERT_TRUE(shows(2));
    EXPECT_EQ(section->findChild<QWidget*>("activePackagesLine"), nullptr);
    // The section leaves the line out for one active package; the direct calls cover counts
    // without building cards for them.
    EXPECT_EQ(activePackagesLine(0), "");
    EXPECT_EQ(activePackagesLine(1), "");
    EXPECT_EQ(activePackagesLine(3), "3 active packages: orders use the oldest first.");
}

TEST_F(PackagesSectionTest, ThePackagesSwitchDecidesTheSellButtonAndWhetherAnEmptySectionShows)
{
    struct Case {
        const char* name;
        bool on;
        bool hasPackage;
        bool sectionShown;
        bool sellShown;
        bool noPackagesText;
    };
    const std::vector<Case> cases = {
        {"on, no packages", true, false, true, true, true},
        {"on, with a package", true, true, true, true, false},
        {"off, with an earlier package", false, true, true, false, false},
        {"off, no packages: no room taken", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.query<int>([](sql::Connection& cn) {
            // Marks the packages of the previous case as deleted, so each case starts from none
            // and the expected card count is right.
            cn.execute("UPDATE customer_packages SET deleted_at = ?", {kNow});
            return 0;
        });
        if (c.hasPackage)
            addPackage({.contents = {listed({items.shirt}, 5)}});
        // Turned on first, so the section is seen loaded before the switch goes to its place.
        setPackagesOn(true);
        open();
        ASSERT_TRUE(shows(c.hasPackage ? 1 : 0));
        setPackagesOn(c.on);
        // The section reacts to the changed setting by itself, without being opened again, so the
        // test waits for it. The section goes completely when the switch is off and there is
        // nothing to show.
        EXPECT_TRUE(pumpUntil([&] { return section->isVisibleTo(&window) == c.sectionShown; }));
        pumpEvents(5);
        // Being off hides the sell button but not an earlier package, which the customer may still
        // use.
        EXPECT_EQ(visible(section, "sellPackageButton") != nullptr, c.sellShown);
        EXPECT_EQ(visible(section, "noPackagesYet") != nullptr, c.noPackagesText);
    }
}

TEST_F(PackagesSectionTest, SellAPackageOpensNewOrderForTheCustomerWithTheSaleStarted)
{
    setPackagesOn(true);
    open();
    ASSERT_TRUE(shows(0));
    auto* sell = visible<QPushButton>(section, "sellPackageButton");
    ASSERT_NE(sell, nullptr);
    EXPECT_EQ(sell->text().toStdString(), "Sell a package");
    sell->click();
    // Checked without pumping events: the click opens the route directly.
    ASSERT_EQ(newOrders.opened.size(), 1u);
    ASSERT_TRUE(newOrders.opened[0].route.customer.has_value());
    EXPECT_EQ(newOrders.opened[0].route.customer->id, customerRow.id);
    EXPECT_TRUE(newOrders.opened[0].route.sellPackage);
}

TEST_F(PackagesSectionTest, LinksOpenTheOrdersPage)
{
    setPackagesOn(true);
    // The uses are 5 and 2 days old, and the links are expected with the older first: 1 Dec, then
    // 4 Dec.
    addPackage({.contents = {listed({items.shirt}, 10)}, .saleNumber = "0012"},
               {{"0020", "Shirt", items.shirt, 3, kNow - 5 * kDay}, {"0021", "Shirt", items.shirt, 1, kNow - 2 * kDay}});
    open();
    ASSERT_TRUE(shows(1));
    auto* card = section->cards().front();
    auto* sold = visible<QAbstractButton>(card, "soldOnLink");
    ASSERT_NE(sold, nullptr);
    EXPECT_EQ(sold->text().toStdString(), "Sold on #0012");
    std::vector<std::string> used;
    for (auto* link : card->findChildren<QAbstractButton*>("usedOnLink"))
        used.push_back(link->text().toStdString());
    EXPECT_EQ(used, (std::vector<std::string>{"#0020 (1 Dec): 3 Shirt", "#0021 (4 Dec): 1 Shirt"}));

    QTest::mouseClick(sold, Qt::LeftButton);
    // The keyboard reaches a link too: Enter opens it.
    auto* second = card->findChildren<QAbstractButton*>("usedOnLink").back();
    // Tab focus is what a keyboard user would give the link; the key press then goes to the last
    // one, order 0021.
    second->setFocus(Qt::TabFocusReason);
    QTest::keyClick(second, Qt::Key_Return);
    ASSERT_EQ(orderPages.opened.size(), 2u);
    // The ids are made when the rows are stored, so the expected one is looked up by the order's
    // number.
    const auto orderId = [&](const std::string& number) {
        return app.query<std::string>([number](sql::Connection& c) {
            return c.selectOne<db::Order>("WHERE number = ?", {number})->id;
        });
    };
    EXPECT_EQ(orderPages.opened[0].route.orderId, orderId("0012"));
    // The order page also serves orders that were just saved; a link must not open it in that
    // state.
    EXPECT_FALSE(orderPages.opened[0].route.justSaved);
    EXPECT_EQ(orderPages.opened[1].route.orderId, orderId("0021"));
}

TEST_F(PackagesSectionTest, AnUnusedPackageSaysSoAndAnOverdrawnEntryShowsSevenUsedNoneLeft)
{
    setPackagesOn(true);
    addPackage({.name = "Fresh", .contents = {listed({items.shirt}, 2)}});
    // The 9 coats fill the first entry with 2, and the remaining 7 fall on the second, which
    // includes 5. That entry is overdrawn by 2, shows 7 used and 0 left, and the package counts as
    // used up. For that reason its card comes second although it was bought earlier.
    addPackage({.name = "Overdrawn", .startsAt = kNow - 20 * kDay,
                .contents = {listed({items.coat}, 2), listed({items.coat, items.shirt}, 5)}},
               {{"0040", "Coat", items.coat, 9}});
    open();
    ASSERT_TRUE(shows(2));
    auto* fresh = section->cards()[0];
    EXPECT_NE(visible(fresh, "notUsedYet"), nullptr);
    EXPECT_EQ(fresh->findChild<QWidget*>("soldOnLink"), nullptr);

    auto* overdrawn = section->cards()[1];
    EXPECT_EQ(overdrawn->model().stateWord, "Used up");
    EXPECT_FALSE(overdrawn->isExpanded());
    // A used-up card starts closed, so it is opened first to bring out the table.
    overdrawn->findChild<QToolButton*>("packageExpandButton")->click();
    ASSERT_TRUE(overdrawn->isExpanded());
    std::vector<std::string> cells;
    for (auto* label : overdrawn->findChild<QWidget*>("packageTable")->findChildren<QLabel*>())
        cells.push_back(label->text().toStdString());
    // The first four cells are the headings, beginning with the empty one above the names. The
    // names themselves are not plain labels, so each row adds just its three numbers.
    EXPECT_EQ(cells, (std::vector<std::string>{"", "Included", "Used", "Left", "2", "2", "0", "5", "7", "0"}));
    EXPECT_EQ(visible(overdrawn, "removedItemsNote"), nullptr) << "a used-up package has no note";
}

TEST_F(PackagesSectionTest, TheNoteNamesTheRemovedItemsThatStillHavePiecesLeft)
{
    setPackagesOn(true);
    // Tie and Scarf are removed and have 2 each left, so both are named. The coat is hidden, but
    // the order below takes its one piece, and Shirt is live, so neither appears in the note.
    addPackage({.contents = {listed({items.tie}, 2), listed({items.scarf}, 2), listed({items.coat}, 1),
                             listed({items.shirt}, 3)}},
               {{"0050", "Coat", items.coat, 1}});
    open();
    ASSERT_TRUE(shows(1));
    // The states of the garment types arrive on their own; the section draws the note then.
    QLabel* note = nullptr;
    // Looks the card up again on each round, because drawing the section again can replace the
    // cards and leave an earlier pointer dangling.
    ASSERT_TRUE(pumpUntil([&] {
        return section->cards().size() == 1 && (note = visible<QLabel>(section->cards()[0], "removedItemsNote"));
    }));
    EXPECT_EQ(note->text().toStdString(),
              "Tie, Scarf are no longer on the price list. What is left here can still be used: on New order, look "
              "under \"From packages only\".");
}

TEST_F(PackagesSectionTest, CancelPackageShowsOnlyForAManagerOrOwnerOnAnActivePackage)
{
    struct Case {
        const char* role;
        bool shown;
    };
    for (const auto& c : {Case{"cashier", false}, Case{"manager", true}, Case{"owner", true}}) {
        SCOPED_TRACE(c.role);
        app.query<int>([](sql::Connection& cn) {
            // Clears the packages of the previous role, otherwise the count of 2 below would not
            // hold.
            cn.execute("UPDATE customer_packages SET deleted_at = ?", {kNow});
            return 0;
        });
        setPackagesOn(true);
        addPackage({.name = "Running", .contents = {listed({items.shirt}, 5)}});
        // Its single shirt is used by order 0060, so it is not active and comes second.
        addPackage({.name = "Spent", .startsAt = kNow - 20 * kDay, .contents = {listed({items.shirt}, 1)}},
                   {{"0060", "Shirt", items.shirt, 1}});
        const auto user = signIn(c.role);
        open(user);
        ASSERT_TRUE(shows(2));
        // Taken after loading has finished; index 0 is the active package because active ones come
        // first.
        auto cards = section->cards();
        EXPECT_EQ(cards[0]->findChild<QWidget*>("cancelPackageButton") != nullptr, c.shown);
        // Opened, the used-up package offers no cancel either.
        cards[1]->findChild<QToolButton*>("packageExpandButton")->click();
        // Searches hidden widgets as well, so the button must not exist at all, not merely be out
        // of sight.
        EXPECT_EQ(cards[1]->findChild<QWidget*>("cancelPackageButton"), nullptr);
    }
}

TEST_F(PackagesSectionTest, CardsKeepWhatThePersonOpenedOrClosedWhenTheSectionIsDrawnAgain)
{
    setPackagesOn(true);
    addPackage({.name = "Running", .contents = {listed({items.shirt}, 5)}});
    open();
    ASSERT_TRUE(shows(1));
    auto* header = section->cards()[0]->findChild<QWidget*>("packageHeader");
    // Clicks near the left end of the header; without a point the click would land in its centre.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(section->cards()[0]->isExpanded());
    // A use of the package draws the section again.
    addPackage({.name = "Second", .startsAt = kNow - 5 * kDay, .contents = {listed({items.shirt}, 5)}});
    ASSERT_TRUE(shows(2));
    // An active card starts open, so staying closed shows that the person's choice outlived the
    // redraw. The new card has no such choice and opens as usual.
    EXPECT_FALSE(section->cards()[0]->isExpanded());
    EXPECT_TRUE(section->cards()[1]->isExpanded());
}

TEST_F(PackagesSectionTest, ALongNameEndsInAnEllipsis)
{
    setPackagesOn(true);
    // Twelve of the widest letters and a long tail cannot fit in the 360 pixels set below,
    // whatever the exact font.
    addPackage({.name = std::string(12, 'W') + " premium family wash and iron bundle with express pickups and more",
                .contents = {listed({items.shirt}, 5)}});
    open();
    // Set before the wait, so the title is laid out in the narrow width once the card is there.
    section->setFixedWidth(360);
    ASSERT_TRUE(shows(1));
    pumpEvents(10);
    auto* title = section->cards()[0]->findChild<kit::ClampedText*>("packageTitle");
    // Both are checked: the title knows that it was cut, and the last line on screen says so with
    // the ellipsis.
    EXPECT_TRUE(title->isCut());
    EXPECT_TRUE(title->displayedLines().back().endsWith(QStringLiteral("…")));
}

// A picture of the section in both themes, when VP_DIALOG_SHOTS asks for one: nothing in it may
// be cut off.
TEST_F(PackagesSectionTest, LooksRightInBothThemes)
{
    setPackagesOn(true);
    const auto manager = signIn("manager");
    // The second entry mixes the removed tie and the hidden coat and has 5 of 6 left, so the
    // picture includes the note about items off the price list.
    addPackage({.name = "Family monthly", .startsAt = kNow - 12 * kDay,
                .contents = {listed({items.shirt}, 20), listed({items.tie, items.coat}, 6)}, .saleNumber = "0012"},
               {{"0020", "Shirt", items.shirt, 3, kNow - 9 * kDay}, {"0023", "Coat", items.coat, 1, kNow - 3 * kDay}});
    addPackage({.name = "Weekly", .startsAt = kNow - 4 * kDay, .contents = {listed({items.shirt}, 5)}});
    addPackage({.name = "Old", .startsAt = kNow - 50 * kDay, .endsAt = kNow - 20 * kDay,
                .contents = {listed({items.shirt}, 5)}, .saleNumber = "0003", .closed = Closed::yes});
    test::inBothThemes([&](bool dark) {
        // Builds the section anew for each theme, while the packages are stored once, so 3 cards
        // are expected both times.
        open(manager);
        ASSERT_TRUE(shows(3));
        // The note can arrive after the cards; without this wait the picture might be taken
        // without it.
        ASSERT_TRUE(pumpUntil([&] { return section->cards().size() == 3 && visible(section, "removedItemsNote"); }));
        pumpEvents(20);
        EXPECT_TRUE(test::clippedTexts(section).empty());
        test::saveShot(section, dark ? "customer_packages_section_dark" : "customer_packages_section_light");
    });
}

// The customer's page shows the section in its slot, between the details and the buttons.
TEST_F(PackagesSectionTest, TheCustomerPageShowsTheSection)
{
    setPackagesOn(true);
    addPackage({.name = "Family", .contents = {listed({items.shirt}, 5)}});
    // A registry of its own, so the customers' screens and the tab they need are registered for
    // this test alone.
    shell::ui::ScreenRegistry registry;
    // The customers' tab goes before More.
    registry.addTab({.id = "more", .label = "More", .icon = "more_horiz",
                     .makePage = [](const shell::ui::ScreenContext&) { return new QWidget; }});
    customers::ui::registerCustomerScreens(registry);
    test::RecordedRoute<counter::ui::NewOrder> pageNewOrders{registry};
    auto* page = new CustomerScreen(test::screenContext(app.container, {}, registry), customerRow.id, &window);
    // Stands above the column's stretch and takes the spare height, as a full page would.
    column->insertWidget(0, page, 1);
    ASSERT_TRUE(pumpUntil([&] {
        auto* s = page->findChild<CustomerPackagesSection*>();
        return s && s->cards().size() == 1;
    }));
    // The keyboard meets the packages where they stand: after the details, before the buttons
    // below them, although the cards were made after those buttons.
    std::vector<std::string> chain;
    QWidget* w = page->findChild<QWidget*>("customerWhatsAppButton");
    ASSERT_NE(w, nullptr);
    // The focus chain is a ring, so the walk needs a limit: it stops after 200 steps. Widgets that
    // Tab skips, that are hidden or that have no name are left out.
    for (int steps = 0; steps < 200 && w; ++steps, w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(page) && !w->objectName().isEmpty())
            chain.push_back(w->objectName().toStdString());
    // Gives the first position of a name, which is the one that counts if the walk goes round the
    // ring more than once. A name that was not found gives the length of the chain.
    const auto at = [&](const char* name) { return std::find(chain.begin(), chain.end(), name) - chain.begin(); };
    EXPECT_LT(at("customerWhatsAppButton"), at("sellPackageButton"));
    EXPECT_LT(at("sellPackageButton"), at("packageExpandButton"));
    EXPECT_LT(at("packageExpandButton"), at("newOrderButton"));
    // Without this check a button that was not found would pass as the last one. Being below the
    // length proves it is there, and with it the three names before it.
    EXPECT_LT(at("newOrderButton"), static_cast<std::ptrdiff_t>(chain.size()));
}

// ---------------------------------------------------------------------------------------------
// Cancelling

class CancelPackageTest : public PackagesSectionTest {
protected:
    void SetUp() override
    {
        // The base has to run first: it stores the items and the customer that the package refers
        // to.
        PackagesSectionTest::SetUp();
        setPackagesOn(true);
        packageId = addPackage({.contents = {listed({items.shirt}, 5)}, .saleNumber = "0012"});
        // Signed in before the section opens, because the cancel button is made just for a manager
        // or an owner.
        manager = signIn("manager");
        open(manager);
        // A failure here ends the set-up, and the test body is then not run, so tests can count on
        // the one card.
        ASSERT_TRUE(shows(1));
    }

    // Finds the button again on each call, since a redraw can replace the card. It gives null once
    // the card no longer offers a cancel.
    QPushButton* cancelButton() { return section->cards()[0]->findChild<QPushButton*>("cancelPackageButton"); }

    QDialog* askToCancel()
    {
        QTest::mouseClick(cancelButton(), Qt::LeftButton);
        QDialog* d = nullptr;
        // Returns null if no dialog appears in time, so callers assert the result before using it.
        pumpUntil([&] { return (d = cancelDialog()) != nullptr; });
        return d;
    }

    std::string packageId;
    db::User manager;
};

TEST_F(CancelPackageTest, TheDialogAsksForAReasonAndABlankOneDoesNothing)
{
    auto* dialog = askToCancel();
    ASSERT_NE(dialog, nullptr);
    // The title names the package as its card does: name, sale order and day of purchase.
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Cancel Family #0012 (26 Nov)?");
    auto* reason = dialog->findChild<QLineEdit*>("reasonField");
    EXPECT_EQ(reason->placeholderText().toStdString(), "e.g. sold by mistake, customer refunded");
    EXPECT_EQ(dialog->focusWidget(), reason) << "the cursor waits in the reason";
    EXPECT_TRUE(test::clippedTexts(dialog).empty());
    test::saveShot(dialog, "cancel_package_dialog");

    // Blanks alone must count as no reason, whether the person clicks the button or presses Enter
    // in the field.
    reason->setText("   ");
    auto* confirm = dialog->findChild<QPushButton*>("confirmCancelPackageButton");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::keyClick(reason, Qt::Key_Return);
    // Lets a cancel that slipped through reach the database before the test looks for it.
    pumpEvents(20);
    EXPECT_EQ(cancelDialog(), dialog) << "still open";
    EXPECT_EQ(closedAt(packageId), std::nullopt);

    // Escape is "Keep it": nothing written, and the card's button works again.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return cancelDialog() == nullptr; }));
    pumpEvents(10);
    EXPECT_EQ(closedAt(packageId), std::nullopt);
    EXPECT_EQ(cancelEntries(), 0u);
    // Asking disabled nothing for good: the next askToCancel() needs this button to work.
    EXPECT_TRUE(cancelButton()->isEnabled());
    ASSERT_NE(askToCancel(), nullptr);
    // The second way out, the dialog's own button, has to leave the log as empty as Escape did.
    cancelDialog()->findChild<QPushButton*>("keepPackageButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return cancelDialog() == nullptr; }));
    EXPECT_EQ(cancelEntries(), 0u);
}

TEST_F(CancelPackageTest, AReasonCancelsItOnceAndTheCardShowsItCancelled)
{
    auto* dialog = askToCancel();
    ASSERT_NE(dialog, nullptr);
    auto* reason = dialog->findChild<QLineEdit*>("reasonField");
    QTest::keyClicks(reason, "sold by mistake");
    auto* confirm = dialog->findChild<QPushButton*>("confirmCancelPackageButton");
    // Both clicks run before any event is processed, so the second meets the dialog in the state
    // the first one left.
    confirm->click();
    confirm->click(); // a double click
    // While it is written, the card's button does nothing more.
    ASSERT_NE(cancelButton(), nullptr);
    EXPECT_FALSE(cancelButton()->isEnabled());
    // Goes past the disabled button and calls the card's handler itself, which must not open a
    // second dialog while the cancel is being written.
    section->cards()[0]->onCancel();
    pumpEvents(5);
    EXPECT_EQ(cancelDialog(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::string>{"Family #0012 (26 Nov) cancelled"});
    EXPECT_NE(closedAt(packageId), std::nullopt);
    // Exactly one entry, although confirm was clicked twice and the handler was called once more.
    EXPECT_EQ(cancelEntries(), 1u);
    // The section draws the card again after the write, so the state is read from the current card
    // on each round.
    ASSERT_TRUE(pumpUntil([&] { return section->cards().size() == 1 && section->cards()[0]->model().stateWord == "Cancelled"; }));
    EXPECT_FALSE(section->cards()[0]->isExpanded());
    // A cancelled package offers no cancel, so the button is gone and not just disabled.
    EXPECT_EQ(cancelButton(), nullptr);
}

TEST_F(CancelPackageTest, AFailedCancelIsShownAndWritesNothing)
{
    enum class Fault { demoted, cancelledElsewhere, databaseError };
    struct Case {
        const char* name;
        Fault fault;
        std::string message; // how the message begins
    };
    // The first two messages are complete sentences; the third is a beginning, followed by the
    // database's own text.
    const std::vector<Case> cases = {
        {"the manager was made a cashier on another device", Fault::demoted,
         "Only the owner or a manager can cancel a package."},
        {"another device cancelled it first", Fault::cancelledElsewhere, "That package was already cancelled."},
        {"the database refuses the write", Fault::databaseError, "Could not cancel the package: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wait below ends as soon as there is any message, so one from the case before would
        // end it too early.
        messages.clear();
        // The dialog opens before the fault is put in, so the cancel was allowed when it was asked
        // for and has to be refused when it is written.
        auto* dialog = askToCancel();
        ASSERT_NE(dialog, nullptr);
        const std::string id = packageId;
        const std::string userId = manager.id;
        app.query<int>([&c, id, userId](sql::Connection& cn) {
            switch (c.fault) {
            case Fault::demoted: cn.execute("UPDATE users SET role = 'cashier' WHERE id = ?", {userId}); break;
            case Fault::cancelledElsewhere:
                // Written straight, with no notice: as if sync had just brought it in.
                cn.execute("UPDATE customer_packages SET closed_at = ? WHERE id = ?", {kNow, id});
                break;
            case Fault::databaseError:
                // RAISE(ABORT) makes each update of the table fail with this text. A TEMP trigger
                // exists just on the connection that made it and leaves the main schema as it was.
                cn.execute("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.customer_packages "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
                break;
            }
            return 0;
        });
        // Taken after the fault is in place, so the fault's own change is part of the starting
        // state and any difference comes from the failed cancel.
        const auto before = app.query<test::DatabaseSnapshot>([](sql::Connection& cn) { return test::snapshotDatabase(cn); });
        dialog->findChild<QLineEdit*>("reasonField")->setText("sold by mistake");
        dialog->findChild<QPushButton*>("confirmCancelPackageButton")->click();
        ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
        // One failure gives one message, not one for each step that failed.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(messages[0], ::testing::StartsWith(c.message));
        if (c.fault == Fault::databaseError) {
            EXPECT_THAT(messages[0], ::testing::HasSubstr("disk is full"));
        }
        // Comparing the whole database also catches a half-done write outside the packages table.
        EXPECT_EQ(app.query<test::DatabaseSnapshot>([](sql::Connection& cn) { return test::snapshotDatabase(cn); }), before);
        EXPECT_EQ(cancelEntries(), 0u);
        // Put back for the next case.
        app.query<int>([id, userId](sql::Connection& cn) {
            cn.execute("UPDATE users SET role = 'manager' WHERE id = ?", {userId});
            // Has to come before the update below, which the trigger would refuse as well. IF
            // EXISTS lets the same clean-up serve the cases that made no trigger.
            cn.execute("DROP TRIGGER IF EXISTS temp.refuse");
            cn.execute("UPDATE customer_packages SET closed_at = NULL WHERE id = ?", {id});
            return 0;
        });
        // The next case starts by clicking this button, so it has to be there and enabled again
        // first.
        ASSERT_TRUE(pumpUntil([&] { return cancelButton() && cancelButton()->isEnabled(); }));
    }
}

} // namespace
