/*
 * Checks how ScreenRegistry stores what features add and how it hands it back. Tabs, More entries
 * and shortcuts are read back for a user's role and compared as lists of ids, so one comparison
 * covers both membership and order. Routes and slots are looked up by C++ type, so the small
 * structs here act as the types of separate features. Calls that must be refused are put in a
 * table and run by one helper, after which the registry is read again to show that they left
 * nothing behind. Where a ScreenContext is needed, an AppFixture supplies its container and the
 * registry under test is passed in as its screens.
 */
#include "shell/permissions.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/shell_screens.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <functional>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vp::shell::ui;

// Builds the user in memory, without a database row. The id comes from the role, so user("owner")
// has the id "u-owner" and two users of one role share an id. Tests that look at the name replace
// "Sam" with their own.
vp::db::User user(const std::string& role)
{
    vp::db::User u;
    u.id = "u-" + role;
    u.name = "Sam";
    u.role = role;
    u.active = true;
    return u;
}

// A registration that must be refused with std::logic_error, whose message holds `message`.
struct RefusedCase {
    std::string name;
    // Runs later, inside expectEachRefused, so whatever it captures by reference must still be
    // alive then.
    std::function<void()> add;
    // Searched for anywhere in the message, so the words around it may change. An empty string
    // would match every message.
    std::string message; // a part of it
};

