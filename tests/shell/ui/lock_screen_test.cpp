/*
 * Drives the lock screen with key presses and button clicks, then reads the outcome from its
 * labels, its model, the signed-in user and the activity log. A test stores its users before it
 * opens the screen, because the screen is given the list when it is built. One user leads straight
 * to the keypad, two to tiles first. Results arrive through the event loop, so the tests poll for
 * them, and the lockout is timed by moving the fixture's clock by hand.
 */
#include "shell/ui/lock_screen.h"
#include "database/settings_store.h"
#include "kit/clamped_text.h"
#include "kit/theme.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using vp::test::pumpUntil;

class LockScreenTest : public ::testing::Test {
protected:
    // The caller owns the screen and must let it go before the fixture, whose container it was
    // built from; a local in the test body does.
    std::unique_ptr<vp::shell::ui::LockScreen> open(std::vector<vp::db::User> users)
    {
        auto s = std::make_unique<vp::shell::ui::LockScreen>(app.container, std::move(users));
        s->show();
        return s;
    }
    std::optional<vp::db::User> signedIn() { return app.container.read(vp::shell::currentUserProvider)->state(); }
    QString shopName(vp::shell::ui::LockScreen& screen)
    {
        return screen.findChild<vp::kit::ClampedText*>("shopName")->text();
    }
    QString message(vp::shell::ui::LockScreen& screen)
    {
        return screen.findChild<QLabel*>("pinMessage")->text();
    }
    // Writes to the database without touching the screen, so a new title proves that the screen
    // follows the setting. The returned 0 merely gives query a result.
    void setShopName(const std::string& name)
    {
        app.query<int>([name](vp::sql::Connection& c) {
            vp::db::writeSetting(c, "shop_name", name);
            return 0;
        });
    }

    vp::test::AppFixture app;
};

TEST_F(LockScreenTest, KeyboardDigitsSignTheOnlyUserInAtTheFourthDigit)
{
    const auto ada = app.addUser("Ada", "owner", "2580");
    auto screen = open({ada});
    EXPECT_EQ(screen->findChild<QLabel*>("lockPrompt")->text(), "Enter PIN for Ada");
    QTest::keyClicks(screen.get(), "258");
    // Gives a sign-in started too early, after three digits, time to show itself before the check.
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
    // 9999 is not Ben's PIN. Four digits enable OK, but a wrong entry waits for it: the log below
    // must hold exactly one try.
    for (const char* key : {"key_9", "key_9", "key_9", "key_9"})
        screen->findChild<QPushButton*>(key)->click();
    auto* ok = screen->findChild<QPushButton*>("pinOk");
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QLabel*>("pinMessage")->text() == "Wrong PIN, try again"; }));
    EXPECT_FALSE(signedIn().has_value());

    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_EQ(screen->findChild<QLabel*>("lockPrompt")->text(), "Who is using the app?");
    // The row may be written after the screen has gone back, so the count is polled. The doubled
    // quote is SQL for the apostrophe in Ben's.
    ASSERT_TRUE(pumpUntil([&] {
        return app.query<std::int64_t>([](vp::sql::Connection& c) {
                   return c.query("SELECT COUNT(*) FROM activity_log WHERE action = 'wrong_pin' AND details = "
                                  "'1 wrong PIN for Ben''s account on Windows PC'")[0]
                       .integer(0);
               }) == 1;
    }));
}

TEST_F(LockScreenTest, TheTileTheKeyboardIsOnShowsAndTheOthersShowThePage)
{
    const auto ada = app.addUser("Ada", "owner", "2580");
    const auto ben = app.addUser("Ben", "cashier", "1357");
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme belongs to the whole application, so it is applied before the screen is built
        // and set back to light after the loop for the tests that follow.
        vp::kit::applyAppTheme(*qApp, dark);
        const QColor page = vp::kit::currentAppTheme().colors.surface;
        auto screen = open({ada, ben});
        screen->resize(800, 700);
        screen->activateWindow();
        // A widget has the focus only in the active window, so the tile cannot be tested before
        // this.
        ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == screen.get(); }));
        auto tiles = screen->findChildren<QPushButton*>("userTile");
        ASSERT_EQ(tiles.size(), 2);
        tiles[0]->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(pumpUntil([&] { return tiles[0]->hasFocus(); }));

        // Above the avatar, inside the rounded corners: the tile's own background.
        auto backgroundOf = [&](QPushButton* tile) {
            const QImage img = screen->grab().toImage();
            return img.pixelColor(tile->mapTo(screen.get(), QPoint(tile->width() / 2, 4)));
        };
        EXPECT_EQ(backgroundOf(tiles[1]).name().toStdString(), page.name().toStdString()) << "flat, no frame";
        EXPECT_NE(backgroundOf(tiles[0]).name().toStdString(), page.name().toStdString()) << "the focused tile shows";
    }
    vp::kit::applyAppTheme(*qApp, false);
}

