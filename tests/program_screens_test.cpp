#include "program_screens.h"

#include "counter/ui/routes.h"
#include "customers/ui/routes.h"
#include "orders/ui/routes.h"
#include "pricing/ui/routes.h"
#include "shell/ui/home_shell.h"
#include "shell/ui/more_menu.h"
#include "kit/icon.h"
#include "support/app_fixture.h"

#include "shell/ui/setup_screen.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <stdexcept>
#include <string>
#include <vector>

// The program's screens as the entry point registers them: the tabs and More entries the user
// sees, in their order, and every route and slot offered once.

namespace {

using vp::shell::ui::HomeShell;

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
    ProgramScreens() { vp::registerProgramScreens(screens); }

    vp::shell::ui::ScreenRegistry screens;
    vp::test::AppFixture app;
};

TEST_F(ProgramScreens, EveryTabShowsItsMaterialIcon)
{
    vp::db::User u;
    u.id = "u";
    u.name = "Sam";
    u.role = "owner";
    u.active = true;
    HomeShell shell(app.container, u, screens);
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
        EXPECT_TRUE(vp::kit::iconCodepoint(icon.toStdString()).has_value());
    }
}

TEST_F(ProgramScreens, TabsFollowTheRole)
{
    struct Case {
        std::string role;
        std::vector<std::string> tabs;
    };
    const std::vector<Case> cases{
        {"cashier", {"Counter", "Orders", "Customers", "More"}},
        {"manager", {"Counter", "Orders", "Customers", "Reports", "More"}},
        {"owner", {"Counter", "Orders", "Customers", "Reports", "More"}},
        {"Owner", {"Counter", "Orders", "Customers", "More"}},
    };
    for (const auto& c : cases) {
        const vp::db::User u = user(c.role);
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
    const std::vector<Case> cases{
        {"owner",
         {"Prices & services", "Order stages", "Staff", "Activity log", "Trash", "Backup & restore", "Garment tags",
          "Shop settings"}},
        {"manager", {"Prices & services", "Order stages"}},
        {"cashier", {}},
        {"Owner", {}},
    };
    for (const auto& c : cases) {
        const vp::db::User u = user(c.role);
        std::vector<std::string> titles;
        for (const auto& e : screens.moreEntriesFor(u)) {
            titles.push_back(e.title);
            EXPECT_NE(screens.page(e.pageId), nullptr) << e.id;
        }
        EXPECT_EQ(titles, c.titles) << c.role;
        vp::shell::ui::MoreMenu menu(app.container, u, screens);
        EXPECT_EQ(menu.findChildren<QPushButton*>(QRegularExpression("^entry_")).size(), c.titles.size()) << c.role;
    }
}

TEST_F(ProgramScreens, EveryRouteIsOfferedAndEverySlotFilledOnce)
{
    EXPECT_TRUE(screens.offers<vp::orders::ui::OrderPage>());
    EXPECT_TRUE(screens.offers<vp::orders::ui::OrdersList>());
    EXPECT_TRUE(screens.offers<vp::counter::ui::NewOrder>());
    EXPECT_TRUE(screens.offers<vp::customers::ui::CustomerForm>());
    EXPECT_EQ(screens.contributions<vp::orders::ui::OrderDocumentActions>().size(), 1u) << "the documents' buttons";
    EXPECT_EQ(screens.contributions<vp::pricing::ui::TrashSections>().size(), 2u)
        << "removed order lines and cancelled orders";
    EXPECT_EQ(screens.shellCompanions().size(), 2u) << "the tag scanner, the backups and reminders";
    EXPECT_EQ(screens.contributions<vp::shell::ui::SetupWaysInSlot>().size(), 1u) << "restoring from a backup";

    // Registering again is refused: each route has one screen.
    vp::shell::ui::ScreenRegistry again;
    vp::registerProgramScreens(again);
    EXPECT_THROW(vp::registerProgramScreens(again), std::logic_error);
}

} // namespace
