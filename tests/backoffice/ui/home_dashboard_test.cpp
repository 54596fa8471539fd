/*
 * Checks the dashboard in two steps: plain functions that turn figures, settings and a user into
 * tile texts, tips and card conditions, then the assembled page. The function tests pass their
 * input in directly, mostly as tables of cases. The page tests share a fixture that signs a user
 * in, builds the page in a fresh window and records the routes it opens. They write to the
 * database and wait with pumpUntil until the page has followed, because the new values arrive
 * through the event loop. open() has to run before find() or shown(), which search the window it
 * creates.
 */
#include "backoffice/ui/home_dashboard.h"

#include "backoffice/backups.h"
#include "backoffice/ui/backup_reminder_card.h"
#include "backoffice/ui/backup_screen.h"
#include "backoffice/ui/dashboard_tips.h"
#include "backoffice/ui/free_setup_card.h"
#include "backoffice/ui/routes.h"
#include "backoffice/ui/tip_card.h"
#include "counter/ui/routes.h"
#include "database/settings_store.h"
#include "database/tables/customers.h"
#include "database/tables/orders.h"
#include "kit/clamped_text.h"
#include "kit/figure_tile.h"
#include "orders/ui/routes.h"
#include "shell/current_user.h"
#include "shell/formatters.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_platform.h"
#include "support/keep_currency_and_country.h"
#include "support/page_stack.h"
#include "support/screen_routes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp::backoffice::ui {
namespace {

using namespace vp::test;

// Builds an active user in memory without a database row, which is enough for functions that take
// the user as an argument. The id follows the role, so person("owner") has the id "u-owner".
db::User person(const std::string& role)
{
    db::User u;
    u.id = "u-" + role;
    u.name = "Sam";
    u.role = role;
    u.active = true;
    return u;
}

// The three amounts go into a list keyed by payment method, while sales stay a figure of their
// own. A case can therefore have sales of 48000 beside 45000 actually taken.
TodayStats stats(std::int64_t orders, std::int64_t sales, std::int64_t cash, std::int64_t pos, std::int64_t transfer,
                 std::int64_t ready, std::int64_t overdue)
{
    return TodayStats{orders, sales, {{"cash", cash}, {"pos", pos}, {"transfer", transfer}}, ready, overdue};
}

// Expected amounts go through the same formatter as the tiles, so these tests check which amount
// stands where and not how money is written.
std::string money(std::int64_t amount) { return shell::formatMoney(amount); }

// ---- The tiles ----

TEST(TodayTileWidths, TwoToALineBelow600PixelsElse220)
{
    struct Case {
        int available;
        int width;
    };
    // Below 600 pixels two tiles share what one 12 pixel gap leaves, rounded down: 599 gives 587 /
    // 2 = 293 and 400 gives 388 / 2 = 194. At 12 the gap takes everything and the width is 0. From
    // 600 on the width stays fixed at 220.
    const std::vector<Case> cases{{599, (599 - 12) / 2}, {600, 220}, {1000, 220}, {400, 194}, {12, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(todayTileWidth(c.available), c.width) << c.available;

    {
        // No figures yet, or the query failed: the circle, not the tiles.
        TodayTiles tiles([](TodayTileTap) {});
        EXPECT_FALSE(tiles.progress()->isHidden());
        tiles.setStats(stats(1, 2, 3, 4, 5, 6, 7));
        EXPECT_TRUE(tiles.progress()->isHidden());
        EXPECT_EQ(tiles.tiles().size(), 5u);
        // Going back to no figures removes the tiles already built, so old numbers don't stay on
        // screen beside the circle.
        tiles.setStats(std::nullopt);
        EXPECT_FALSE(tiles.progress()->isHidden());
        EXPECT_TRUE(tiles.tiles().empty());
    }
    // The same rule again on real widgets, just below the limit, at it and well above it, where
    // three tiles fit on a line instead of two.
    for (const auto& c : std::vector<Case>{{599, (599 - 12) / 2}, {600, 220}, {900, 220}}) {
        SCOPED_TRACE(c.available);
        TodayTiles tiles([](TodayTileTap) {});
        tiles.setStats(stats(1, 2, 3, 4, 5, 6, 7));
        // The size is set before the widget is shown, and the events pumped afterwards let the
        // layout settle before any geometry is read.
        tiles.resize(c.available, 600);
        tiles.show();
        pumpEvents(10);
        // An assertion that ends the test, because the positions below index into this list.
        ASSERT_EQ(tiles.tiles().size(), 5u);
        for (auto* tile : tiles.tiles()) {
            EXPECT_EQ(tile->width(), c.width) << tile->objectName().toStdString();
            EXPECT_EQ(tile->height(), kTodayTileHeight) << tile->objectName().toStdString();
        }
        // 12 pixels apart in both directions.
        const QRect first = tiles.tiles()[0]->geometry();
        const QRect second = tiles.tiles()[1]->geometry();
        // QRect::right() is the last pixel inside the rectangle, left + width - 1, so 1 is added
        // before the gap. The same holds for bottom() further down.
        EXPECT_EQ(second.left(), first.right() + 1 + kTodayTileGap);
        EXPECT_EQ(second.top(), first.top());
        // A line of n tiles has n - 1 gaps, so one gap is added to the available width before
        // dividing by tile plus gap. 599 gives 611 / 305 = 2, 600 gives 612 / 232 = 2 and 900
        // gives 912 / 232 = 3. That count is also the index of the first tile on the second line,
        // which exists because there are five tiles.
        const int perLine = (c.available + kTodayTileGap) / (c.width + kTodayTileGap);
        const QRect nextLine = tiles.tiles()[static_cast<std::size_t>(perLine)]->geometry();
        EXPECT_EQ(nextLine.top(), first.bottom() + 1 + kTodayTileGap);
        EXPECT_EQ(nextLine.left(), first.left());
    }
}

TEST(TodayTileTexts, EachFigureInItsTile)
{
    KeepCurrencyAndCountry keep;
    struct Case {
        const char* name;
        TodayStats stats;
        std::vector<std::string> values;
        std::string moneyDetail;
        bool overdueAlert;
    };
    // Money taken is the sum of the three payment methods, not the sales: 20000 + 15000 + 10000
    // gives 45000 beside sales of 48000. A POS refund alone makes the sum negative, and the minus
    // shows in both the value and the detail lines.
    const std::vector<Case> cases{
        {"a quiet day",
         stats(0, 0, 0, 0, 0, 0, 0),
         {"0", money(0), money(0), "0", "0"},
         "Cash " + money(0) + "\nPOS " + money(0) + "\nTransfer " + money(0),
         false},
        {"a refund of 500 and nothing else",
         stats(0, 0, 0, -500, 0, 0, 0),
         {"0", money(0), money(-500), "0", "0"},
         "Cash " + money(0) + "\nPOS " + money(-500) + "\nTransfer " + money(0),
         false},
        {"a busy day with one late order",
         stats(12, 48000, 20000, 15000, 10000, 4, 1),
         {"12", money(48000), money(45000), "4", "1"},
         "Cash " + money(20000) + "\nPOS " + money(15000) + "\nTransfer " + money(10000),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tiles = todayTiles(c.stats);
        ASSERT_EQ(tiles.size(), 5u);
        std::vector<std::string> labels, values;
        for (const auto& t : tiles) {
            labels.push_back(t.label);
            values.push_back(t.value);
        }
        // The order is part of the check, since the lines below reach the tiles by position.
        EXPECT_EQ(labels, (std::vector<std::string>{"Orders received", "Sales", "Money taken", "Ready for pickup",
                                                    "Overdue"}));
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(tiles[2].detail, std::optional<std::string>(c.moneyDetail));
        EXPECT_EQ(tiles[4].alert, c.overdueAlert);
        // Waiting orders are no alarm: the busy day has 4 ready for pickup and its alert still
        // belongs to the overdue tile.
        EXPECT_FALSE(tiles[3].alert);
        EXPECT_EQ(tiles[3].tap, TodayTileTap::readyOrders);
        EXPECT_EQ(tiles[4].tap, TodayTileTap::overdueOrders);
        // The first three tiles are plain figures with nothing to open.
        for (std::size_t i : {0u, 1u, 2u})
            EXPECT_EQ(tiles[i].tap, TodayTileTap::none) << i;
    }
}

// ---- The tips ----

TEST(DashboardTips, TheStoredIndexGivesTheNextTip)
{
    // With 41 tips the last index is 40. The wrap-around numbers below depend on this count, so
    // adding or removing a tip means changing them too.
    ASSERT_EQ(dashboardTips().size(), 41u);
    struct Case {
        std::optional<std::string> stored;
        int first;
    };
    // What is stored is the tip shown last, and the result is the one after it, counted round 41:
    // "40" gives 41 % 41 = 0, "41" gives 42 % 41 = 1 and "81" gives 82 % 41 = 0. Missing, empty or
    // partly numeric text and a number too big for an integer start again at 0.
    const std::vector<Case> cases{
        {std::nullopt, 0}, {"0", 1},  {"5", 6},  {"39", 40}, {"40", 0},   {"abc", 0}, {"", 0},
        {"7x", 0},         {"-1", 0}, {"41", 1}, {"81", 0},  {"99999999999999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstTipIndex(c.stored), c.first) << c.stored.value_or("(missing)");
    EXPECT_EQ(nextTipIndex(0), 1);
    EXPECT_EQ(nextTipIndex(39), 40);
    EXPECT_EQ(nextTipIndex(40), 0);
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // the tip begins with these words.
    EXPECT_EQ(std::string(dashboardTips()[0]).rfind("Back up every day.", 0), 0u);
    EXPECT_EQ(std::string(dashboardTips()[40]).rfind("Have an idea that would make Vostrapine better", 0), 0u);
}

// ---- The cards' conditions ----

TEST(BackupReminderCondition, OnlyTheOwnerIsWarnedAndOnlyWhenBackupsAreMissingOrOld)
{
    // A fixed zone and a fixed moment keep the ages below the same on every machine and day.
    const QTimeZone zone("Africa/Lagos");
    const std::int64_t now = QDateTime(QDate(2025, 12, 6), QTime(15, 0), zone).toMSecsSinceEpoch();
    const std::int64_t hour = 3'600'000;
    // Writes the time with the same function the page test uses for a stored backup. Negative
    // hours give a moment in the future.
    const auto ago = [&](std::int64_t hours) { return backupTimeText(now - hours * hour, zone); };
    const BackupReminder notSetUp{
        "Backups are not set up. Choose your Google Drive or Dropbox folder so your records are safe.", "Set up"};
    const auto old = [](const std::string& since) {
        return BackupReminder{"No backup for " + since + ". Is your backup folder or USB connected?", "Back up"};
    };
    struct Case {
        const char* name;
        std::optional<db::SettingsMap> settings;
        std::optional<db::User> user;
        std::optional<BackupReminder> expected;
    };
    const db::SettingsMap folder{{"backup_folder", "/media/usb"}};
    // Works on a copy of the folder settings, so a case with a last backup doesn't change the ones
    // without.
    const auto withLast = [&](const std::string& last) {
        auto m = folder;
        m["last_backup_at"] = last;
        return m;
    };
    // The warning starts at exactly 72 hours; 71 is still silent. Ages are told in whole days, so
    // 7 * 24 + 5 = 173 hours reads as 7 days. A date that can't be read counts like a missing one
    // and gives "a while", and a time in the future gives no warning.
    const std::vector<Case> cases{
        {"no folder", db::SettingsMap{}, person("owner"), notSetUp},
        {"an empty folder", db::SettingsMap{{"backup_folder", ""}}, person("owner"), notSetUp},
        {"never backed up", folder, person("owner"), old("a while")},
        {"an unreadable last backup", withLast("last Tuesday"), person("owner"), old("a while")},
        {"23 hours ago", withLast(ago(23)), person("owner"), std::nullopt},
        {"71 hours ago", withLast(ago(71)), person("owner"), std::nullopt},
        {"72 hours ago", withLast(ago(72)), person("owner"), old("3 days")},
        {"a week ago", withLast(ago(7 * 24 + 5)), person("owner"), old("7 days")},
        {"in the future", withLast(ago(-30)), person("owner"), std::nullopt},
        {"a manager", db::SettingsMap{}, person("manager"), std::nullopt},
        {"a cashier", db::SettingsMap{}, person("cashier"), std::nullopt},
        {"nobody signed in", db::SettingsMap{}, std::nullopt, std::nullopt},
        {"the settings still loading", std::nullopt, person("owner"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer means the settings have not loaded, which must stay apart from an empty
        // map: that one is loaded and has no folder, so the owner is warned.
        const auto got = backupReminder(c.settings ? &*c.settings : nullptr, c.user, now, zone);
        EXPECT_EQ(got.has_value(), c.expected.has_value());
        // A mismatch in presence has already failed above; the texts are compared when both sides
        // have one.
        if (got && c.expected) {
            EXPECT_EQ(got->text, c.expected->text);
            EXPECT_EQ(got->button, c.expected->button);
        }
    }
}

TEST(FreeSetupCondition, ManagersAndOwnersUntilTheyCloseIt)
{
    struct Case {
        const char* name;
        std::optional<db::SettingsMap> settings;
        std::optional<db::User> user;
        bool shown;
    };
    // A missing key means the card is open, and it takes the exact text "true" to close it, so
    // "TRUE" leaves it showing. Unloaded settings hide the card, which keeps it from flashing up
    // for someone who had closed it.
    const std::vector<Case> cases{
        {"owner", db::SettingsMap{}, person("owner"), true},
        {"manager", db::SettingsMap{}, person("manager"), true},
        {"cashier", db::SettingsMap{}, person("cashier"), false},
        {"nobody", db::SettingsMap{}, std::nullopt, false},
        {"closed", db::SettingsMap{{"setup_help_closed", "true"}}, person("owner"), false},
        {"not exactly closed", db::SettingsMap{{"setup_help_closed", "TRUE"}}, person("owner"), true},
        {"settings loading", std::nullopt, person("owner"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(showsFreeSetup(c.settings ? &*c.settings : nullptr, c.user), c.shown) << c.name;
}

TEST(TipCondition, HiddenOnlyByFalseClosingOrNoTipYet)
{
    struct Case {
        const char* name;
        TipCardState state;
        std::optional<std::string> showTips;
        bool shown;
    };
    // The state holds the tip index and then whether the card was closed. A missing setting counts
    // as tips on, and "False" does not equal "false", so it hides nothing.
    const std::vector<Case> cases{
        {"a tip", {3, false}, std::nullopt, true},
        {"tips on", {3, false}, "true", true},
        {"tips off", {3, false}, "false", false},
        {"not exactly off", {3, false}, "False", true},
        {"closed", {3, true}, std::nullopt, false},
        {"no tip read yet", {std::nullopt, false}, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(showsTip(c.state, c.showTips), c.shown) << c.name;
}

// ---- The page ----

class HomeDashboardTest : public testing::Test, public AppFixture {
public:
    // Both users are real rows, as signing in needs them. The owner's name is long on purpose: the
    // ellipsis test needs one that does not fit beside the title.
    HomeDashboardTest()
    {
        fakes.install(container);
        owner = addUser("Adaeze Okonkwo-Bamidele of the Long Name Laundry", "owner", "1234");
        cashier = addUser("Chi", "cashier", "1234");
    }
    // The window goes first, while everything the page refers to is still alive. Left to the
    // members' own order, selectedTabs would be destroyed before it, although the page holds a
    // callback that writes there.
    ~HomeDashboardTest() override { window.reset(); }

    // Builds a new window and page for a fresh sign-in. A second call destroys the earlier window,
    // so pointers from find() and the page returned before must not be used after it.
    HomeDashboard* open(const db::User& user, int width = 900)
    {
        signIn(user);
        window = std::make_unique<QWidget>();
        nav = showPageStack(*window, width, 800);
        auto context = screenContext(container, user, screens);
        // No tab bar surrounds the page in these tests, so the request to change tabs is written
        // down instead of carried out.
        context.selectTab = [this](const std::string& id) { selectedTabs.push_back(id); };
        auto* page = new HomeDashboard(context);
        nav->replaceRoot(page);
        // Gives the first queries time to answer but does not promise it, which is why tests still
        // wait for the value they need.
        pumpEvents(30);
        return page;
    }
    // Returns once the row is written, not once the page has seen it. The 0 is there because
    // query() hands back a value.
    void setting(const std::string& key, const std::string& value)
    {
        query<int>([=](sql::Connection& c) {
            db::writeSetting(c, key, value);
            return 0;
        });
    }
    // Reads the row itself rather than what the page holds, so it shows what was really stored; no
    // row gives an empty optional.
    std::optional<std::string> setting(const std::string& key)
    {
        return query<std::optional<std::string>>([=](sql::Connection& c) { return db::readSetting(c, key); });
    }
    template <class W = QWidget>
    W* find(const char* name)
    {
        return window->findChild<W*>(name);
    }
    // A widget that is missing and one that is hidden both count as not shown. isVisibleTo asks
    // whether the widget would appear together with the window.
    bool shown(const char* name) { return find(name) && find(name)->isVisibleTo(window.get()); }

    KeepCurrencyAndCountry keep;
    FakePlatform fakes;
    shell::ui::ScreenRegistry screens;
    // The recorders take the registry in their constructors, so they have to be declared after it.
    RecordedRoute<counter::ui::NewOrder> newOrders{screens};
    RecordedRoute<orders::ui::OrdersList> ordersLists{screens};
    db::User owner, cashier;
    std::unique_ptr<QWidget> window;
    kit::Navigator* nav = nullptr;
    std::vector<std::string> selectedTabs;
};

TEST_F(HomeDashboardTest, TopBarActionsAndTilesOpenWhatTheySay)
{
    {
        // Before the first row (no event has run yet) the circle stands in the tiles' place.
        HomeDashboard fresh(screenContext(container, cashier, screens));
        EXPECT_TRUE(fresh.tiles()->tiles().empty());
        EXPECT_FALSE(fresh.tiles()->progress()->isHidden());
    }
    auto* page = open(cashier);
    ASSERT_TRUE(pumpUntil([&] { return page->tiles()->tiles().size() == 5u; }));
    EXPECT_FALSE(shown("todayProgress"));
    ASSERT_TRUE(pumpUntil([&] { return page->title()->text() == "My Laundry"; })) << page->title()->text().toStdString();
    EXPECT_EQ(page->userName()->text(), "Chi");

    // Tags and apostrophe must reach the title character for character.
    setting("shop_name", "<b>Bola's</b> Dry Cleaning");
    ASSERT_TRUE(pumpUntil([&] { return page->title()->text() == "<b>Bola's</b> Dry Cleaning"; }));
    // The raw DELETE names no table to those who watch the settings, so markChanged reports it.
    // With the row gone the title falls back to the app's own name, not to the "My Laundry" seen
    // at the start.
    query<int>([](sql::Connection& c) {
        c.execute("DELETE FROM settings WHERE key = 'shop_name'");
        c.markChanged("settings");
        return 0;
    });
    ASSERT_TRUE(pumpUntil([&] { return page->title()->text() == "Vostrapine"; }));

    find<QAbstractButton>("newOrderButton")->click();
    ASSERT_EQ(newOrders.opened.size(), 1u);
    EXPECT_FALSE(newOrders.opened[0].route.customer.has_value());
    EXPECT_EQ(find<QAbstractButton>("newOrderButton")->toolTip(), "New order (Ctrl+N)");

    find<QAbstractButton>("findCollectButton")->click();
    // This button changes tabs through the context and opens no route; the count of two order
    // lists further down confirms that it added none.
    EXPECT_EQ(selectedTabs, std::vector<std::string>{"orders"});

    // Being overdue is not a status of its own, so that tile opens the list of received orders.
    for (const auto& [tile, status] : std::vector<std::pair<const char*, const char*>>{
             {"readyTile", "ready"}, {"overdueTile", "received"}}) {
        SCOPED_TRACE(tile);
        auto* t = find<kit::FigureTile>(tile);
        ASSERT_NE(t, nullptr);
        t->setFocus();
        // Drives the tile from the keyboard. sendEvent delivers at once and does not take the
        // event over, so it can live on the stack.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(t, &enter);
        ASSERT_FALSE(ordersLists.opened.empty());
        EXPECT_EQ(ordersLists.opened.back().route.status, std::optional<std::string>(status));
        EXPECT_EQ(ordersLists.opened.back().route.search, "");
        EXPECT_FALSE(ordersLists.opened.back().route.customer.has_value());
    }
    EXPECT_EQ(ordersLists.opened.size(), 2u);
    EXPECT_EQ(find<kit::FigureTile>("salesTile")->focusPolicy(), Qt::NoFocus) << "a tile without a click";

    // The lock signs the cashier out and says so in the activity log.
    find<QToolButton>("lockSwitchUserButton")->click();
    EXPECT_EQ(find<QToolButton>("lockSwitchUserButton")->toolTip(), "Lock (switch user)");
    EXPECT_FALSE(container.read(shell::currentUserProvider)->state().has_value());
    // The user is gone as soon as the click returns, while the log row may come later and is
    // waited for.
    ASSERT_TRUE(pumpUntil([&] {
        return query<std::int64_t>([](sql::Connection& c) {
                   return c.query("SELECT COUNT(*) FROM activity_log WHERE action = 'sign_out' AND details LIKE "
                                  "'%locked the app%'")
                       .front()
                       .integer(0);
               }) == 1;
    }));
    ASSERT_TRUE(pumpUntil([&] { return !page->userName()->isVisibleTo(window.get()); }));
}

TEST_F(HomeDashboardTest, ALongNameEndsInAnEllipsis)
{
    setting("shop_name", "The Very Best Laundry and Dry Cleaning Services of the Whole Lagos Island Mainland");
    auto* page = open(owner, 620);
    ASSERT_TRUE(pumpUntil([&] { return page->title()->text().startsWith("The Very Best"); }));
    pumpEvents(20);
    // The title keeps the full name in text() and cuts just the lines it draws. The user name is
    // shortened in text() itself, so its full form is kept in the tooltip.
    EXPECT_EQ(page->title()->displayedLines().size(), 1);
    EXPECT_TRUE(page->title()->displayedLines().front().endsWith(QChar(0x2026)));
    EXPECT_TRUE(page->userName()->text().endsWith(QChar(0x2026))) << page->userName()->text().toStdString();
    EXPECT_EQ(page->userName()->toolTip().toStdString(), owner.name);
}

TEST_F(HomeDashboardTest, TheFiguresFollowTheOrdersAndTheTilesTheWidth)
{
    auto* page = open(owner, 900);
    ASSERT_TRUE(pumpUntil([&] { return page->tiles()->tiles().size() == 5u; }));
    EXPECT_EQ(page->tiles()->tiles()[0]->width(), 220);
    // Looks the tile up on every call, because new figures can replace the tile widgets and leave
    // an old pointer dangling.
    const auto orderTile = [&] { return find<kit::FigureTile>("ordersReceivedTile")->valueWidget()->text(); };
    EXPECT_EQ(orderTile(), "0");
    query<int>([this](sql::Connection& c) {
        db::CustomersCompanion cu;
        cu.name = std::string("Ada");
        cu.phone = std::string("2348012345678");
        const auto id = c.insertReturning(cu).id;
        // The due time lies one second before the fixture's clock, so the order is overdue at
        // once; receivedAt is now, so it also counts among today's orders. One row thus moves two
        // tiles.
        auto o = db::OrdersCompanion::insert("1", id, sql::DateTime::fromMs(clock.nowMs() - 1000), 2500, 2500);
        o.receivedAt = sql::DateTime::fromMs(clock.nowMs());
        c.insert(o);
        return 0;
    });
    ASSERT_TRUE(pumpUntil([&] { return orderTile() == "1"; }));
    // Needs no wait of its own: the figures arrive together, so once the orders tile shows 1 this
    // one is up to date.
    const auto* overdue = find<kit::FigureTile>("overdueTile");
    EXPECT_EQ(overdue->valueWidget()->text(), "1");

    window->resize(520, 800);
    pumpEvents(30);
    // Measured rather than taken as 520, since the page may keep some of the window's width for
    // its margins.
    const int available = page->tiles()->width();
    EXPECT_LT(available, 600);
    EXPECT_EQ(page->tiles()->tiles()[0]->width(), (available - 12) / 2);
}

TEST_F(HomeDashboardTest, TheBackupCardOpensBackupAndRestore)
{
    auto* page = open(owner);
    ASSERT_TRUE(pumpUntil([&] { return shown("backupReminderCard"); }));
    EXPECT_EQ(find<QLabel>("backupReminderText")->text().toStdString(),
              "Backups are not set up. Choose your Google Drive or Dropbox folder so your records are safe.");
    EXPECT_EQ(find<QPushButton>("backupReminderButton")->text(), "Set up");
    // With a folder but no backup yet, the same card changes its text and its button from setting
    // up to backing up.
    setting(kBackupFolderSetting, tmp.path());
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("backupReminderButton")->text() == "Back up"; }));
    EXPECT_EQ(find<QLabel>("backupReminderText")->text().toStdString(),
              "No backup for a while. Is your backup folder or USB connected?");
    find<QPushButton>("backupReminderButton")->click();
    EXPECT_NE(qobject_cast<BackupScreen*>(nav->current()), nullptr);
    nav->pop();
    pumpEvents(20);
    // One hour is well under the 72 hour limit, so the card disappears while the page stays open.
    setting(kLastBackupAtSetting, backupTimeText(clock.nowMs() - 3'600'000, QTimeZone::systemTimeZone()));
    ASSERT_TRUE(pumpUntil([&] { return !shown("backupReminderCard"); }));
    EXPECT_EQ(nav->current(), page);

    open(cashier);
    // Absence can't be waited for, so events run for a while to give a card the chance to appear
    // wrongly.
    pumpEvents(50);
    EXPECT_FALSE(shown("backupReminderCard"));
    EXPECT_FALSE(shown("freeSetupCard"));
}

TEST_F(HomeDashboardTest, TheSetupCardClosesForThisDeviceAndChatsOnlyWhenOffered)
{
    open(owner);
    ASSERT_TRUE(pumpUntil([&] { return shown("freeSetupCard"); }));
    EXPECT_FALSE(shown("setupChatButton")) << "nobody offers the chat yet";

    int chats = 0;
    // The route is added after the first page was built, so a second page is opened to see the
    // button.
    screens.addRoute<SetupHelpChat>([&](const shell::ui::ScreenContext&, const SetupHelpChat&) { ++chats; });
    open(owner);
    ASSERT_TRUE(pumpUntil([&] { return shown("freeSetupCard"); }));
    ASSERT_TRUE(shown("setupChatButton"));
    EXPECT_EQ(find<QPushButton>("setupChatButton")->text(), "Message us on WhatsApp");
    find<QPushButton>("setupChatButton")->click();
    EXPECT_EQ(chats, 1);

    find<QToolButton>("closeSetupCardButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !shown("freeSetupCard"); }));
    EXPECT_EQ(setting("setup_help_closed"), std::optional<std::string>("true"));
    // This is a new sign-in, and the card still stays away because closing it was written to the
    // settings. Closing a tip, by contrast, lasts for one sign-in.
    open(owner);
    pumpEvents(50);
    EXPECT_FALSE(shown("freeSetupCard")) << "closed stays closed on this device";
}

TEST_F(HomeDashboardTest, EachNewCardShowsTheNextTipAndStoresIt)
{
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        int shown;
    };
    const std::vector<Case> cases{
        {"nothing stored", std::nullopt, 0},
        {"the last tip", "40", 0},
        {"not a number", "seven", 0},
        {"tip 1 after 0", "0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the old index and writes the new one in one go, so the first case really starts
        // without a row instead of with the index the previous round left.
        query<int>([&](sql::Connection& conn) {
            conn.execute("DELETE FROM settings WHERE key = 'tip_index'");
            if (c.stored)
                db::writeSetting(conn, "tip_index", *c.stored);
            return 0;
        });
        open(cashier);
        ASSERT_TRUE(pumpUntil([&] { return shown("tipCard"); }));
        // The card passes the tip through the desktop wording, so the expected text takes the same
        // path.
        EXPECT_EQ(find<QLabel>("tipText")->text().toStdString(), shell::desktopWording(dashboardTips()[c.shown]));
        EXPECT_EQ(setting("tip_index"), std::optional<std::string>(std::to_string(c.shown)));
    }

    // "Next tip" moves on and stores; after the last comes the first; Close stores nothing.
    query<int>([](sql::Connection& conn) {
        db::writeSetting(conn, "tip_index", "38");
        return 0;
    });
    auto* page = open(cashier);
    ASSERT_TRUE(pumpUntil([&] { return shown("tipCard"); }));
    auto* card = page->findChild<TipCard*>();
    EXPECT_EQ(card->state().index, std::optional<int>(39));
    find<QPushButton>("nextTipButton")->click();
    EXPECT_EQ(card->state().index, std::optional<int>(40));
    find<QPushButton>("nextTipButton")->click();
    EXPECT_EQ(card->state().index, std::optional<int>(0));
    // The clicks change the card at once; the write follows later, so the stored index is waited
    // for. It ends at 0, after 39 and 40.
    ASSERT_TRUE(pumpUntil([&] { return setting("tip_index") == std::optional<std::string>("0"); }));
    EXPECT_EQ(find<QLabel>("tipText")->text().toStdString(), shell::desktopWording(dashboardTips()[0]));
    // The shell builds its pages again within one sign-in: the card made then keeps the tip.
    {
        // Built without a new sign-in, so it shares the state of the first card: the index stays 0
        // instead of moving to 1.
        HomeDashboard again(screenContext(container, cashier, screens));
        pumpEvents(50);
        EXPECT_EQ(again.findChild<TipCard*>()->state().index, std::optional<int>(0));
        EXPECT_EQ(setting("tip_index"), std::optional<std::string>("0"));
    }
    find<QToolButton>("closeTipButton")->click();
    EXPECT_FALSE(shown("tipCard"));
    pumpEvents(50);
    EXPECT_EQ(setting("tip_index"), std::optional<std::string>("0"));
    {
        HomeDashboard again(screenContext(container, cashier, screens));
        EXPECT_TRUE(again.findChild<TipCard*>()->state().closed) << "closed until the next sign-in";
    }

    // The shop turned tips off: no card, but each new dashboard still moves the index on.
    setting("show_tips", "false");
    open(cashier);
    // Waiting for the index proves that the new dashboard did its work, so the missing card below
    // isn't just a slow one.
    ASSERT_TRUE(pumpUntil([&] { return setting("tip_index") == std::optional<std::string>("1"); }));
    pumpEvents(30);
    EXPECT_FALSE(shown("tipCard"));
    // Tip 1 through the desktop's wording.
    EXPECT_EQ(shell::desktopWording(dashboardTips()[1]),
              "Stepping away from the counter? Click the lock so nobody else can use your account.");
}

TEST_F(HomeDashboardTest, LooksRightInLightAndDark)
{
    setting(kBackupFolderSetting, tmp.path());
    inBothThemes([&](bool dark) {
        // One width on each side of the 600 pixel limit, so the pictures cover both tile layouts.
        // Nothing compares the images here; the test itself checks that the tiles and the tip have
        // loaded.
        for (int width : {900, 560}) {
            auto* page = open(owner, width);
            ASSERT_TRUE(pumpUntil([&] { return page->tiles()->tiles().size() == 5u && shown("tipCard"); }));
            pumpEvents(30);
            saveShot(window.get(), std::string("home-dashboard-") + (dark ? "dark-" : "light-") + std::to_string(width));
        }
    });
}

} // namespace
} // namespace vp::backoffice::ui
