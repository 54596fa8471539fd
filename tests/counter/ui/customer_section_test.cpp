/*
 * Drives the customer part of the new order page through its real widgets, then checks the page's
 * order state, the rows shown and the database. The fixture fills a small shop; a test opens a
 * NewOrderScreen on top of a bare root page, finds widgets by object name, and clicks, types or
 * edits orderState() directly. A direct edit needs a call to changed() afterwards, which rebuilds
 * the section from the state. Searches, saves and draft lists arrive through the event loop, so
 * checks on them wait with pumpUntil. Tests end with closePage, which marks the order done before
 * leaving it.
 */
#include "counter/ui/customer_section.h"

#include "counter/counter_test_support.h"
#include "counter/order_checks.h"
#include "counter/order_drafts.h"
#include "counter/ui/new_order_screen.h"
#include "customers/package_contents.h"
#include "customers/ui/customer_dialog.h"
#include "customers/ui/customer_screens.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/shell_screens.h"
#include "database/settings_store.h"
#include "database/tables/customer_packages.h"
#include "database/tables/customers.h"
#include "database/tables/garment_types.h"
#include "database/tables/order_drafts.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "database/tables/packages.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "support/dialog_test_support.h"
#include "shell/country_currency.h"
#include "kit/navigator.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"
#include "support/page_stack.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace vp::counter::ui {
namespace {

using vp::test::pumpEvents;
using vp::test::pumpUntil;
namespace ct = vp::counter::test;

// The LL makes this 64-bit. A day is 86,400,000 ms, and the 30 days used below come to
// 2,592,000,000, more than a 32-bit int holds.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// A shop with Wash & Iron, Shirt at 700 and a Duvet by weight at 1,500, and the customer Ada.
struct CustomerSectionPage : ::testing::Test {
    CustomerSectionPage()
    {
        // Currency and country are set for the whole process. The country decides how a typed
        // phone number is stored and shown, so the phone checks below depend on it.
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        shell::setCurrentCountry(shell::findCountry(std::string("NG")));
        // A bare page at the bottom of the stack, so that closing the order page has something to
        // go back to and a single open order page means a depth of 2.
        root = new QWidget;
        nav = vp::test::showPageStack(window, 1280, 800, root);
        // The customer dialog, as the customers offer it.
        shell::ui::registerShellScreens(screens);
        customers::ui::registerCustomerScreens(screens);
        // The ids are generated by the database, so they are kept in members for the tests to
        // build lines, packages and past orders from.
        app.query<int>([this](sql::Connection& c) {
            washId = c.insertReturning(db::ServicesCompanion::insert("Wash & Iron")).id;
            shirtId = c.insertReturning(db::GarmentTypesCompanion::insert("Shirt")).id;
            c.insert(db::PricesCompanion::insert(shirtId, washId, 700, 1050));
            auto duvet = db::GarmentTypesCompanion::insert("Duvet");
            // Sold by weight: repeating an order with a duvet has to ask for the weight again
            // instead of copying a quantity.
            duvet.perKg = true;
            duvetId = c.insertReturning(duvet).id;
            c.insert(db::PricesCompanion::insert(duvetId, washId, 1500, 2250));
            return 0;
        });
        ada = addCustomer("Ada Obi", "2348000000000");
    }
    // The order matters. Dialogs are rejected while the pages that opened them still exist, then
    // the pages go, and then one more trip to the database and a round of events let late results
    // arrive before the members are destroyed.
    ~CustomerSectionPage() override
    {
        for (auto* d : window.findChildren<QDialog*>())
            d->reject();
        delete nav;
        app.query<int>([](sql::Connection&) { return 0; });
        pumpEvents(20);
    }

    // Returns the inserted row with its generated id. Address and preferences stay unset, which
    // the delivery test relies on to see the button for a missing address.
    db::Customer addCustomer(const std::string& name, const std::string& phone)
    {
        return app.query<db::Customer>([=](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = name;
            cu.phone = phone;
            return c.insertReturning(cu);
        });
    }