// Runs every case even after one fails, since both checks are non-fatal, and puts the case's name
// in the failure. An exception that is not a std::logic_error is not caught here and ends the
// test.
void expectEachRefused(const std::vector<RefusedCase>& cases)
{
    for (const auto& c : cases) {
        try {
            c.add();
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// The text is captured by value because the factory runs after label() has returned. Each call
// makes a new label without a parent, so the caller of the factory has to own it.
ScreenFactory label(const std::string& text)
{
    return [text](const ScreenContext&) { return new QLabel(QString::fromStdString(text)); };
}

// A template because tabs, More entries and shortcuts are different types that share only an id
// member here. The order is kept, which lets the tests compare it.
template <class Entry>
std::vector<std::string> ids(const std::vector<Entry>& entries)
{
    std::vector<std::string> result;
    for (const auto& e : entries)
        result.push_back(e.id);
    return result;
}

TEST(ScreenRegistry, EntriesAreFilteredByRoleInTheirOrder)
{
    ScreenRegistry r;
    // The roles are deliberately added out of rank: owner, everyone, manager, everyone. A registry
    // that sorted by role instead of keeping the order added would fail the owner's case.
    r.addTab({.id = "t-owner", .label = "O", .lowestRole = LowestRole::owner, .makePage = label("o")});
    // With no lowestRole given the entry is open to everyone, including a user whose role is
    // unknown or empty.
    r.addTab({.id = "t-all", .label = "A", .makePage = label("a")});
    r.addTab({.id = "t-manager", .label = "M", .lowestRole = LowestRole::manager, .makePage = label("m")});
    r.addTab({.id = "t-last", .label = "L", .makePage = label("l")});
    // The page has to exist before the More entries below, because an entry naming an unregistered
    // page is refused.
    r.addPage({.id = "p", .label = "P", .makePage = label("p")});
    r.addMoreEntry({.id = "m-manager", .title = "M", .lowestRole = LowestRole::manager, .pageId = "p"});
    r.addMoreEntry({.id = "m-all", .title = "A", .pageId = "p"});
    r.addMoreEntry({.id = "m-owner", .title = "O", .lowestRole = LowestRole::owner, .pageId = "p"});

    struct Case {
        std::string role;
        std::vector<std::string> tabs;
        std::vector<std::string> more;
    };
    // For a manager, "t-owner" drops out and the other three tabs keep their places: "t-all",
    // "t-manager", "t-last".
    const std::vector<Case> cases{
        {"owner", {"t-owner", "t-all", "t-manager", "t-last"}, {"m-manager", "m-all", "m-owner"}},
        {"manager", {"t-all", "t-manager", "t-last"}, {"m-manager", "m-all"}},
        {"cashier", {"t-all", "t-last"}, {"m-all"}},
        // Roles compare exactly: anything else is offered what everyone is.
        {"Owner", {"t-all", "t-last"}, {"m-all"}},
        {"", {"t-all", "t-last"}, {"m-all"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(r.tabsFor(user(c.role))), c.tabs) << c.role;
        EXPECT_EQ(ids(r.moreEntriesFor(user(c.role))), c.more) << c.role;
    }
}

// Covers both uses of `before`: ahead of the first entry and between two others. An entry without
// it goes to the end.
TEST(ScreenRegistry, BeforePlacesAnEntryAheadOfAnEarlierOne)
{
    ScreenRegistry r;
    r.addPage({.id = "p", .label = "P", .makePage = label("p")});
    r.addTab({.id = "counter", .label = "Counter", .makePage = label("c")});
    r.addTab({.id = "more", .label = "More", .makePage = label("m")});
    // The list is counter, more at this point. Naming "more" puts reports directly ahead of it,
    // giving counter, reports, more.
    r.addTab({.id = "reports", .label = "Reports", .makePage = label("r"), .before = "more"});
    r.addMoreEntry({.id = "stages", .title = "Order stages", .pageId = "p"});
    r.addMoreEntry({.id = "staff", .title = "Staff", .pageId = "p"});
    r.addMoreEntry({.id = "prices", .title = "Prices", .pageId = "p", .before = "stages"});
    // Goes into prices, stages, staff, so the place is found in the list as it stands now, after
    // "prices" was moved to the front. The result is prices, stages, sync, staff.
    r.addMoreEntry({.id = "sync", .title = "Sync", .pageId = "p", .before = "staff"});
    EXPECT_EQ(ids(r.tabsFor(user("owner"))), (std::vector<std::string>{"counter", "reports", "more"}));
    EXPECT_EQ(ids(r.moreEntriesFor(user("owner"))), (std::vector<std::string>{"prices", "stages", "sync", "staff"}));
}

// Two routes of two features, and a slot with the page it belongs to.
struct FirstRoute {
    std::string id;
};
// Has a field of another type than FirstRoute, so the test shows that each opener receives its own
// route's data.
struct SecondRoute {
    int count = 0;
};
// A slot type is used as a key and is not instantiated. Its Contribution alias fixes the signature
// that every function added to the slot must have.
struct RowsSlot {
    using Contribution = std::function<std::string(const ScreenContext&, int row)>;
};
struct OtherSlot {
    using Contribution = std::function<int()>;
};

// Follows a route from its offer to its opener and records each opening as text, so the order, the
// fields and the context are checked in one comparison.
TEST(ScreenRegistry, ARouteIsOpenedByTheFeatureThatOffersItWithItsFieldsAndContext)
{
    vp::test::AppFixture app;
    ScreenRegistry r;
    EXPECT_FALSE(r.offers<FirstRoute>());
    std::vector<std::string> opened;
    // The addresses are compared to show that the opener gets this very registry through the
    // context and not a copy, which is what lets one screen open another's route.
    r.addRoute<FirstRoute>([&](const ScreenContext& c, const FirstRoute& route) {
        opened.push_back("first " + route.id + " for " + c.user.name + (&c.screens == &r ? " here" : " elsewhere"));
    });
    r.addRoute<SecondRoute>(
        [&](const ScreenContext&, const SecondRoute& route) { opened.push_back("second " + std::to_string(route.count)); });
    EXPECT_TRUE(r.offers<FirstRoute>());
    EXPECT_TRUE(r.offers<SecondRoute>());
    // Routes alone are enough to make the registry non-empty; no tab or page was added here.
    EXPECT_FALSE(r.empty());

    auto ada = user("cashier");
    ada.name = "Ada";
    const ScreenContext context{app.container, ada, r, {}};
    // The two types are opened alternately, so the opener must be chosen by the argument's type.
    // The first call yields "first o-1 for Ada here".
    r.open(context, FirstRoute{"o-1"});
    r.open(context, SecondRoute{3});
    r.open(context, FirstRoute{"o-2"});
    EXPECT_EQ(opened, (std::vector<std::string>{"first o-1 for Ada here", "second 3", "first o-2 for Ada here"}));
}

TEST(ScreenRegistry, ASecondOfferOfARouteAndAnEmptyOneAreRefusedAndTheFirstStays)
{
    vp::test::AppFixture app;
    ScreenRegistry r;
    std::vector<std::string> opened;
    r.addRoute<FirstRoute>([&](const ScreenContext&, const FirstRoute& route) { opened.push_back("kept " + route.id); });

    // The last two cases pass functions with nothing in them. Refusing them when they are added
    // reports the mistake at its source, not later when a user opens the route or the slot is
    // drawn.
    const std::vector<RefusedCase> cases{
        {"second offer",
         [&] { r.addRoute<FirstRoute>([&](const ScreenContext&, const FirstRoute&) { opened.push_back("second"); }); },
         "FirstRoute is already offered"},
        {"no opener", [&] { r.addRoute<SecondRoute>(RouteOpener<SecondRoute>{}); }, "SecondRoute has no opener"},
        {"empty contribution", [&] { r.fill<RowsSlot>(RowsSlot::Contribution{}); }, "empty contribution"},
    };
    expectEachRefused(cases);
    // A refused offer must not count as an offer, or a caller asking offers() first would go on to
    // open a route without an opener.
    EXPECT_FALSE(r.offers<SecondRoute>());
    EXPECT_TRUE(r.contributions<RowsSlot>().empty());
    // Opening the route shows which opener survived: "kept a" comes from the first, while a
    // replaced one would have recorded "second".
    r.open({app.container, user("owner"), r, {}}, FirstRoute{"a"});
    EXPECT_EQ(opened, std::vector<std::string>{"kept a"});
}

TEST(ScreenRegistry, ARouteNobodyOffersIsNotOpenedButRefused)
{
    vp::test::AppFixture app;
    // Const on purpose: asking and opening must work on a registry that can no longer be changed.
    const ScreenRegistry r;
    EXPECT_FALSE(r.offers<SecondRoute>());
    EXPECT_TRUE(r.empty());
    try {
        r.open({app.container, user("owner"), r, {}}, SecondRoute{1});
        ADD_FAILURE() << "a route nobody offers was opened";
    } catch (const std::logic_error& e) {
        // The fixed words and the type's name are looked for separately, so any namespace printed
        // between them does not matter.
        EXPECT_NE(std::string(e.what()).find("No screen offers the route"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("SecondRoute"), std::string::npos) << e.what();
    }
}

TEST(ScreenRegistry, ASlotHoldsWhatEachFeatureAddsInTheOrderAdded)
{
    vp::test::AppFixture app;
    ScreenRegistry r;
    // Asking for a slot that was not filled gives an empty list and not an error, so a page can
    // loop over its slot without checking first.
    EXPECT_TRUE(r.contributions<RowsSlot>().empty()) << "nobody filled it yet";
    // Two features fill the same slot, the first twice; another slot stays apart.
    r.fill<RowsSlot>([](const ScreenContext& c, int row) { return "orders " + std::to_string(row) + " " + c.user.name; });
    r.fill<OtherSlot>([] { return 7; });
    r.fill<RowsSlot>([](const ScreenContext&, int row) { return "documents " + std::to_string(row); });
    r.fill<RowsSlot>([](const ScreenContext&, int) { return std::string("orders again"); });
    EXPECT_FALSE(r.empty());

    auto ben = user("manager");
    ben.name = "Ben";
    const ScreenContext context{app.container, ben, r, {}};
    std::vector<std::string> made;
    // Contributions are functions that the owner of the slot calls with its own context and row,
    // here row 2.
    for (const auto& make : r.contributions<RowsSlot>())
        made.push_back(make(context, 2));
    // The order is that of the fill calls, not grouped by feature: "documents 2" stands between
    // the two orders entries.
    EXPECT_EQ(made, (std::vector<std::string>{"orders 2 Ben", "documents 2", "orders again"}));
    ASSERT_EQ(r.contributions<OtherSlot>().size(), 1u);
    EXPECT_EQ(r.contributions<OtherSlot>().front()(), 7);
    EXPECT_FALSE(r.offers<FirstRoute>()) << "a slot offers no route";
}

TEST(ScreenRegistry, RefusesFaultyEntriesAndKeepsTheOthers)
{
    ScreenRegistry r;
    r.addTab({.id = "counter", .label = "Counter", .makePage = label("c")});
    r.addPage({.id = "staff", .label = "Staff", .makePage = label("s")});
    // Shares the id "staff" with the page above. Ids have to be unique only among entries of the
    // same kind.
    r.addMoreEntry({.id = "staff", .title = "Staff", .pageId = "staff"});

    // Each case breaks one rule and is otherwise valid, so the expected message shows which check
    // refused it.
    const std::vector<RefusedCase> cases{
        {"duplicate tab", [&] { r.addTab({.id = "counter", .label = "Again", .makePage = label("x")}); },
         "tab with the id \"counter\" is already registered"},
        {"duplicate page", [&] { r.addPage({.id = "staff", .label = "Again", .makePage = label("x")}); },
         "page with the id \"staff\" is already registered"},
        {"duplicate More entry", [&] { r.addMoreEntry({.id = "staff", .title = "Again", .pageId = "staff"}); },
         "More entry with the id \"staff\" is already registered"},
        {"empty id", [&] { r.addTab({.id = "", .label = "X", .makePage = label("x")}); }, "needs an id"},
        {"tab without page", [&] { r.addTab({.id = "x", .label = "X"}); }, "has no page"},
        {"page without factory", [&] { r.addPage({.id = "x", .label = "X"}); }, "has no factory"},
        {"unknown page", [&] { r.addMoreEntry({.id = "x", .title = "X", .pageId = "nowhere"}); }, "not registered"},
        {"neither page nor action", [&] { r.addMoreEntry({.id = "x", .title = "X"}); }, "either a page or an action"},
        {"both page and action",
         [&] { r.addMoreEntry({.id = "x", .title = "X", .pageId = "staff", .action = [](const ScreenContext&) {}}); },
         "either a page or an action"},
        {"unknown before", [&] { r.addTab({.id = "x", .label = "X", .makePage = label("x"), .before = "nowhere"}); },
         "No tab \"nowhere\""},
    };
    expectEachRefused(cases);
    EXPECT_EQ(ids(r.tabsFor(user("owner"))), std::vector<std::string>{"counter"});
    EXPECT_EQ(ids(r.moreEntriesFor(user("owner"))), std::vector<std::string>{"staff"});
    // page() answers an unknown id with null, whereas makePage() throws. Several refused entries
    // used "x", one of them a page.
    EXPECT_EQ(r.page("x"), nullptr);
}

TEST(ScreenRegistry, ShortcutsAreCheckedAndFilteredByRoleInTheirOrder)
{
    ScreenRegistry r;
    // Stands in for an action, because this test registers and lists shortcuts without running
    // them.
    const auto nothing = [](const ScreenContext&, QWidget*) { return false; };
    r.addShortcut({.id = "new_order", .keys = {"Ctrl+N"}, .run = nothing});
    r.addShortcut({.id = "reports", .keys = {"Ctrl+R"}, .lowestRole = LowestRole::manager, .run = nothing});
    // Two strings are two alternative combinations for one shortcut. One string holding "Ctrl+K,
    // Ctrl+L" is different: Qt reads it as two presses in a row, which is refused below.
    r.addShortcut({.id = "save", .keys = {"Ctrl+S", "Ctrl+Return"}, .run = nothing});
    EXPECT_FALSE(r.empty());

    const std::vector<RefusedCase> cases{
        {"empty id", [&] { r.addShortcut({.id = "", .keys = {"Ctrl+K"}, .run = nothing}); }, "needs an id"},
        {"duplicate", [&] { r.addShortcut({.id = "save", .keys = {"Ctrl+K"}, .run = nothing}); },
         "shortcut with the id \"save\" is already registered"},
        {"no keys", [&] { r.addShortcut({.id = "x", .run = nothing}); }, "has no keys"},
        {"empty keys", [&] { r.addShortcut({.id = "x", .keys = {""}, .run = nothing}); }, "not one combination"},
        {"two combinations", [&] { r.addShortcut({.id = "x", .keys = {"Ctrl+K, Ctrl+L"}, .run = nothing}); },
         "not one combination: \"Ctrl+K, Ctrl+L\""},
        {"no such key", [&] { r.addShortcut({.id = "x", .keys = {"Ctrl+Wobble"}, .run = nothing}); },
         "not one combination"},
        {"no action", [&] { r.addShortcut({.id = "x", .keys = {"Ctrl+K"}}); }, "has no action"},
    };
    expectEachRefused(cases);
    EXPECT_EQ(ids(r.shortcutsFor(user("owner"))), (std::vector<std::string>{"new_order", "reports", "save"}));
    // The cashier loses "reports", whose lowest role is manager, and the others close up in order.
    EXPECT_EQ(ids(r.shortcutsFor(user("cashier"))), (std::vector<std::string>{"new_order", "save"}));
}

TEST(ScreenRegistry, APageIsMadeWithItsContextAndOnlyForItsRoles)
{
    vp::test::AppFixture app;
    ScreenRegistry r;
    // Optional, so that "the factory did not run" can be told from "it ran with an empty name".
    std::optional<std::string> seenUser;
    const ScreenRegistry* seenRegistry = nullptr;
    vp::state::Container* seenContainer = nullptr;
    r.addPage({.id = "staff",
               .label = "Staff",
               .lowestRole = LowestRole::owner,
               .makePage = [&](const ScreenContext& c) {
                   seenUser = c.user.name;
                   seenRegistry = &c.screens;
                   seenContainer = &c.container;
                   return new QLabel("staff");
               }});
    r.addPage({.id = "stages", .label = "Order stages", .lowestRole = LowestRole::manager, .makePage = label("s")});

    auto owner = user("owner");
    owner.name = "Ada";
    // makePage returns a plain pointer to a widget without a parent, so the test takes ownership.
    // It is declared after the fixture and therefore destroyed before it.
    std::unique_ptr<QWidget> page(r.makePage("staff", {app.container, owner, r, {}}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(page.get())->text(), "staff");
    EXPECT_EQ(seenUser, "Ada");
    EXPECT_EQ(seenRegistry, &r);
    EXPECT_EQ(seenContainer, &app.container);

    struct Case {
        std::string page;
        std::string role;
        // The sentence names the page by its label, not its id: "stages" is refused as "Order
        // stages".
        std::string refusal; // empty: made
    };
    const std::vector<Case> cases{
        {"staff", "manager", "Only the owner can open Staff."},
        {"staff", "cashier", "Only the owner can open Staff."},
        {"stages", "cashier", "Only the owner or a manager can open Order stages."},
        {"stages", "manager", ""},
        {"stages", "owner", ""},
    };
    for (const auto& c : cases) {
        // The owner's page above left "Ada" here. Without the reset, the check after a refusal
        // would see that old value.
        seenUser.reset();
        const ScreenContext context{app.container, user(c.role), r, {}};
        if (c.refusal.empty()) {
            std::unique_ptr<QWidget> made(r.makePage(c.page, context));
            EXPECT_NE(made, nullptr) << c.page << " " << c.role;
            continue;
        }
        try {
            // The delete matters only if the page is wrongly made; then the widget is freed before
            // the failure is recorded.
            delete r.makePage(c.page, context);
            ADD_FAILURE() << c.page << " made for " << c.role;
        } catch (const vp::shell::PermissionError& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal);
        }
        EXPECT_FALSE(seenUser.has_value()) << "the factory was not called";
    }
    // The owner is used so that the refusal can only be about the unknown page and not about the
    // role.
    EXPECT_THROW(r.makePage("nowhere", {app.container, owner, r, {}}), std::logic_error);
}

TEST(ScreenRegistry, TheShellsScreensRegisterOnce)
{
    ScreenRegistry r;
    registerShellScreens(r);
    EXPECT_EQ(ids(r.tabsFor(user("owner"))), (std::vector<std::string>{"more"}))
        << "the other tabs come with their features, before More";
    // Every More entry of the shell must lead to a page that is registered.
    for (const auto& entry : r.moreEntriesFor(user("owner")))
        EXPECT_NE(r.page(entry.pageId), nullptr) << entry.id;
    // The second run meets ids that are already taken, so registering the shell's screens twice
    // fails loudly instead of doubling them.
    EXPECT_THROW(registerShellScreens(r), std::logic_error);
}

} // namespace