TEST_F(LockScreenTest, ShopNameComesFromTheSettingsEvenWhenEmpty)
{
    const auto ada = app.addUser("Ada", "owner", "2580");
    auto screen = open({ada});
    // Waiting for the stored name first makes the empty title below a real change, not a title
    // that has yet to be filled.
    ASSERT_TRUE(pumpUntil([&] { return shopName(*screen) == "My Laundry"; }));
    setShopName("");
    ASSERT_TRUE(pumpUntil([&] { return shopName(*screen).isEmpty(); }));
}

TEST_F(LockScreenTest, ALongShopNameWrapsOrEndsInAnEllipsisAndIsNeverCutMidLetter)
{
    const auto ada = app.addUser("Ada", "owner", "2580");
    auto screen = open({ada});
    screen->resize(420, 800);
    // The third name has no space to wrap at, so it must be broken inside the word and still end
    // in an ellipsis.
    const struct {
        std::string name;
        bool cut;
    } cases[] = {
        {"Corner Laundry", false},
        {"The Very Best Dry Cleaning, Laundry, Ironing and Alterations Services of Victoria Island, "
         "Lekki, Ikoyi and the whole of the Mainland",
         true},
        {std::string(120, 'W'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setShopName(c.name);
        // text() keeps the full name even when the title is cut; what is drawn comes from
        // displayedLines().
        ASSERT_TRUE(pumpUntil([&] { return shopName(*screen).toStdString() == c.name; }));
        vp::test::pumpEvents(20);
        auto* title = screen->findChild<vp::kit::ClampedText*>("shopName");
        const QStringList lines = title->displayedLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), 2);
        EXPECT_EQ(title->isCut(), c.cut);
        EXPECT_EQ(lines.back().endsWith(QString::fromUtf8("\u2026")), c.cut);
        const QFontMetrics metrics(title->font());
        // A space left at the end of a wrapped line takes width but shows nothing, so it is
        // trimmed before measuring.
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), title->width()) << line.toStdString();
        EXPECT_GE(title->height(), title->heightForWidth(title->width())) << "no line is clipped";
    }
}

TEST_F(LockScreenTest, TheWaitCountsDownEachSecondWithTheKeypadDisabledUntilItEnds)
{
    const auto ada = app.addUser("Ada", "owner", "2580");
    auto screen = open({ada});
    for (int i = 1; i <= 5; ++i) {
        for (const char* key : {"key_9", "key_9", "key_9", "key_9"})
            screen->findChild<QPushButton*>(key)->click();
        screen->findChild<QPushButton*>("pinOk")->click();
        if (i < 5) {
            // Waits until the try is counted before typing again, so no digits are entered while a
            // PIN is being checked. The fifth is recognised by its message.
            ASSERT_TRUE(pumpUntil([&] { return screen->model().wrongTries() == i; })) << i;
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return message(*screen) == "Too many wrong PINs. Wait 30 seconds"; }));

    const auto entryKeys = [&] {
        std::vector<QPushButton*> keys{screen->findChild<QPushButton*>("keyBackspace"),
                                       screen->findChild<QPushButton*>("pinOk")};
        for (int d = 0; d <= 9; ++d)
            keys.push_back(screen->findChild<QPushButton*>(QString("key_%1").arg(d)));
        return keys;
    };
    for (QPushButton* key : entryKeys())
        EXPECT_FALSE(key->isEnabled()) << key->objectName().toStdString();
    EXPECT_TRUE(screen->findChild<QPushButton*>("keyBack")->isEnabled()) << "the way back to the tiles stays";

    // The seconds left are rounded up from 30,000 ms: after 1,500 there are 28,500 left, shown as
    // 29s; after 2,500, 27,500 as 28s; after 29,400, 600 as 1s. The 700 that follow reach 30,100
    // and end the wait.
    const std::vector<std::pair<int, QString>> steps{
        {1'500, "Too many wrong PINs. Wait 29s"},
        {1'000, "Too many wrong PINs. Wait 28s"},
        {26'900, "Too many wrong PINs. Wait 1s"},
    };
    for (const auto& [advanceMs, text] : steps) {
        app.clock.advance(advanceMs);
        EXPECT_TRUE(pumpUntil([&] { return message(*screen) == text; }, 2500)) << message(*screen).toStdString();
        EXPECT_FALSE(screen->findChild<QPushButton*>("key_5")->isEnabled());
    }

    app.clock.advance(700);
    ASSERT_TRUE(pumpUntil([&] { return message(*screen).isEmpty(); }, 2500)) << message(*screen).toStdString();
    for (QPushButton* key : entryKeys()) {
        // OK is left out because no digit has been typed yet.
        if (key->objectName() != "pinOk") {
            EXPECT_TRUE(key->isEnabled()) << key->objectName().toStdString();
        }
    }
    screen->findChild<QPushButton*>("key_2")->click();
    // A pin of just 2 shows that the nines from the last try are gone.
    EXPECT_EQ(screen->model().pin(), "2");
}

} // namespace
