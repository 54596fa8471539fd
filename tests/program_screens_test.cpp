/*
 * Builds the application's real widgets from one filled ScreenRegistry and compares what they show
 * with literal lists of tabs, menu titles and slot counts. The first fixture registers the screens
 * in its constructor, and its tests create a HomeShell or MoreMenu for users of different roles
 * from that registry. The second fixture derives from it, signs a cashier in to a whole shell
 * window and sends key presses there. Those tests read the outcome from the navigation stack, the
 * focused widget and the collected messages. Pages and messages can arrive late, so they run the
 * event loop before checking.
 */
#include "program_screens.h"
#include "backoffice/ui/routes.h"
#include "shell/ui/app_main.h"

#include "counter/ui/new_order_screen.h"

#include "backoffice/ui/routes.h"
#include "counter/ui/routes.h"
#include "customers/ui/routes.h"
#include "orders/ui/routes.h"
#include "pricing/ui/routes.h"
#include "shell/ui/home_shell.h"
#include "shell/ui/more_menu.h"
#include "kit/icon.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"
#include "support/signed_in_shell.h"

#include "shell/ui/database_error_view.h"
#include "shell/ui/setup_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <QTest>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The program's screens as the entry point registers them: the tabs and More entries the user
// sees, in their order, and every route and slot offered once.

namespace {

using vp::shell::ui::HomeShell;

// The id is derived from the role, so "cashier" gives "u-cashier". The role is kept exactly as
// passed, which lets the cases below try "Owner" with a capital letter.
vp::db::User user(const std::string& role)
{
    vp::db::User u;
    u.id = "u-" + role;
    u.name = "Sam";
    u.role = role;
    u.active = true;
    return u;
}

class ProgramScreens : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test, so each registry is filled exactly once. A
    // second registration on the same one throws, as the route test below relies on.
    ProgramScreens() { vp::registerProgramScreens(screens); }

    vp::shell::ui::ScreenRegistry screens;
    // Declared after the registry and therefore destroyed before it.
    vp::test::AppFixture app;
};

TEST_F(ProgramScreens, EveryTabShowsItsMaterialIcon)
{
    // The role must be one that has the Reports tab, or the lookup of "tab_Reports" below finds
    // nothing. A cashier would not do.
    vp::db::User u;
    u.id = "u";
    u.name = "Sam";
    u.role = "owner";
    u.active = true;
    HomeShell shell(app.container, u, screens);
    // The first text of a pair serves twice, as the button's label and as the end of its object
    // name: "Orders" is looked up as "tab_Orders".
    const std::vector<std::pair<QString, QString>> expected{
        {"Counter", "point_of_sale"}, {"Orders", "local_laundry_service"}, {"Customers", "people"},
        {"Reports", "insights"},      {"More", "more_horiz"},
    };
    for (const auto& [label, icon] : expected) {
        SCOPED_TRACE(label.toStdString());
        auto* tab = shell.findChild<QToolButton*>("tab_" + label);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->text(), label);
        EXPECT_EQ(tab->icon().name(), icon);
        // Comparing names does not show that the icon can be drawn, so the kit must also have a
        // codepoint for the name.
        EXPECT_TRUE(vp::kit::iconCodepoint(icon.toStdString()).has_value());
    }
    EXPECT_EQ(shell.page(0)->objectName(), "homeDashboard") << "the Counter tab shows the home dashboard";
}

TEST_F(ProgramScreens, TabsFollowTheRole)
{
    struct Case {
        std::string role;
        std::vector<std::string> tabs;
    };
    // Roles are matched with their case. "Owner" is not "owner", so it falls back to the cashier's
    // four tabs without Reports.
    const std::vector<Case> cases{
        {"cashier", {"Counter", "Orders", "Customers", "More"}},
        {"manager", {"Counter", "Orders", "Customers", "Reports", "More"}},
        {"owner", {"Counter", "Orders", "Customers", "Reports", "More"}},
        {"Owner", {"Counter", "Orders", "Customers", "More"}},
    };
    for (const auto& c : cases) {
        const vp::db::User u = user(c.role);
        // The label list and the shell built from the same user and registry are checked
        // separately, so a tab that is listed but not built, or the reverse, shows up.
        EXPECT_EQ(vp::shell::ui::homeTabLabels(u, screens), c.tabs) << c.role;
        HomeShell shell(app.container, u, screens);
        EXPECT_EQ(shell.tabCount(), static_cast<int>(c.tabs.size())) << c.role;
        // One navigation button per tab; the pages have buttons of their own.
        EXPECT_EQ(shell.findChildren<QToolButton*>(QRegularExpression("^tab_")).size(), c.tabs.size()) << c.role;
    }
}