    // Pushes a page and returns it once its services and prices have loaded; without that wait a
    // test could act on an empty price list. By default the page starts without a customer, so the
    // search is showing.
    NewOrderScreen* open(NewOrderStart start = {})
    {
        auto* page = new NewOrderScreen({app.container, {}, screens, {}}, std::move(start));
        nav->push(page);
        // An EXPECT and not an ASSERT, because an ASSERT can't be used in a function that returns
        // a value.
        EXPECT_TRUE(pumpUntil([&] { return !page->inputs().services.empty() && !page->inputs().prices.empty(); }));
        pumpEvents(5);
        return page;
    }
    CustomerSection* section(NewOrderScreen* page) { return page->findChild<CustomerSection*>("customerSection"); }
    QLineEdit* searchField(NewOrderScreen* page) { return page->findChild<QLineEdit*>("customerSearchField"); }

    // Replaces the search text by key presses, which emit textEdited as a cashier's typing does;
    // setText would not. The old text is removed first, so going from "A" to "Ad" passes through
    // an empty field. It doesn't wait for results, so callers do.
    void type(NewOrderScreen* page, const QString& text)
    {
        auto* field = searchField(page);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        pumpEvents(10);
    }
    // The result rows as shown: title (and subtitle) each.
    std::vector<std::string> rowsShown(NewOrderScreen* page)
    {
        std::vector<std::string> out;
        auto* holder = page->findChild<QWidget*>("customerResultRows");
        // Direct children only, so that a row nested inside another widget isn't counted as a
        // result. A customer reads "Ada Obi | 0800 000 0000", while a row without a subtitle, such
        // as the add row, is its title alone.
        for (auto* row : holder->findChildren<SectionRow*>(Qt::FindDirectChildrenOnly))
            out.push_back((row->title() + (row->subtitle().isEmpty() ? "" : " | " + row->subtitle())).toStdString());
        return out;
    }
    std::vector<std::string> draftsShown(NewOrderScreen* page)
    {
        std::vector<std::string> out;
        auto* card = page->findChild<QWidget*>("unfinishedOrdersCard");
        // A hidden card counts as no drafts, whatever rows it still holds.
        if (!card->isVisible())
            return out;
        for (auto* row : page->findChild<QWidget*>("unfinishedOrderRows")->findChildren<SectionRow*>())
            out.push_back(row->title().toStdString());
        return out;
    }
    // Writes a draft straight to the database, past the page, so an open page has to notice it by
    // itself. The id may be the page's own, and the lines may be empty.
    void storeDraft(const std::string& id, std::optional<std::string> name, std::vector<orders::DraftLine> lines)
    {
        OrderDraft d;
        d.id = id;
        d.customerName = std::move(name);
        d.lines = std::move(lines);
        app.query<int>([d](sql::Connection& c) {
            saveDraftRow(c, d);
            return 0;
        });
    }
    // A shirt line at the price in the price table, 700, and with the same service, so that a
    // repeated shirt at today's price merges with it.
    orders::DraftLine shirts(std::int64_t qty)
    {
        auto l = ct::line(shirtId, qty, std::nullopt, 700, washId);
        l.itemName = "Shirt";
        l.serviceName = "Wash & Iron";
        return l;
    }
    // Counts all stored drafts, including those the page chooses not to list.
    std::int64_t draftRows()
    {
        return app.query<std::int64_t>(
            [](sql::Connection& c) { return c.query("SELECT COUNT(*) FROM order_drafts")[0].integer(0); });
    }
    // Waits for a visible dialog and returns null when none appears in time, so callers must
    // check. A dialog that was answered can remain a child of the window for a while, which is why
    // hidden ones are passed over.
    QDialog* openDialog()
    {
        QDialog* found = nullptr;
        pumpUntil([&] {
            for (auto* d : window.findChildren<QDialog*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        });
        return found;
    }
    // Waits for exactly this message. It may still be queued behind an earlier one, so the waiting
    // messages count as well as the one on show.
    bool saw(const std::string& text)
    {
        auto* snacks = kit::SnackBarHost::of(&window);
        return pumpUntil([&] {
            if (snacks->isShowing() && snacks->currentText().toStdString() == text)
                return true;
            for (const auto& t : snacks->waiting())
                if (t.toStdString() == text)
                    return true;
            return false;
        });
    }
    void closePage(NewOrderScreen* page)
    {
        // Set before the pop, so that the page leaves as a finished order and not as one abandoned
        // with lines on it.
        page->orderState().done = true;
        nav->pop();
        pumpEvents(10);
    }

    // Members are destroyed from the last to the first. The window with its widgets therefore goes
    // before the screens and the app they use, and this one, built before the constructor changes
    // the currency and country, goes last.
    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    shell::ui::ScreenRegistry screens;
    QWidget window;
    kit::Navigator* nav = nullptr;
    QWidget* root = nullptr;
    std::string washId, shirtId, duvetId;
    // The row as first inserted. It isn't refreshed when a test saves changes through the dialog,
    // so such checks read the page's copy.
    db::Customer ada{};
};

// Seven customers match "Ad", the six added here and Ada, so the limit of five is really put to
// use: five customers and the add row make six rows.
TEST_F(CustomerSectionPage, SearchShowsFiveFromTwoCharactersAndEnterPicks)
{
    // Adding 10 keeps the ending at two digits, 11 to 16, so the phones all have 13 digits and
    // differ from Ada's, which ends in 00.
    for (int i = 1; i <= 6; ++i)
        addCustomer("Adaeze " + std::to_string(i), "23480000000" + std::to_string(10 + i));
    auto* page = open();
    EXPECT_TRUE(pumpUntil([&] { return searchField(page)->hasFocus(); })) << "the search takes the focus";

    type(page, "A");
    EXPECT_EQ(rowsShown(page), std::vector<std::string>{}) << "one character searches nothing";

    type(page, "Ad");
    ASSERT_TRUE(pumpUntil([&] { return rowsShown(page).size() == 6; }));
    const auto rows = rowsShown(page);
    // The stored 2348000000000 is shown the local way: the 234 becomes a 0, and the digits are
    // grouped.
    EXPECT_EQ(rows.front(), "Ada Obi | 0800 000 0000");
    EXPECT_EQ(rows.back(), "Add a new customer") << "five customers, then the add row";

    type(page, "zz");
    // With no match the add row stands alone and quotes the typed text; beside matches it has the
    // plain title checked above.
    ASSERT_TRUE(pumpUntil([&] { return rowsShown(page) == std::vector<std::string>{"Add \"zz\" as a new customer"}; }));

    // Matches on the second word of the name, leaving Ada and the add row. Down and then Up must
    // end on Ada, not on the add row and not outside the list.
    type(page, "Obi");
    ASSERT_TRUE(pumpUntil([&] { return rowsShown(page).size() == 2; }));
    QTest::keyClick(searchField(page), Qt::Key_Down);
    QTest::keyClick(searchField(page), Qt::Key_Up);
    EXPECT_EQ(section(page)->highlightedRow(), 0);
    QTest::keyClick(searchField(page), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return page->orderState().customer.has_value(); }));
    EXPECT_EQ(page->orderState().customer->id, ada.id);
    EXPECT_TRUE(pumpUntil([&] { return page->findChild<QWidget*>("customerCard")->isVisible(); }));
    // The card and the search take turns; both at once would offer a second customer for the same
    // order.
    EXPECT_FALSE(page->findChild<QWidget*>("customerSearchPart")->isVisible());
    closePage(page);
}

