/*
 * Opens the Trash page on a page stack over a temporary database, clicks Restore and checks the
 * outcome on the page, in the snack bar messages, in the rows' deleted_at and in the activity log.
 * A test writes its rows with add, then calls open, which pushes the page and waits for its lists,
 * and then restore, which finds a row by its title. The messages vector is shared: the snack bar
 * fills it, and restore takes its growth as the sign that the answer has come. The last test
 * checks who is offered the page in the More list.
 */
#include "pricing/ui/trash_screen.h"

#include "database/tables/all_tables.h"
#include "pricing/price_list_providers.h"
#include "pricing/pricing_test_support.h"
#include "pricing/ui/routes.h"
#include "shell/ui/trash_sections.h"
#include "pricing/ui/trash_test_support.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "kit/clamped_text.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/shell_screens.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"
#include "support/page_stack.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vp::pricing::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;
using test::saveShot;
using test::secondsAt;

using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr std::int64_t kNow = 1'765'000'000;
// One hour before kNow, 1,764,996,400. A fixed time lets a test tell an untouched deleted_at from
// one written anew.
constexpr std::int64_t kDeletedAt = kNow - 3'600;

using Row = trash_test::RowTexts;
using trash_test::emptyText;
using trash_test::rows;
using trash_test::section;
using shell::ui::TrashSection;

// Expected texts go through the shell's formatter, so the tests don't depend on how a date is
// written.
std::string when(std::int64_t seconds) { return shell::formatDateTime(secondsAt(seconds)); }

// Without a deletion time the field is left unset and the package is live. The id returned is the
// one passed in.
std::string addPackage(sql::Connection& c, const std::string& id, const std::string& name, std::int64_t price,
                       std::optional<std::int64_t> deletedAt)
{
    db::PackagesCompanion p;
    p.id = id;
    p.name = name;
    p.price = price;
    p.contents = "[]";
    if (deletedAt)
        p.deletedAt = std::optional<sql::DateTime>(secondsAt(*deletedAt));
    c.insert(p);
    return id;
}

// Restore on a row of a section; the row's table and id show what it did to the database.
struct RestoreCase {
    // The object name of the section's widget, not the heading the user reads.
    const char* section;
    // The title as the row shows it; for a package that includes the price, so it can differ from
    // the stored name.
    const char* title;
    const char* table;
    const char* id;
    std::string message;
};