TEST_F(ProgramScreens, MoreEntriesFollowTheRoleInTheirOrder)
{
    struct Case {
        std::string role;
        std::vector<std::string> titles;
    };
    // The shorter lists keep the owner's order: a manager has 8 of the 15 entries, a cashier 6.
    // The unknown role "Owner" gets the cashier's list.
    const std::vector<Case> cases{
        {"owner",
         {"Prices & services", "Order stages", "Staff", "Sync", "Activity log", "Trash", "Backup & restore",
          "Garment tags", "Shop settings", "My signature", "Help & guides", "Get help setting up", "Suggest a feature", "Report a problem",
           "Check for updates"}},
        {"manager", {"Prices & services", "Order stages", "My signature", "Help & guides", "Get help setting up", "Suggest a feature", "Report a problem",
           "Check for updates"}},
        {"cashier", {"My signature", "Help & guides", "Get help setting up", "Suggest a feature", "Report a problem",
           "Check for updates"}},
        {"Owner", {"My signature", "Help & guides", "Get help setting up", "Suggest a feature", "Report a problem",
           "Check for updates"}},
    };
    for (const auto& c : cases) {
        const vp::db::User u = user(c.role);
        std::vector<std::string> titles;
        for (const auto& e : screens.moreEntriesFor(u)) {
            titles.push_back(e.title);
            // An entry opens a registered page or runs its own action.
            EXPECT_TRUE(e.action ? e.pageId.empty() : screens.page(e.pageId) != nullptr) << e.id;
        }
        // Comparing whole vectors checks the order too, and fails on a missing, extra or repeated
        // entry.
        EXPECT_EQ(titles, c.titles) << c.role;
        vp::shell::ui::MoreMenu menu(app.container, u, screens);
        EXPECT_EQ(menu.findChildren<QPushButton*>(QRegularExpression("^entry_")).size(), c.titles.size()) << c.role;
        // A cashier's note sits right after "Report a problem", before "Check for updates".
        auto* note = menu.findChild<QLabel*>("cashierNote");
        // The note must be there for every role other than the exact "owner" and "manager", so
        // "Owner" has it as well. An assertion stops the test here if presence and role disagree.
        ASSERT_EQ(note != nullptr, c.role != "owner" && c.role != "manager") << c.role;
        if (note) {
            auto* column = note->parentWidget()->layout();
            // Positions count every item of the layout, not just the entries. With the note at 5,
            // the report button must be at 4 and the updates button at 6, so even a spacer between
            // them fails the check.
            const int at = column->indexOf(note);
            EXPECT_EQ(column->indexOf(menu.findChild<QPushButton*>("entry_Report a problem")), at - 1) << c.role;
            EXPECT_EQ(column->indexOf(menu.findChild<QPushButton*>("entry_Check for updates")), at + 1) << c.role;
        }
    }
}

TEST_F(ProgramScreens, EveryRouteIsOfferedAndEverySlotFilledOnce)
{
    EXPECT_TRUE(screens.offers<vp::orders::ui::OrderPage>());
    EXPECT_TRUE(screens.offers<vp::orders::ui::OrdersList>());
    EXPECT_TRUE(screens.offers<vp::counter::ui::NewOrder>());
    // Slots are counted rather than merely found, because a contribution registered twice would
    // still be found but would appear twice on its page.
    EXPECT_EQ(screens.contributions<vp::counter::ui::CounterTabPage>().size(), 1u) << "the home dashboard";
    EXPECT_TRUE(screens.offers<vp::customers::ui::CustomerForm>());
    EXPECT_TRUE(screens.offers<vp::backoffice::ui::SetupHelpChat>()) << "the dashboard's free set-up chat";
    EXPECT_EQ(screens.contributions<vp::orders::ui::OrderDocumentActions>().size(), 1u) << "the documents' buttons";
    EXPECT_EQ(screens.contributions<vp::pricing::ui::TrashSections>().size(), 2u)
        << "removed order lines and cancelled orders";
    EXPECT_EQ(screens.shellCompanions().size(), 3u)
        << "the tag scanner, the backups and reminders, the merged-package repair";
    EXPECT_EQ(screens.contributions<vp::shell::ui::SetupWaysInSlot>().size(), 2u)
        << "restoring from a backup, joining a shop's sync";
    EXPECT_EQ(screens.contributions<vp::shell::ui::SetupJoiningViewSlot>().size(), 1u) << "the joining view";
    EXPECT_EQ(screens.contributions<vp::shell::ui::DatabaseErrorWaysSlot>().size(), 1u)
        << "restoring from a backup when the database cannot be opened";
    EXPECT_EQ(screens.contributions<vp::shell::ui::HomeShellTopSlot>().size(), 1u) << "the update banner";
    EXPECT_EQ(screens.contributions<vp::backoffice::ui::DashboardTopBar>().size(), 1u) << "the sync status line";
    EXPECT_EQ(screens.contributions<vp::orders::ui::OrdersListAppBar>().size(), 1u) << "the sync status button";
    EXPECT_EQ(screens.contributions<vp::shell::ProgramStartSlot>().size(), 1u) << "the sync controller";

    // Registering again is refused: each route has one screen.
    vp::shell::ui::ScreenRegistry again;
    // This first registration stands outside the throw check, so an exception from it fails the
    // test instead of passing for the expected refusal.
    vp::registerProgramScreens(again);
    EXPECT_THROW(vp::registerProgramScreens(again), std::logic_error);
}