TEST_F(CustomerSectionPage, TheSearchTakesTheFocusOnlyWhenItAppears)
{
    auto* page = open();
    ASSERT_TRUE(pumpUntil([&] { return searchField(page)->hasFocus(); }));
    auto* notes = page->findChild<QWidget*>("notesField");
    ASSERT_NE(notes, nullptr);
    notes->setFocus();
    // A rebuild with no change of customer. The search was showing already, so it must not pull
    // the focus out of the notes.
    page->changed();
    pumpEvents(10);
    EXPECT_TRUE(notes->hasFocus()) << "a rebuild leaves the focus where the cashier put it";

    // A customer hides the search, so the click on the change button below makes it appear anew,
    // the case in which it should take the focus.
    page->orderState().customer = ada;
    page->changed();
    pumpEvents(10);
    page->findChild<QToolButton*>("changeCustomerButton")->click();
    EXPECT_TRUE(pumpUntil([&] { return searchField(page)->hasFocus(); })) << "shown again, it takes the focus";
    closePage(page);
}

// The typed text matches nobody and is a phone number, so the dialog receives it in the phone
// field, just as typed; the name is left to the cashier.
TEST_F(CustomerSectionPage, AddsACustomerFromATypedPhoneThroughTheDialog)
{
    auto* page = open();
    type(page, "0803 123 4567");
    ASSERT_TRUE(pumpUntil([&] {
        return rowsShown(page) == std::vector<std::string>{"Add \"0803 123 4567\" as a new customer"};
    }));
    page->findChild<SectionRow*>("addCustomerRow")->click();
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* phone = dialog->findChild<QLineEdit*>("customerPhone");
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->text().toStdString(), "0803 123 4567") << "the typed text starts the phone field";
    dialog->findChild<QLineEdit*>("customerName")->setText("Chidi Eze");
    dialog->findChild<QPushButton*>("saveButton")->click();
    // The save runs in the background, and the new customer is then picked for the order without
    // another search.
    ASSERT_TRUE(pumpUntil([&] { return page->orderState().customer.has_value(); }));
    EXPECT_EQ(page->orderState().customer->name, "Chidi Eze");
    // Stored in international form: 0803 123 4567 loses its leading 0 and gains the 234 of the
    // current country.
    EXPECT_EQ(page->orderState().customer->phone, "2348031234567");
    closePage(page);
}

