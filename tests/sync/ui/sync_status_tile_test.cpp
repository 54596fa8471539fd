// The sync status line: its words for each state, its icon, a click that syncs and reports, and
// its places on the home dashboard and in the orders list's app bar.

#include "sync/idle_sync_timer.h"
#include "sync/ui/sync_status_tile.h"
#include "sync/ui/sync_status_screens.h"

#include "backoffice/ui/home_dashboard.h"
#include "backoffice/ui/routes.h"
#include "database/settings_store.h"
#include "kit/icon.h"
#include "orders/ui/orders_list_screen.h"
#include "orders/ui/routes.h"
#include "platform/record_envelope.h"
#include "shell/formatters.h"
#include "shell/ui/app_main.h"
#include "shell/ui/screen_registry.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_platform.h"
#include "support/page_stack.h"
#include "support/screen_routes.h"
#include "sync/stub_server.h"
#include "sync/sync_device.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

namespace vp::sync::ui {
namespace {

using namespace vp::test;

// Every time in the wording table is an offset from this fixed instant, in epoch milliseconds, so
// that the expected "time ago" phrases don't depend on when the test runs.
constexpr std::int64_t kNow = 1'765'000'000'000;

QDateTime localAt(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone()); }

// Walks a table of statuses through the three pure functions behind the tile, with no widget,
// container or server involved.
TEST(SyncTileText, SaysHowSyncStandsInTheDesktopWording)
{
    const ManualClock clock(kNow);
    // The expected phrase comes from the shared formatter with the same clock, 5 * 60'000 =
    // 300'000 ms back. The table therefore checks where the tile puts the phrase, not how the
    // phrase itself is worded.
    const std::string fiveMinutes = shell::formatTimeAgo(sql::DateTime::fromMs(kNow - 5 * 60'000), clock);
    struct Case {
        const char* name;
        SyncStatus status;
        std::string text;
        std::string icon;
        std::string result;
    };
    // A status message, when present, becomes the result in whatever phase, as the removal row
    // shows for off. Without one the result depends on the phase: "Sync failed" for error,
    // "Synced" for the other phases listed here. A missing last success reads "not yet".
    const Case cases[] = {
        {"off", SyncStatus{}, "", "", "Synced"},
        {"off after removal", SyncStatus{SyncPhase::off, std::nullopt, std::string(kRemovedMessage)}, "", "",
         kRemovedMessage},
        {"syncing", SyncStatus{SyncPhase::syncing, localAt(kNow), std::nullopt}, "Syncing…", "", "Synced"},
        {"idle, never synced", SyncStatus{SyncPhase::idle, std::nullopt, std::nullopt},
         "Synced not yet. Click to sync now.", "cloud_done", "Synced"},
        {"idle", SyncStatus{SyncPhase::idle, localAt(kNow - 5 * 60'000), std::nullopt},
         "Synced " + fiveMinutes + ". Click to sync now.", "cloud_done", "Synced"},
        {"no internet", SyncStatus{SyncPhase::error, localAt(kNow - 5 * 60'000), std::string(kNoInternetMessage)},
         std::string(kNoInternetMessage) + " (last synced " + fiveMinutes + "). Click to try again.", "cloud_off",
         kNoInternetMessage},
        {"error without a message", SyncStatus{SyncPhase::error, std::nullopt, std::nullopt},
         "Sync failed (last synced not yet). Click to try again.", "cloud_off", "Sync failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(syncTileText(c.status, clock), c.text);
        EXPECT_EQ(syncTileIcon(c.status.phase), c.icon);
        EXPECT_EQ(syncTileResult(c.status), c.result);
        // An empty name means the phase has no icon, so there is nothing to look up. Any other
        // name must also resolve to a glyph, because a string match alone would accept a name the
        // icon set lacks.
        if (!c.icon.empty()) {
            EXPECT_TRUE(kit::iconCodepoint(c.icon).has_value()) << c.icon;
        }
    }
}

// A signed-in program whose device syncs with a stub server.
class TileFixture : public ::testing::Test {
protected:
    // The stub's handler runs for each request and reads offline_ at that moment, so a test can
    // cut the network halfway through. Only pull fails then; counts still answers.
    TileFixture()
        : stub_([this](const StubRequest& r) {
              // Keeps the last path segment, so "/x/pull" gives "pull". With no slash, rfind
              // returns npos, and adding 1 wraps to 0, which keeps the whole path.
              const auto op = r.path.substr(r.path.rfind('/') + 1);
              if (offline_ && op == "pull")
                  return StubReply{0, "", "", true};
              if (op == "pull")
                  return StubReply{200, test::pullReply({}).dump()};
              if (op == "counts")
                  return StubReply{200, R"({"counts":{}})"};
              return StubReply{};
          })
    {
        fakes_.install(app_.container);
        app_.container.overrideWith(syncControllerSetupProvider, [this](state::Ref<SyncControllerSetup>&) {
            SyncControllerSetup s;
            s.database = app_.container.read(db::databaseProvider);
            s.clock = app_.container.read(clockProvider);
            s.makeTimer = [] { return std::make_unique<test::IdleSyncTimer>(); };
            // Both addresses lead to the stub, so whichever one the controller picks, the requests
            // stay inside the test.
            s.baseUrl = stub_.baseUrl();
            s.olderUrl = stub_.baseUrl();
            s.deviceId = [] { return std::string("dev-a"); };
            // These limits are shorter than the 5000 that the waits below allow, so a stalled
            // request can end as a failed sync before the test stops waiting.
            s.timeouts = SyncTimeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)};
            return s;
        });
    }

    // Stores the settings that take sync out of the off phase; a test that skips this call sees
    // the tile stay hidden. The device matches the one the setup hands out, and the server is the
    // stub's own address.
    void giveCredentials()
    {
        app_.query<int>([this](sql::Connection& c) {
            db::writeSettings(c, {{"sync_shop", "shop-1"},
                                  {"sync_secret", "secret-1"},
                                  {"sync_key", crypto::encodeBase64UrlNoPad(test::kShopKey)},
                                  {"sync_device", "dev-a"},
                                  {"sync_server", stub_.baseUrl().toStdString()}});
            return 0;
        });
    }

    SyncController& controller() { return *app_.container.read(syncControllerProvider); }

    // Waits for the controller to come to rest. Being idle is not enough for the first wait, since
    // a controller that is still off isn't busy either. Both waits drop their result, so a timeout
    // passes silently here and callers must assert the phase they need. The last pump lets the
    // widgets catch up.
    void settle()
    {
        pumpUntil([&] { return !controller().busy() && controller().status().phase != SyncPhase::off; }, 5000);
        pumpUntil([&] { return !controller().busy(); }, 5000);
        pumpEvents(30);
    }

    AppFixture app_;
    FakePlatform fakes_;
    StubServer stub_;
    bool offline_ = false;
};

TEST_F(TileFixture, ShowsNothingWhileSyncIsOff)
{
    QWidget window;
    auto* tile = new SyncStatusTile(app_.container, false, &window);
    window.show();
    // Leaves time for an unwanted sync to reach the stub, which makes the empty request list below
    // meaningful.
    pumpEvents(100);
    EXPECT_EQ(controller().status().phase, SyncPhase::off);
    EXPECT_TRUE(tile->isHidden());
    EXPECT_TRUE(stub_.requests().empty());
}

TEST_F(TileFixture, AClickSyncsAndReportsTheOutcomeInBothThemes)
{
    giveCredentials();
    // The body runs once per theme on the same fixture, so each pass has to leave the controller
    // synced and the stub online for the next.
    inBothThemes([&](bool dark) {
        QWidget window;
        std::vector<std::string> messages;
        auto* nav = showPageStack(window, 560, 120);
        keepSnackBarMessages(window, messages);
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        auto* tile = new SyncStatusTile(app_.container, false, page);
        auto* compact = new SyncStatusTile(app_.container, true, page);
        row->addWidget(tile);
        row->addStretch(1);
        row->addWidget(compact);
        nav->push(page);
        // No sync has been asked for at this point: the controller leaves the off phase by itself,
        // from the stored credentials.
        settle();
        ASSERT_EQ(controller().status().phase, SyncPhase::idle);
        EXPECT_FALSE(tile->isHidden());
        EXPECT_EQ(tile->iconName(), "cloud_done");
        // A rfind from position 0 that returns 0 means "starts with". The words after the prefix
        // depend on the last success, so they are left unchecked.
        EXPECT_EQ(tile->text().toStdString().rfind("Synced ", 0), 0u) << tile->text().toStdString();
        EXPECT_NE(tile->text().indexOf("Click to sync now."), -1);
        auto* button = tile->findChild<QToolButton*>("syncStatusButton");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), tile->text());
        // The compact form keeps the words in its tooltip.
        auto* compactButton = compact->findChild<QToolButton*>("syncStatusButton");
        EXPECT_TRUE(compactButton->text().isEmpty());
        EXPECT_EQ(compactButton->toolTip(), tile->text());
        saveShot(&window, std::string("sync_tile_synced_") + (dark ? "dark" : "light"));

        // While it runs: the bar and "Syncing…".
        auto run = controller().syncNow();
        pumpEvents(5);
        // The stub may answer within the short pump, and the run is then already over. The checks
        // apply only if the syncing phase is still there to be seen.
        if (controller().status().phase == SyncPhase::syncing) {
            EXPECT_EQ(tile->text(), QString::fromUtf8("Syncing…"));
            EXPECT_FALSE(tile->findChild<QProgressBar*>("syncProgress")->isHidden());
        }
        await(run);
        settle();

        // Emptied before each click, so that the last message can only have come after that click.
        messages.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }, 5000));
        EXPECT_EQ(messages.back(), "Synced");

        // No network: the message, the last success in brackets, and a click to try again.
        const auto lastOk = controller().status().lastOk;
        offline_ = true;
        messages.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }, 5000));
        EXPECT_EQ(messages.back(), kNoInternetMessage);
        EXPECT_EQ(controller().status().phase, SyncPhase::error);
        EXPECT_EQ(controller().status().lastOk, lastOk);
        EXPECT_EQ(tile->iconName(), "cloud_off");
        EXPECT_EQ(tile->text().toStdString().rfind(std::string(kNoInternetMessage) + " (last synced ", 0), 0u)
            << tile->text().toStdString();
        EXPECT_NE(tile->text().indexOf("). Click to try again."), -1);
        // The snack bar goes before the picture, so the line itself shows.
        pumpEvents(600);
        saveShot(&window, std::string("sync_tile_error_") + (dark ? "dark" : "light"));
        // Brings the controller back from error to idle, which the next theme's pass asserts at
        // its start.
        offline_ = false;
        await(controller().syncNow());
        settle();
    });
}