// A page stack with the Trash pushed over a root page, the owner signed in, an empty price list
// and no sections from elsewhere.
class TrashPage : public ::testing::Test {
protected:
    // The currency is fixed because package titles show a price in naira. The owner is signed in
    // before a test opens the page, since a restore is refused to anyone else.
    TrashPage()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        kit::applyAppTheme(*qApp, false);
        app.query<int>([](sql::Connection& c) {
            test::clearPriceList(c);
            return 0;
        });
        owner = app.addUser("Ada", "owner", "1234");
        app.signIn(owner);
        nav = test::showPageStack(window, 900, 900);
        test::keepSnackBarMessages(window, messages);
    }
    // Members go in reverse order of declaration, so messages would be destroyed before the window
    // and its pages. Deleting the navigator here, and letting the event loop run once more, takes
    // the pages down while the messages, the registry and the app still exist.
    ~TrashPage() override
    {
        delete nav;
        pumpEvents(10);
    }

    // app.query hands back the callback's result, so the rows are written by the time add returns
    // and the capture by reference stays valid.
    void add(std::function<void(sql::Connection&)> rows)
    {
        app.query<int>([&](sql::Connection& c) {
            rows(c);
            return 0;
        });
    }

    // Sections filled into screens must be there before this call, because the page receives the
    // registry when it is made.
    TrashScreen* open()
    {
        // The page is always given owner as its user, whoever is signed in. The test of refusals
        // relies on this: it signs in a cashier and still gets the page with its buttons.
        nav->push(new TrashScreen({app.container, owner, screens, {}}));
        auto* page = qobject_cast<TrashScreen*>(nav->current());
        EXPECT_NE(page, nullptr);
        // The lists load on the database worker; the page redraws on the turn after.
        EXPECT_TRUE(pumpUntil([&] { return trash_test::priceListTrashLoaded(app.container); }));
        pumpEvents(30);
        return page;
    }

    // Clicks Restore on the row with the title and waits for the snack bar.
    void restore(TrashSection* s, const std::string& title)
    {
        // Messages are only added while a restore runs, so one more than before means that the
        // snack bar has answered, whatever it says.
        const std::size_t before = messages.size();
        EXPECT_TRUE(pumpUntil([&] {
            const auto shown = rows(s);
            return std::any_of(shown.begin(), shown.end(), [&](const Row& r) { return r.title == title; });
        })) << title;
        // Looks at the body's direct children, which are the rows themselves, and passes over
        // hidden ones, so that the click lands on a row the user could see.
        for (QWidget* row : s->body()->findChildren<QWidget*>("trashRow", Qt::FindDirectChildrenOnly)) {
            auto* t = row->findChild<kit::ClampedText*>("trashRowTitle");
            if (row->isVisible() && t && t->text().toStdString() == title) {
                QTest::mouseClick(row->findChild<QPushButton*>("restoreButton"), Qt::LeftButton);
                EXPECT_TRUE(pumpUntil([&] { return messages.size() > before; })) << title;
                pumpEvents(20);
                return;
            }
        }
        // Reached when no visible row has the title. It records a failure but doesn't end the
        // test.
        ADD_FAILURE() << "no row " << title;
    }

    // Restore on the case's row: the snack bar says the case's message and nothing else.
    void restoreSaying(QWidget* page, const RestoreCase& k)
    {
        // Emptied first, so that the comparison below also fails on a second message.
        messages.clear();
        restore(section(page, k.section), k.title);
        EXPECT_EQ(messages, std::vector<std::string>{k.message});
    }

    // No value means that deleted_at is null, so the row is live.
    std::optional<std::int64_t> deletedOf(const std::string& table, const std::string& id)
    {
        return app.query<std::optional<std::int64_t>>(
            [&](sql::Connection& c) { return test::deletedSeconds(c, table, id); });
    }

    Entries entries()
    {
        // Signing in writes its own entry; only the restores' count here.
        Entries out;
        for (auto& e : app.query<Entries>([](sql::Connection& c) { return test::activityEntries(c); }))
            if (e.first != "sign_in")
                out.push_back(std::move(e));
        return out;
    }

    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    // Both the user signed in at the start and the one the page is opened for.
    db::User owner;
    // No other feature's sections unless a test adds them.
    shell::ui::ScreenRegistry screens;
    QWidget window;
    kit::Navigator* nav = nullptr;
    std::vector<std::string> messages;
};