// A package being sold and the packages left for later belong to the customer, so they must not
// carry over to the next one. The ids here need no rows in the database, as only the order state
// is checked.
TEST_F(CustomerSectionPage, ChangeCustomerClearsTheSaleAndBringsBackTheSearch)
{
    auto* page = open();
    type(page, "Ada");
    page->orderState().customer = ada;
    page->orderState().sellPackageId = "family";
    page->orderState().skipPackages = {"weekly"};
    page->changed();
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<QToolButton*>("changeCustomerButton")->isVisible(); }));
    EXPECT_EQ(page->findChild<QToolButton*>("changeCustomerButton")->toolTip().toStdString(), "Change customer");
    page->findChild<QToolButton*>("changeCustomerButton")->click();
    pumpEvents(10);
    EXPECT_FALSE(page->orderState().customer.has_value());
    EXPECT_FALSE(page->orderState().sellPackageId.has_value());
    EXPECT_TRUE(page->orderState().skipPackages.empty());
    EXPECT_TRUE(searchField(page)->isVisible());
    EXPECT_EQ(searchField(page)->text().toStdString(), "Ada") << "the search keeps its text";
    closePage(page);
}

TEST_F(CustomerSectionPage, TickingAndUntickingAPackage)
{
    const std::string packageId = app.query<std::string>([this](sql::Connection& c) {
        // Dates are taken from the connection's own clock. Bought a day ago and valid for 30 more
        // days, the package is usable now, with 4 shirts in it.
        const auto now = c.clock().nowMs();
        return c
            .insertReturning(db::CustomerPackagesCompanion::insert(
                ada.id, "Weekly", 3000, sql::DateTime::fromMs(now - kDayMs), sql::DateTime::fromMs(now + 30 * kDayMs),
                customers::encodePackageContents({ct::listed({shirtId}, 4)})))
            .id;
    });
    NewOrderStart start;
    start.customer = ada;
    auto* page = open(std::move(start));
    const QString tickName = QString::fromStdString("packageTick_" + packageId);
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<QAbstractButton*>(tickName) != nullptr; }));
    // A usable package starts ticked. The order state keeps the exceptions, so a tick means that
    // the id is absent from skipPackages.
    EXPECT_TRUE(page->findChild<QAbstractButton*>(tickName)->isChecked());
    page->findChild<QAbstractButton*>(tickName)->click();
    pumpEvents(10);
    EXPECT_EQ(page->orderState().skipPackages, std::set<std::string>{packageId}) << "unticked: left for later";
    // Looked up again after the click, since a rebuild may replace the row's widgets and leave an
    // old pointer dangling.
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<QAbstractButton*>(tickName) != nullptr; }));
    EXPECT_FALSE(page->findChild<QAbstractButton*>(tickName)->isChecked());
    page->findChild<QAbstractButton*>(tickName)->click();
    pumpEvents(10);
    EXPECT_TRUE(page->orderState().skipPackages.empty());
    closePage(page);
}