// The desktop's keys in the program as registered: a signed-in cashier at the counter.
class ProgramKeys : public ProgramScreens {
protected:
    // Null when the page on top is of another type, which the waiting code below uses as its "not
    // yet".
    vp::counter::ui::NewOrderScreen* newOrderOnTop() const
    {
        return qobject_cast<vp::counter::ui::NewOrderScreen*>(shell->nav->current());
    }
    // Walks the whole stack and not just its top, so a second New order page hidden under the
    // first is counted too.
    int newOrderPages() const
    {
        int n = 0;
        for (int i = 0; i < shell->nav->count(); ++i)
            n += qobject_cast<vp::counter::ui::NewOrderScreen*>(shell->nav->widget(i)) ? 1 : 0;
        return n;
    }
    void selectTab(const std::string& id)
    {
        shell->shell->selectTab(id);
        vp::test::pumpEvents(20);
    }
    // Until the New order page has its rows and fields and the cursor has settled.
    vp::counter::ui::NewOrderScreen* waitForNewOrder()
    {
        // A timeout is recorded without ending the test, and the function may then return null.
        // Callers therefore assert on the result before using it. The page is checked before its
        // inputs because it may not exist yet.
        EXPECT_TRUE(vp::test::pumpUntil([&] { return newOrderOnTop() && !newOrderOnTop()->inputs().services.empty(); }));
        vp::test::pumpEvents(50);
        return newOrderOnTop();
    }
    // Null both when nothing has the focus and when the focused widget is not a line edit. The
    // Counter tab's check for "no search" depends on this.
    QLineEdit* focusedField() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    // Grows with every message shown, so a test clears it before a key press whose own message it
    // wants to see.
    std::vector<std::string> messages;

    // The cashier must exist and be signed in before the shell is built for them. Messages are
    // collected from the window, so that comes last.
    void SetUp() override
    {
        cashier = app.addUser("Bola", "cashier", "1234");
        app.signIn(cashier);
        shell = std::make_unique<vp::test::SignedInShell>(app.container, cashier, screens);
        vp::test::keepSnackBarMessages(shell->window, messages);
    }
    void TearDown() override
    {
        // The shell goes first, and the events it leaves behind are run while the fixture's
        // container still exists.
        shell.reset();
        vp::test::pumpEvents(50);
    }

    vp::test::KeepCurrencyAndCountry keep;
    vp::db::User cashier;
    std::unique_ptr<vp::test::SignedInShell> shell;
};