TEST_F(TrashPage, AnEmptyPriceListShowsNothingDeletedInEachSection)
{
    auto* page = open();
    auto* title = page->findChild<QLabel*>("pageTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "Trash");
    EXPECT_EQ(page->findChild<QLabel*>("trashIntro")->text().toStdString(),
              "Things deleted from the price list come back with Restore. Removed order items and cancelled orders "
              "are kept for the record; open the order to see what happened.");
    for (const char* name : {"trashItems", "trashServices", "trashPackages"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(section(page, name), nullptr);
        EXPECT_EQ(emptyText(section(page, name)), "Nothing deleted.");
        EXPECT_TRUE(rows(section(page, name)).empty());
    }
    std::vector<std::string> titles;
    for (auto* s : page->findChildren<TrashSection*>())
        titles.push_back(s->titleLabel()->text().toStdString());
    // Compares the whole list, so an extra section or another order fails as well.
    EXPECT_EQ(titles, (std::vector<std::string>{"Price list items", "Services", "Packages for sale"}));
    saveShot(page, "trash_price_list_empty");
}

TEST_F(TrashPage, EachSectionListsItsDeletedRowsNewestFirst)
{
    add([](sql::Connection& c) {
        // Inserted before Duvet but deleted 60 seconds earlier, and expected below it. The order
        // thus comes from the deletion time and not from the order of insertion.
        test::addItem(c, "g1", "Shirt", kDeletedAt - 60);
        test::addItem(c, "g2", "Duvet", kDeletedAt, true, 100, "Bedding");
        test::addItem(c, "g3", "Trousers"); // live: not in the Trash
        // A live row goes beside the deleted one in this section and the next as well, so each
        // list has something to leave out.
        test::addService(c, "s1", "Ironing", 100, kDeletedAt);
        test::addService(c, "s2", "Dry cleaning");
        addPackage(c, "p1", "Family bundle", 1'250'000, kDeletedAt);
        addPackage(c, "p2", "Live bundle", 5000, std::nullopt);
    });
    auto* page = open();
    EXPECT_EQ(rows(section(page, "trashItems")),
              (std::vector<Row>{{"Duvet", "Bedding \u00B7 deleted " + when(kDeletedAt)},
                                {"Shirt", "Clothes \u00B7 deleted " + when(kDeletedAt - 60)}}));
    EXPECT_EQ(rows(section(page, "trashServices")), (std::vector<Row>{{"Ironing", "Deleted " + when(kDeletedAt)}}));
    EXPECT_EQ(rows(section(page, "trashPackages")),
              (std::vector<Row>{{"Family bundle \u00B7 \u20A61,250,000", "Deleted " + when(kDeletedAt)}}));
    for (const char* name : {"trashItems", "trashServices", "trashPackages"})
        EXPECT_EQ(emptyText(section(page, name)), "") << name;
    saveShot(page, "trash_price_list_rows");
}

TEST_F(TrashPage, RestoreBringsTheRowBackAndSaysSo)
{
    const std::vector<RestoreCase> cases = {
        {"trashItems", "Shirt", "garment_types", "g1",
         "Shirt is back on the price list with its prices. If it was in a package, add it again in Packages."},
        {"trashServices", "Ironing", "services", "s1", "Ironing is back."},
        {"trashPackages", "Family bundle \u00B7 \u20A61,250,000", "packages", "p1", "Family bundle can be sold again."},
    };
    add([](sql::Connection& c) {
        test::addItem(c, "g1", "Shirt", kDeletedAt);
        test::addService(c, "s0", "Washing");
        // Deleted at the same second as its item, and on a service that is live. Restoring Shirt
        // must bring this price back too, which the check on pr1 and the "(1 price)" in the log
        // confirm.
        test::addPrice(c, "pr1", "g1", "s0", 500, kDeletedAt);
        test::addService(c, "s1", "Ironing", 100, kDeletedAt);
        addPackage(c, "p1", "Family bundle", 1'250'000, kDeletedAt);
    });
    auto* page = open();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.section);
        restoreSaying(page, k);
        EXPECT_EQ(deletedOf(k.table, k.id), std::nullopt);
        // The page learns of the restore through the event loop, so the row may stand for a moment
        // after the message.
        EXPECT_TRUE(pumpUntil([&] { return rows(section(page, k.section)).empty(); }));
        EXPECT_EQ(emptyText(section(page, k.section)), "Nothing deleted.");
    }
    EXPECT_EQ(deletedOf("prices", "pr1"), std::nullopt);
    // One entry for each restore, in the order of the clicks. The service is logged under "price"
    // like the item, the package under "package".
    EXPECT_EQ(entries(), (Entries{
                           {"price", "Restored Shirt from Trash (1 price)"},
                           {"price", "Restored the service Ironing from Trash"},
                           {"package", "Restored package Family bundle from Trash"}}));
}

TEST_F(TrashPage, ANameTakenByALiveRowIsRefusedAndTheRowStays)
{
    // Each deleted name differs from its live rival in case or outer spaces only: " shirt "
    // against "Shirt", "Family bundle" against "family BUNDLE ". The check ignores both, while the
    // message repeats the name as stored, hence the double spaces around shirt.
    const std::vector<RestoreCase> cases = {
        {"trashItems", " shirt ", "garment_types", "g1", "There is already an item called  shirt  on the price list."},
        {"trashServices", "IRONING", "services", "s1", "There is already a service called IRONING."},
        {"trashPackages", "Family bundle \u00B7 \u20A61,250,000", "packages", "p1",
         "There is already a package called Family bundle."},
    };
    add([](sql::Connection& c) {
        test::addItem(c, "g1", " shirt ", kDeletedAt);
        test::addItem(c, "g2", "Shirt");
        test::addService(c, "s1", "IRONING", 100, kDeletedAt);
        test::addService(c, "s2", "Ironing");
        addPackage(c, "p1", "Family bundle", 1'250'000, kDeletedAt);
        addPackage(c, "p2", "family BUNDLE ", 9000, std::nullopt);
    });
    auto* page = open();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.section);
        restoreSaying(page, k);
        // Compared with the exact time, so a refusal that deleted the row anew would be noticed.
        EXPECT_EQ(deletedOf(k.table, k.id), kDeletedAt);
        EXPECT_EQ(rows(section(page, k.section)).size(), 1u);
    }
    // A refused restore leaves no entry in the activity log.
    EXPECT_TRUE(entries().empty());
}