// Saving an address replaces the customer in the order with the updated row. It is the same
// customer, so unlike a change of customer it must leave the sale, the skipped packages and the
// notes alone.
TEST_F(CustomerSectionPage, DontSellItAndAddingAnAddressKeepTheRestOfTheOrder)
{
    const std::string familyId = app.query<std::string>([this](sql::Connection& c) {
        // The shop setting for packages, written before the page opens together with the package
        // that will be on sale.
        db::writeSetting(c, "packages_enabled", "true");
        db::PackagesCompanion p;
        p.name = std::string("Family");
        p.price = 20000;
        p.contents = customers::encodePackageContents({ct::listed({shirtId}, 10)});
        return c.insertReturning(p).id;
    });
    auto* page = open();
    page->orderState().customer = ada;
    page->orderState().orderType = "delivery";
    page->orderState().sellPackageId = familyId;
    // Matches no stored package; it is there to show that the set survives the address dialog
    // untouched.
    page->orderState().skipPackages = {"weekly"};
    page->orderState().notes = "Collar is frayed";
    page->changed();
    ASSERT_TRUE(pumpUntil([&] {
        auto* b = page->findChild<QAbstractButton*>("addAddressButton");
        return b && b->isVisible();
    })) << "a delivery for a customer without an address";
    EXPECT_EQ(page->findChild<QAbstractButton*>("addAddressButton")->text().toStdString(), "No address saved. Add one");

    page->findChild<QAbstractButton*>("addAddressButton")->click();
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("customerName")->text().toStdString(), "Ada Obi");
    dialog->findChild<QLineEdit*>("customerAddress")->setText("4 Marina Road");
    dialog->findChild<QPushButton*>("saveButton")->click();
    // The customer is read without a check because the order keeps one throughout; the address is
    // what arrives late.
    ASSERT_TRUE(pumpUntil([&] { return page->orderState().customer->address.has_value(); }));
    EXPECT_EQ(page->orderState().customer->address, std::optional<std::string>("4 Marina Road"));
    EXPECT_EQ(page->orderState().sellPackageId, std::optional<std::string>(familyId)) << "the sale stays";
    EXPECT_EQ(page->orderState().skipPackages, std::set<std::string>{"weekly"});
    EXPECT_EQ(page->orderState().notes, "Collar is frayed");
    EXPECT_TRUE(pumpUntil([&] { return !page->findChild<QAbstractButton*>("addAddressButton")->isVisible(); }));

    // The row for the sale needs the package from the database, so its button is waited for before
    // it is used.
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<QToolButton*>("dontSellButton") != nullptr; }));
    EXPECT_EQ(page->findChild<QToolButton*>("dontSellButton")->toolTip().toStdString(), "Don't sell it");
    page->findChild<QToolButton*>("dontSellButton")->click();
    pumpEvents(10);
    EXPECT_FALSE(page->orderState().sellPackageId.has_value());
    closePage(page);
}