TEST_F(ProgramKeys, CtrlNOpensOneNewOrderWithTheCursorInTheCustomerField)
{
    // The Counter tab's own button, the dashboard's large one.
    auto* button = shell->shell->page(0)->findChild<QAbstractButton*>("newOrderButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "New order (Ctrl+N)");

    shell->press("Ctrl+N");
    auto* page = waitForNewOrder();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(focusedField(), nullptr);
    EXPECT_EQ(focusedField()->objectName(), "customerSearchField");
    // The keys go to whichever widget has the focus, and the text is then read from the field by
    // name. This proves that typing lands there without a click.
    QTest::keyClicks(QApplication::focusWidget(), "Ad");
    EXPECT_EQ(page->findChild<QLineEdit*>("customerSearchField")->text(), "Ad");

    // Again on the page: no second page, the cursor back at the start.
    shell->press("Ctrl+N");
    EXPECT_EQ(newOrderPages(), 1);
    EXPECT_EQ(shell->nav->current(), page);
    EXPECT_EQ(focusedField()->objectName(), "customerSearchField");

    // Under a dialog nothing opens.
    shell->nav->pop();
    vp::test::pumpEvents(20);
    // The shell owns the dialog, so rejecting it is enough here. It is opened with open(), which
    // returns at once, where exec() would block the test.
    auto* dialog = new QDialog(shell->shell);
    dialog->open();
    ASSERT_TRUE(vp::test::pumpUntil([&] { return QApplication::activeModalWidget() == dialog; }));
    shell->press("Ctrl+N");
    EXPECT_EQ(newOrderPages(), 0);
    dialog->reject();
    shell->window.activateWindow();
    // Qt reports no focus widget while none of the program's windows is active, so the focus
    // checks below need the window active again after the dialog.
    ASSERT_TRUE(vp::test::pumpUntil([&] { return QApplication::activeWindow() == &shell->window; }));

    // From another tab, and every time the page opens, the cursor starts in the customer field.
    selectTab("orders");
    for (int time = 0; time < 2; ++time) {
        shell->press("Ctrl+N");
        ASSERT_NE(waitForNewOrder(), nullptr) << time;
        ASSERT_NE(focusedField(), nullptr) << time;
        EXPECT_EQ(focusedField()->objectName(), "customerSearchField") << time;
        // Taking the page away makes the second round open a new one, rather than return to the
        // page that is already there.
        shell->nav->pop();
        vp::test::pumpEvents(20);
    }
}

TEST_F(ProgramKeys, CtrlSAndCtrlEnterSaveTheNewOrderPageAsItsButtonDoes)
{
    shell->press("Ctrl+S");
    EXPECT_TRUE(messages.empty()) << "no New order page, nothing to save";
    shell->press("Ctrl+N");
    auto* page = waitForNewOrder();
    ASSERT_NE(page, nullptr);
    auto* save = page->findChild<QPushButton*>("saveOrderButton");
    EXPECT_EQ(save->toolTip(), "Save order (Ctrl+S or Ctrl+Enter)");
    save->click();
    ASSERT_TRUE(vp::test::pumpUntil([&] { return !messages.empty(); }));
    // The button's own message becomes the reference for the key presses below.
    const std::string refusal = messages.back();
    EXPECT_EQ(refusal, "Choose a customer first");
    // Return is the main key and Enter the one on the keypad. Qt treats them as different keys, so
    // each needs its own check.
    for (const char* keys : {"Ctrl+S", "Ctrl+Return", "Ctrl+Enter"}) {
        // Without clearing, the wait below would end at once on the previous message and a dead
        // key would pass.
        messages.clear();
        shell->press(keys);
        EXPECT_TRUE(vp::test::pumpUntil([&] { return !messages.empty(); })) << keys;
        // The list must hold exactly one message, so a key that has saved twice by now fails too.
        EXPECT_EQ(messages, std::vector<std::string>{refusal}) << keys;
    }
}

TEST_F(ProgramKeys, CtrlFFindsThePagesSearchField)
{
    const struct {
        const char* tab;
        const char* field;
        const char* tip;
    } cases[] = {
        {"orders", "orderSearch", nullptr},
        {"customers", "customerSearch", "Name or phone (Ctrl+F)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        selectTab(c.tab);
        shell->press("Ctrl+F");
        ASSERT_NE(focusedField(), nullptr);
        EXPECT_EQ(focusedField()->objectName(), c.field);
        // Every search field must name the key at the end of its tooltip. The full text is
        // compared just for the case that gives one.
        EXPECT_TRUE(focusedField()->toolTip().endsWith(" (Ctrl+F)")) << focusedField()->toolTip().toStdString();
        if (c.tip) {
            EXPECT_EQ(focusedField()->toolTip(), c.tip);
        }
    }
    selectTab("counter");
    shell->press("Ctrl+F");
    // The customers' search field had the focus a moment ago, so this also shows that it does not
    // keep it once its tab is left.
    EXPECT_EQ(focusedField(), nullptr) << "the Counter tab has no search";

    // On the New order page: the customer field, then the item search when the shop has one.
    shell->press("Ctrl+N");
    auto* page = waitForNewOrder();
    ASSERT_NE(page, nullptr);
    // The page opens with the cursor in the customer field, so the focus is moved away first.
    // Otherwise the next check would pass even if the key did nothing.
    page->findChild<QPushButton*>("saveOrderButton")->setFocus();
    shell->press("Ctrl+F");
    ASSERT_NE(focusedField(), nullptr);
    EXPECT_EQ(focusedField()->objectName(), "customerSearchField");
    // With the item search visible the key goes round: customer, item, customer.
    if (page->findChild<QLineEdit*>("itemSearchField")->isVisible()) {
        shell->press("Ctrl+F");
        EXPECT_EQ(focusedField()->objectName(), "itemSearchField");
        shell->press("Ctrl+F");
        EXPECT_EQ(focusedField()->objectName(), "customerSearchField");
    }
}

} // namespace