TEST_F(TrashPage, AnItemLiveAgainSaysItIsBackAndWritesNothing)
{
    add([](sql::Connection& c) { test::addItem(c, "g1", "Shirt", kDeletedAt); });
    auto* page = open();
    // Brought back elsewhere before this list heard of it: the row is still on screen.
    add([](sql::Connection& c) { c.execute("UPDATE garment_types SET deleted_at = NULL WHERE id = 'g1'"); });
    // The section has one row, so the first button found is Shirt's. The click meets an item that
    // is already live.
    auto* button = section(page, "trashItems")->body()->findChild<QPushButton*>("restoreButton");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.front(),
              "Shirt is back on the price list with its prices. If it was in a package, add it again in Packages.");
    // The message is the same as after a true restore, so the empty log is what shows that nothing
    // was written.
    EXPECT_TRUE(entries().empty());
}

// The button is there to click in all three cases; the refusal has to come from the restore, which
// goes by who is signed in and not by the user the page was opened for.
TEST_F(TrashPage, TheRestoreItselfRefusesAnyoneButTheOwner)
{
    struct Case {
        const char* name;
        std::optional<std::string> role; // none: nobody signed in
    };
    const std::vector<Case> cases = {{"cashier", "cashier"}, {"manager", "manager"}, {"nobody", std::nullopt}};
    add([](sql::Connection& c) { test::addItem(c, "g1", "Shirt", kDeletedAt); });
    // Numbers the added users, so that the cashier is Bisi 1 and the manager Bisi 2.
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.role)
            app.signIn(app.addUser("Bisi " + std::to_string(++n), *k.role, "2468"));
        else
            app.container.read(shell::currentUserProvider)->signOut();
        auto* page = open();
        // Drops what signing in or opening the page may have said, and the refusal of the case
        // before.
        messages.clear();
        restore(section(page, "trashItems"), "Shirt");
        EXPECT_EQ(messages, std::vector<std::string>{"Only the owner can restore from the Trash."});
        EXPECT_EQ(deletedOf("garment_types", "g1"), kDeletedAt);
        EXPECT_EQ(rows(section(page, "trashItems")).size(), 1u);
        // Takes the page off the stack, so the next case opens a new one over the root page.
        nav->pop();
        pumpEvents(10);
    }
}

TEST_F(TrashPage, NoMessageOnceThePageIsClosed)
{
    add([](sql::Connection& c) { test::addService(c, "s1", "Ironing", 100, kDeletedAt); });
    auto* page = open();
    auto* button = section(page, "trashServices")->body()->findChild<QPushButton*>("restoreButton");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    nav->pop(); // before the worker answers
    // Closing the page doesn't cancel the restore: the service still becomes live.
    EXPECT_TRUE(pumpUntil([&] { return !deletedOf("services", "s1"); }));
    // Leaves time for a late message to turn up; without it the check below could pass too early.
    pumpEvents(50);
    EXPECT_TRUE(messages.empty());
}