// The drafts are written while the page is open, so this also covers the list following the
// database without a reload.
TEST_F(CustomerSectionPage, DraftsListedWithoutTheOwnAndDiscardedAtOnce)
{
    auto* page = open();
    storeDraft("d-old", std::string("Bisi"), {shirts(1)});
    // The page has a draft id from the moment it opens, even before it has anything to save.
    storeDraft(*page->orderState().draftId, std::string("Own"), {shirts(2)});
    storeDraft("d-empty", std::string("Empty"), {});
    // Compares the whole list and not just its length, so it passes only once Bisi is listed and
    // the other two are left out.
    ASSERT_TRUE(pumpUntil([&] { return draftsShown(page) == std::vector<std::string>{"Bisi"}; }))
        << "the page's own draft and empty drafts are not listed";
    EXPECT_EQ(page->findChild<kit::SectionCard*>("unfinishedOrdersCard")->titleLabel()->text().toStdString(),
              "Unfinished orders (1)");
    // Counted relative to now, so a drop of exactly one shows that discarding removed a single row
    // and left the unlisted drafts stored.
    const auto before = draftRows();
    page->findChild<QToolButton*>("discardDraft_d-old")->click();
    ASSERT_TRUE(pumpUntil([&] { return draftsShown(page).empty(); })) << "no question asked";
    EXPECT_EQ(draftRows(), before - 1);
    closePage(page);
}

// The draft d-1 is stored once and resumed in both rounds. What differs is the page being left:
// with no lines it should vanish, with a line it should turn up as a draft on the page that
// replaces it.
TEST_F(CustomerSectionPage, ResumingADraftReplacesThePage)
{
    storeDraft("d-1", std::string("Bisi"), {shirts(3)});
    struct Case {
        const char* name;
        bool pageHasLines;
    };
    for (const Case c : {Case{"an empty page goes without a draft", false},
                         Case{"a page with lines leaves its draft behind", true}}) {
        auto* page = open();
        // Copied now, because the page may be gone by the time its id is looked for.
        const std::string ownId = *page->orderState().draftId;
        if (c.pageHasLines) {
            page->orderState().lines = {shirts(1)};
            page->changed();
        }
        ASSERT_TRUE(pumpUntil([&] { return page->findChild<SectionRow*>("draftRow_d-1") != nullptr; })) << c.name;
        page->findChild<SectionRow*>("draftRow_d-1")->click();
        // Only the address of the old page is compared from here on; it must not be dereferenced
        // after being replaced.
        ASSERT_TRUE(pumpUntil([&] { return nav->current() != page; })) << c.name;
        auto* resumed = qobject_cast<NewOrderScreen*>(nav->current());
        ASSERT_NE(resumed, nullptr) << c.name;
        // The root and the resumed page make 2; stacking the new page on the old one would make 3.
        EXPECT_EQ(nav->depth(), 2) << c.name << ": replaced, not stacked";
        EXPECT_EQ(resumed->orderState().draftId, std::optional<std::string>("d-1")) << c.name;
        ASSERT_EQ(resumed->orderState().lines.size(), 1u) << c.name;
        EXPECT_EQ(resumed->orderState().lines[0].qty, 3) << c.name;
        pumpEvents(10);
        // In the first round this wait is expected to run out, as the row should not appear, so it
        // has a limit of its own. In the second it ends as soon as the row is there.
        const bool ownListed = pumpUntil(
            [&] { return resumed->findChild<SectionRow*>(QString::fromStdString("draftRow_" + ownId)) != nullptr; }, 1500);
        EXPECT_EQ(ownListed, c.pageHasLines) << c.name;
        EXPECT_EQ(resumed->findChild<SectionRow*>("draftRow_d-1"), nullptr) << c.name << ": its own draft";
        // Leaves d-1 as the only draft for the next round, so a leftover can't be mistaken for the
        // next page's own.
        app.query<int>([ownId](sql::Connection& con) {
            deleteDraftRow(con, ownId);
            return 0;
        });
        closePage(resumed);
    }
}

