#include "shell/ui/lock_screen.h"
#include "database/settings_store.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using vp::test::pumpUntil;

class LockScreenTest : public ::testing::Test {
protected:
    std::unique_ptr<vp::shell::ui::LockScreen> open(std::vector<vp::db::User> users)
    {
        auto s = std::make_unique<vp::shell::ui::LockScreen>(app.container, std::move(users));
        s->show();
        return s;
    }
    std::optional<vp::db::User> signedIn() { return app.container.read(vp::shell::currentUserProvider)->state(); }

    vp::test::AppFixture app;
};

TEST_F(LockScreenTest, KeyboardDigitsSignTheOnlyUserInAtTheFourthDigit)
{
    const auto ada = app.addUser("Ada", "owner", "2580");
    auto screen = open({ada});
    EXPECT_EQ(screen->findChild<QLabel*>("lockPrompt")->text(), "Enter PIN for Ada");
    QTest::keyClicks(screen.get(), "258");
    vp::test::pumpEvents(30);
    EXPECT_FALSE(signedIn().has_value());
    QTest::keyClicks(screen.get(), "0");
    ASSERT_TRUE(pumpUntil([&] { return signedIn().has_value(); }));
    EXPECT_EQ(signedIn()->name, "Ada");
}

TEST_F(LockScreenTest, TilesThenPadAndAWrongPinSaysSo)
{
    const auto ada = app.addUser("Ada", "owner", "2580");
    const auto ben = app.addUser("Ben", "Head washer", "1357");
    auto screen = open({ada, ben});
    EXPECT_EQ(screen->findChild<QLabel*>("lockPrompt")->text(), "Who is using the app?");
    auto tiles = screen->findChildren<QPushButton*>("userTile");
    ASSERT_EQ(tiles.size(), 2);
    bool sawRole = false;
    for (auto* label : tiles[1]->findChildren<QLabel*>())
        sawRole = sawRole || label->text() == "Head washer";
    EXPECT_TRUE(sawRole) << "an unknown role shows its own text";

    tiles[1]->click();
    EXPECT_EQ(screen->findChild<QLabel*>("lockPrompt")->text(), "Enter PIN for Ben");
    for (const char* key : {"key_9", "key_9", "key_9", "key_9"})
        screen->findChild<QPushButton*>(key)->click();
    auto* ok = screen->findChild<QPushButton*>("pinOk");
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QLabel*>("pinMessage")->text() == "Wrong PIN, try again"; }));
    EXPECT_FALSE(signedIn().has_value());

    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_EQ(screen->findChild<QLabel*>("lockPrompt")->text(), "Who is using the app?");
    ASSERT_TRUE(pumpUntil([&] {
        return app.query<std::int64_t>([](vp::sql::Connection& c) {
                   return c.query("SELECT COUNT(*) FROM activity_log WHERE action = 'wrong_pin' AND details = "
                                  "'1 wrong PIN for Ben''s account on Windows PC'")[0]
                       .integer(0);
               }) == 1;
    }));
}

TEST_F(LockScreenTest, ShopNameComesFromTheSettingsEvenWhenEmpty)
{
    const auto ada = app.addUser("Ada", "owner", "2580");
    auto screen = open({ada});
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QLabel*>("shopName")->text() == "My Laundry"; }));
    app.query<int>([](vp::sql::Connection& c) {
        vp::db::writeSetting(c, "shop_name", "");
        return 0;
    });
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QLabel*>("shopName")->text().isEmpty(); }));
}

} // namespace
