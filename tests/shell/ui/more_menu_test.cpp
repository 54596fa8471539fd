#include "shell/ui/more_menu.h"
#include "shell/ui/kit/icon.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace {

using vp::test::pumpUntil;

TEST(MoreMenu, EntriesFollowTheRole)
{
    struct Case {
        std::string role;
        std::vector<std::string> titles;
        bool cashierNote;
        std::string roleLabel;
    };
    const std::vector<Case> cases{
        {"owner", {"Order stages", "Staff", "Activity log", "Garment tags", "Shop settings"}, false, "Owner"},
        {"manager", {"Order stages"}, false, "Manager"},
        {"cashier", {}, true, "Cashier"},
        {"Head washer", {}, true, "Head washer"},
    };
    vp::test::AppFixture app;
    for (const auto& c : cases) {
        vp::db::User u;
        u.id = "u";
        u.name = "\u00c9mile";
        u.role = c.role;
        u.active = true;
        std::vector<std::string> titles;
        for (const auto& e : vp::shell::ui::moreEntries(u))
            titles.push_back(e.title);
        EXPECT_EQ(titles, c.titles) << c.role;

        vp::shell::ui::MoreMenu menu(app.container, u);
        EXPECT_EQ(menu.findChild<QLabel*>("cashierNote") != nullptr, c.cashierNote) << c.role;
        EXPECT_EQ(menu.findChild<QLabel*>("userRole")->text().toStdString(), c.roleLabel);
        EXPECT_EQ(menu.findChild<QLabel*>("versionLine")->text(), "Vostrapine 1.6.14+39");
        for (const auto& t : c.titles)
            EXPECT_NE(menu.findChild<QPushButton*>(QString::fromStdString("entry_" + t)), nullptr) << t;
    }
}

TEST(MoreMenu, EntriesAndLockShowTheirMaterialIcons)
{
    vp::test::AppFixture app;
    vp::db::User owner;
    owner.id = "u";
    owner.name = "Ada";
    owner.role = "owner";
    owner.active = true;
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Order stages", "linear_scale"}, {"Staff", "badge"},          {"Activity log", "manage_search"},
        {"Garment tags", "qr_code_2"},    {"Shop settings", "storefront"},
    };
    std::vector<std::pair<std::string, std::string>> icons;
    for (const auto& e : vp::shell::ui::moreEntries(owner))
        icons.emplace_back(e.title, e.icon);
    EXPECT_EQ(icons, expected);

    vp::shell::ui::MoreMenu menu(app.container, owner);
    for (const auto& [title, icon] : expected) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(vp::kit::iconCodepoint(icon).has_value()) << "the font has it";
        auto* entry = menu.findChild<QPushButton*>(QString::fromStdString("entry_" + title));
        ASSERT_NE(entry, nullptr);
        auto* mark = entry->findChild<vp::kit::IconMark*>("entryIcon");
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->iconName(), icon);
    }
    EXPECT_EQ(menu.findChild<QPushButton*>("lockButton")->icon().name(), "lock") << "a padlock on Lock";
}

TEST(MoreMenu, LockSignsOutWithTheDefaultWords)
{
    vp::test::AppFixture app;
    const auto ada = app.addUser("Ada", "cashier", "1234");
    app.signIn(ada);
    vp::shell::ui::MoreMenu menu(app.container, ada);
    menu.findChild<QPushButton*>("lockButton")->click();
    EXPECT_FALSE(app.container.read(vp::shell::currentUserProvider)->state().has_value());
    ASSERT_TRUE(pumpUntil([&] {
        return app.query<std::int64_t>([](vp::sql::Connection& c) {
                   return c.query("SELECT COUNT(*) FROM activity_log WHERE details = 'Ada locked the app on Windows PC'")[0]
                       .integer(0);
               }) == 1;
    }));
}

} // namespace