TEST_F(CustomerSectionPage, RepeatControlByWindowWidth)
{
    NewOrderStart start;
    start.customer = ada;
    auto* page = open(std::move(start));
    struct Case {
        int width;
        bool text;
    };
    // The change happens exactly at 600: 599 has the icon alone, 600 the text. Going back to 599
    // at the end shows that it also switches when the window shrinks.
    for (const Case c : {Case{599, false}, Case{600, true}, Case{1280, true}, Case{599, false}}) {
        window.resize(c.width, 800);
        pumpEvents(10);
        EXPECT_EQ(page->findChild<QPushButton*>("repeatLastButton")->isVisible(), c.text) << c.width;
        EXPECT_EQ(page->findChild<QToolButton*>("repeatLastIconButton")->isVisible(), !c.text) << c.width;
    }
    EXPECT_EQ(page->findChild<QToolButton*>("repeatLastIconButton")->toolTip().toStdString(), "Repeat last order");
    closePage(page);
}

TEST_F(CustomerSectionPage, ARepeatThatAddsNothingSaysWhatItSkipped)
{
    NewOrderStart start;
    start.customer = ada;
    auto* page = open(std::move(start));
    // A last order whose only line can no longer be ordered adds nothing, and says so.
    app.query<int>([this](sql::Connection& c) {
        auto o = db::OrdersCompanion::insert("A0", ada.id, sql::DateTime::fromMs(0), 0, 0);
        const std::string id = c.insertReturning(o).id;
        auto gone = db::OrderItemsCompanion::insert(id, "Ball gown", "Wash & Iron", 1, 9999, "T0");
        // The type id matches no garment type while the service still exists, so the missing
        // garment alone is what makes the line impossible to order.
        gone.garmentTypeId = std::string("no-longer-offered");
        gone.serviceId = washId;
        c.insert(gone);
        return 0;
    });
    page->findChild<QPushButton*>("repeatLastButton")->click();
    EXPECT_TRUE(saw("Nothing added from the last order: its one line was skipped (1 item no longer offered)."));
    // The message must not come with a half-made line: the order stays empty.
    EXPECT_TRUE(page->orderState().lines.empty());
    closePage(page);
}

TEST_F(CustomerSectionPage, RepeatLastOrderAddsTodaysLinesAndAsksWeights)
{
    NewOrderStart start;
    start.customer = ada;
    auto* page = open(std::move(start));
    // Ada has no orders yet, so the first click finds nothing to repeat. The order is added after
    // that, and the next click must look again and find it.
    page->findChild<QPushButton*>("repeatLastButton")->click();
    EXPECT_TRUE(saw("No previous order for this customer"));

    // The last order: express shirts, a duvet by weight, then 2 more shirts at normal speed.
    app.query<int>([this](sql::Connection& c) {
        auto o = db::OrdersCompanion::insert("A1", ada.id, sql::DateTime::fromMs(1), 0, 0);
        const std::string id = c.insertReturning(o).id;
        int tag = 0;
        // Each line is stored at 9999, a price found nowhere in today's table, so a copied old
        // price would show up at once. The counter gives the lines different tags, T1 and T2.
        auto add = [&](const std::string& type, const std::string& name, std::int64_t qty, std::optional<std::string> speed) {
            auto i = db::OrderItemsCompanion::insert(id, name, "Wash & Iron", qty, 9999, "T" + std::to_string(++tag));
            i.garmentTypeId = type;
            i.serviceId = washId;
            i.speed = speed;
            c.insert(i);
        };
        add(shirtId, "Shirt", 2, std::string("express"));
        add(duvetId, "Duvet", 1, std::nullopt);
        return 0;
    });
    page->orderState().lines = {shirts(1)};
    page->changed();
    pumpEvents(5);
    page->findChild<QPushButton*>("repeatLastButton")->click();
    auto* weight = openDialog();
    ASSERT_NE(weight, nullptr) << "the duvet's weight is asked again";
    // Cancelling drops just the duvet. The shirts of the same repeat are still added: 1 on the
    // page and 2 repeated make 3.
    weight->reject();
    pumpEvents(10);
    ASSERT_EQ(page->orderState().lines.size(), 1u) << "cancelling the weight adds nothing for the duvet";
    EXPECT_EQ(page->orderState().lines[0].qty, 3) << "2 repeated shirts merge with the shirt on the page";
    EXPECT_EQ(page->orderState().lines[0].unitPrice, 700) << "at today's normal price, not the old express one";

    page->findChild<QPushButton*>("repeatLastButton")->click();
    // The rejected dialog is hidden by now, so this finds the new one.
    weight = openDialog();
    ASSERT_NE(weight, nullptr);
    auto* field = weight->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // A comma is accepted as the decimal sign. 2.5 has an exact binary form, so the equality check
    // below is sound for a double.
    field->setText("2,5");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return page->orderState().lines.size() == 2; }));
    // The second repeat adds 2 more shirts to the 3 from the first; the weighed duvet gets a line
    // of its own.
    EXPECT_EQ(page->orderState().lines[0].qty, 5);
    EXPECT_EQ(page->orderState().lines[1].weightKg, std::optional<double>(2.5));
    closePage(page);
}