db::User owner()
{
    db::User u;
    u.id = "u-owner";
    u.name = "Sam";
    u.role = "owner";
    u.active = true;
    return u;
}

TEST_F(TileFixture, SitsOnTheDashboardAndInTheOrdersListAppBar)
{
    shell::ui::ScreenRegistry screens;
    registerSyncStatusScreens(screens);
    // Registration adds exactly one entry to each of the three slots; a second one would put two
    // tiles in a bar or run the start step twice.
    EXPECT_EQ(screens.contributions<backoffice::ui::DashboardTopBar>().size(), 1u);
    EXPECT_EQ(screens.contributions<orders::ui::OrdersListAppBar>().size(), 1u);
    EXPECT_EQ(screens.contributions<shell::ProgramStartSlot>().size(), 1u);
    const auto context = screenContext(app_.container, owner(), screens);

    giveCredentials();
    backoffice::ui::HomeDashboard dashboard(context);
    auto* onDashboard = dashboard.findChild<SyncStatusTile*>();
    ASSERT_NE(onDashboard, nullptr);
    EXPECT_FALSE(onDashboard->compact());
    settle();
    for (int width : {1000, 640}) {
        dashboard.resize(width, 360);
        dashboard.show();
        pumpEvents(50);
        // The line stands in the top bar, beside the shop's name, and fits the page.
        EXPECT_TRUE(onDashboard->isVisible());
        // Maps the tile's right edge into the dashboard's coordinates. A tile 300 wide at x = 320
        // ends at 620, which fits a width of 640.
        EXPECT_LE(onDashboard->mapTo(&dashboard, QPoint(onDashboard->width(), 0)).x(), width);
        saveShot(&dashboard, "sync_tile_dashboard_" + std::to_string(width));
    }

    // The tile must be there whether the list was pushed or not, and the widget tree can be
    // searched without showing the screen.
    for (bool pushed : {false, true}) {
        orders::ui::OrdersListScreen list(context, orders::ui::OrdersListStart{.pushed = pushed});
        auto* inAppBar = list.findChild<SyncStatusTile*>();
        ASSERT_NE(inAppBar, nullptr) << pushed;
        EXPECT_TRUE(inAppBar->compact());
    }
    // One controller for all of them.
    EXPECT_EQ(app_.container.read(syncControllerProvider).use_count() > 1, true);
}