TEST_F(TrashPage, ALongNameEndsInAnEllipsisAndTheWheelScrollsThePage)
{
    // 300 wide letters are more than one line of a section at most 720 pixels wide can hold, so
    // the title must be cut.
    const std::string longName(300, 'W');
    add([&](sql::Connection& c) {
        test::addItem(c, "g0", longName, kDeletedAt);
        // Twenty rows are there to make the page taller than its 900 pixel window. Each is deleted
        // one second before the last, from kDeletedAt - 1 to kDeletedAt - 20, so no two share a
        // time.
        for (int i = 1; i <= 20; ++i)
            test::addService(c, "s" + std::to_string(i), "Service " + std::to_string(i), 100, kDeletedAt - i);
    });
    auto* page = open();
    auto* title = section(page, "trashItems")->body()->findChild<kit::ClampedText*>("trashRowTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isCut());
    ASSERT_EQ(title->displayedLines().size(), 1);
    EXPECT_TRUE(title->displayedLines().front().endsWith(QStringLiteral("\u2026")));
    EXPECT_LE(section(page, "trashItems")->width(), 720);

    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The scroll range is known only after the layout has run, and the wheel would move nothing
    // while it is 0.
    ASSERT_TRUE(pumpUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    const QPoint at = scroll->viewport()->rect().center();
    // An angle of -240 is two notches towards the user. The event goes straight to the viewport,
    // so the test needs no pointer there.
    QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(TrashPage, SectionsOtherFeaturesAddFollowThePagesOwnInTheirOrder)
{
    // Filled by the factories when they are called, so it records both their order and the user
    // the page hands them.
    std::vector<std::string> madeFor;
    for (const char* name : {"firstExtra", "secondExtra"})
        screens.fill<TrashSections>([name, &madeFor](const shell::ui::ScreenContext& c, QWidget* parent) {
            madeFor.push_back(std::string(name) + " for " + c.user.name);
            auto* section = new QLabel(name, parent);
            section->setObjectName(name);
            return static_cast<QWidget*>(section);
        });
    auto* page = open();
    EXPECT_EQ(madeFor, (std::vector<std::string>{"firstExtra for Ada", "secondExtra for Ada"}));
    auto* packages = page->findChild<QWidget*>("trashPackages");
    auto* first = page->findChild<QWidget*>("firstExtra");
    auto* second = page->findChild<QWidget*>("secondExtra");
    ASSERT_TRUE(packages && first && second);
    // geometry() is relative to the parent, so the comparison with the packages section below
    // makes sense only if both have the same one.
    EXPECT_EQ(first->parentWidget(), packages->parentWidget()) << "in the page's column";
    EXPECT_LT(packages->geometry().bottom(), first->geometry().top());
    EXPECT_LT(first->geometry().bottom(), second->geometry().top());
}

// ---- The More entry ----

TEST(TrashMoreEntry, OnlyOwnersSeeItJustAfterTheActivityLog)
{
    // Supplies the container that the page is built with at the end; the list of entries needs
    // only the registry and the user.
    test::AppFixture app;
    shell::ui::ScreenRegistry registry;
    shell::ui::registerShellScreens(registry);
    registerTrashScreen(registry);
    struct Case {
        const char* role;
        bool sees;
    };
    for (const Case k : {Case{"owner", true}, Case{"manager", false}, Case{"cashier", false}}) {
        SCOPED_TRACE(k.role);
        db::User user;
        user.id = "u";
        user.name = "Ada";
        user.role = k.role;
        user.active = true;
        const auto entries = registry.moreEntriesFor(user);
        const auto trash = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.id == "trash"; });
        // For a manager or a cashier the search must run to the end, and the rest of the loop,
        // which reads the entry, is skipped.
        ASSERT_EQ(trash != entries.end(), k.sees);
        if (!k.sees)
            continue;
        EXPECT_EQ(trash->title, "Trash");
        EXPECT_EQ(trash->subtitle,
                  "Deleted items, services and packages (restore them), removed order items, cancelled orders");
        // std::prev of the first entry would be undefined, so the test stops here if Trash comes
        // first.
        ASSERT_NE(trash, entries.begin());
        EXPECT_EQ(std::prev(trash)->title, "Activity log");
        const shell::ui::ScreenContext context{app.container, user, registry, {}};
        // Made without a parent, so the unique_ptr is what deletes the page.
        std::unique_ptr<QWidget> page(registry.makePage(trash->pageId, context));
        // Making the page from the entry's own pageId shows that the entry leads to the Trash and
        // not just that its texts are right.
        EXPECT_NE(qobject_cast<TrashScreen*>(page.get()), nullptr);
    }
}

} // namespace
} // namespace vp::pricing::ui