TEST_F(CustomerSectionPage, ShotsInBothThemes)
{
    // Matches "Ada" like the short name does, so the search shows two customers and the add row,
    // the 3 rows waited for below.
    addCustomer("Adaeze Nwachukwu-Okonkwo with a name far too long for any row of the customer search on a small window", "2348000000077");
    storeDraft("d-1", std::string("Bisi Adewale"), {shirts(3)});
    // A draft without a customer name must still get a row in the list.
    storeDraft("d-2", std::nullopt, {shirts(1)});
    // Runs once per theme. An ASSERT that fails in here leaves this lambda only, not the whole
    // test.
    vp::test::inBothThemes([&](bool dark) {
        const std::string theme = dark ? "_dark" : "_light";
        auto* page = open();
        type(page, "Ada");
        ASSERT_TRUE(pumpUntil([&] { return rowsShown(page).size() == 3 && draftsShown(page).size() == 2; }));
        QTest::keyClick(searchField(page), Qt::Key_Down);
        // One width on each side of the change at 600.
        for (int w : {1280, 599}) {
            window.resize(w, 800);
            pumpEvents(20);
            vp::test::saveShot(section(page), "customer_search_" + std::to_string(w) + theme);
            vp::test::saveShot(page, "page_search_" + std::to_string(w) + theme);
        }
        // The settings simply stay on for the second theme, but the package is added in each round
        // and so has to be deleted at the end of it, or the dark and light pictures would differ.
        app.query<int>([this](sql::Connection& c) {
            db::writeSetting(c, "packages_enabled", "true");
            db::writeSetting(c, "pickup_delivery", "true");
            const auto now = c.clock().nowMs();
            auto p = db::CustomerPackagesCompanion::insert(ada.id, "Weekly", 3000, sql::DateTime::fromMs(now - kDayMs),
                                                           sql::DateTime::fromMs(now + 30 * kDayMs),
                                                           customers::encodePackageContents({ct::listed({shirtId}, 4)}));
            c.insert(p);
            return 0;
        });
        // The preferences are put on a copy and given to the page alone; the stored customer keeps
        // none.
        db::Customer withPrefs = ada;
        withPrefs.preferences = std::string("Light starch, no bleach");
        setCustomer(page->orderState(), withPrefs);
        page->orderState().orderType = "delivery";
        page->changed();
        // The packages come from the database after the change, so the pictures wait for their
        // panel.
        ASSERT_TRUE(pumpUntil([&] { return page->findChild<QWidget*>("packagesPanel")->isVisible(); }));
        for (int w : {1280, 599}) {
            window.resize(w, 800);
            pumpEvents(20);
            EXPECT_EQ(vp::test::clippedTexts(section(page)), std::vector<std::string>{}) << w;
            vp::test::saveShot(section(page), "customer_card_" + std::to_string(w) + theme);
            vp::test::saveShot(page, "page_card_" + std::to_string(w) + theme);
        }
        // Back to the starting width, so that the next theme opens its page under the same
        // conditions.
        window.resize(1280, 800);
        app.query<int>([this](sql::Connection& c) {
            c.execute("DELETE FROM customer_packages");
            return 0;
        });
        closePage(page);
    });
}

} // namespace
} // namespace vp::counter::ui