TEST_F(TileFixture, TheProgramsStartMakesTheControllerThatSyncs)
{
    giveCredentials();
    shell::ui::ScreenRegistry screens;
    registerSyncStatusScreens(screens);
    // The program's start overrides the setup: a test's container has its own already, so this
    // one shows that the start reads the controller, which then resumes by itself.
    state::Container fresh;
    FakePlatform freshFakes;
    freshFakes.install(fresh);
    // The fixture owns the paths and the clock, and this container only borrows them. The empty
    // deleters keep the shared pointers from destroying objects they don't own.
    fresh.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&app_.tmp.paths(), [](const Paths*) {}));
    fresh.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(&app_.clock, [](const Clock*) {}));
    // Both containers use the same paths, so the fixture's one is disposed before the start
    // functions work on the new one.
    app_.container.dispose();
    for (const auto& start : screens.contributions<shell::ProgramStartSlot>())
        start(fresh);
    // Has to come before the read below, which would create the controller itself and hide a start
    // function that never did.
    ASSERT_TRUE(fresh.exists(&syncControllerProvider));
    const auto& made = fresh.read(syncControllerProvider);
    // The fixture's own setup assigns neither of these two, so they point to the setup that the
    // start put in place. The callback is only checked for being set, not called.
    EXPECT_TRUE(made->setup().autoCreateShop);
    EXPECT_TRUE(static_cast<bool>(made->setup().comeBack));
    // Locals are destroyed in reverse order, so the fakes would go before the container. Disposing
    // here ends its contents while the fakes still exist.
    fresh.dispose();
}

} // namespace
} // namespace vp::sync::ui
