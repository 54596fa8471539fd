// The sync controller: when runs start, what the status shows after each outcome, how the
// resume treats a moved server or a copied database, and the shop changes' frames. A stub server
// stands in for the service; the timers are fired by hand and the clock is the test's.

#include "shell/shop_setup.h"
#include "sync/sync_controller.h"

#include "backoffice/backups.h"
#include "database/settings_store.h"
#include "shell/formatters.h"
#include "sync/pairing_code.h"
#include "sync/pairing_invite.h"
#include "sync/sync_records.h"

#include "server_test_support.h"
#include "sync/stub_server.h"
#include "sync/sync_device.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::sync;
using test::StubReply;
using test::StubRequest;
using test::SyncDevice;

// The fixture's starting time in whole seconds, because the record helpers take seconds while the
// clock takes milliseconds. Harness sets its clock to the same moment, so rows stamped with kT
// date from the start of the test.
constexpr std::int64_t kT = test::DatabaseFixture::kDefaultNowMs / 1000;
// Handed to the controller as olderUrl. The resume case with an empty sync_server expects this
// address to turn up in sync_moved_from.
const QString kOlderUrl = QStringLiteral("https://older.example");

// Stands in for the event loop's timer: it only remembers the callback, and nothing runs until the
// test calls fire(). That makes the moment of every trigger the test's choice.
class FakeTimer final : public SyncTimer {
public:
    // Starting a timer that is already set replaces its time and callback, so a debounce set three
    // times still holds one callback.
    void start(int ms, bool repeating, std::function<void()> fire) override
    {
        ms_ = ms;
        repeating_ = repeating;
        fire_ = std::move(fire);
        pending_ = true;
        // Counts every start, including those that replace a pending one. Tests compare it before
        // and after to tell a timer that was set again from one that was left alone.
        ++starts;
    }
    void cancel() override
    {
        // The time and the start count stay as they were, so FakeTimers::setTo still finds a
        // cancelled timer. Ask isPending() or the controller whether it is set.
        pending_ = false;
        fire_ = nullptr;
    }
    bool isPending() const override { return pending_; }

    // What the real timer does when its time has come.
    void fire()
    {
        // A fatal assertion leaves only this method, so the test goes on after the failure is
        // recorded, but no empty callback is called.
        ASSERT_TRUE(pending_) << "fired a timer that is not set";
        // The callback runs from a copy because it may start or cancel this same timer, and both
        // assign fire_. A single-shot timer is also cleared before the call, so that a start made
        // inside the callback is still pending afterwards.
        auto f = fire_;
        if (!repeating_) {
            pending_ = false;
            fire_ = nullptr;
        }
        f();
    }
    int ms() const { return ms_; }
    int starts = 0;

private:
    int ms_ = 0;
    bool repeating_ = false;
    bool pending_ = false;
    std::function<void()> fire_;
};

// The controller's timers, found by the time they were last set to.
class FakeTimers {
public:
    // Captures this object, so it has to outlive whatever uses the factory. Harness and Member
    // hold it as a member declared before their controller.
    SyncTimerFactory factory()
    {
        return [this] {
            auto t = std::make_unique<FakeTimer>();
            // The caller owns the timer; the list keeps a bare pointer beside it. A lookup is
            // therefore valid only as long as the owner keeps its timers, which matters once a
            // test replaces its controller.
            all_.push_back(t.get());
            return t;
        };
    }
    // Returns the first timer, in order of creation, whose last start used this time, or nullptr.
    // Timers that were made but not started are passed over. The lookup works because the
    // periodic, debounce and retry triggers are each known by their own time.
    FakeTimer* setTo(int ms) const
    {
        for (auto* t : all_)
            if (t->starts > 0 && t->ms() == ms)
                return t;
        return nullptr;
    }
    FakeTimer& periodic() const { return *require(kPeriodicSyncMs); }
    FakeTimer& debounce() const { return *require(kChangeDebounceMs); }
    FakeTimer& retry() const { return *require(kAutoStartRetryMs); }

private:
    // Throws where setTo would return nullptr, so the three accessors can hand out references.
    // GoogleTest reports the exception as a failure that names the time looked for.
    FakeTimer* require(int ms) const
    {
        auto* t = setTo(ms);
        if (!t)
            throw std::runtime_error("no timer was set to " + std::to_string(ms) + " ms");
        return t;
    }
    std::vector<FakeTimer*> all_;
};

// Takes what follows the last slash, so a path such as "/x/y/pull" gives "pull". A path without a
// slash is returned whole.
std::string operationOf(const StubRequest& r)
{
    const auto slash = r.path.rfind('/');
    return slash == std::string::npos ? r.path : r.path.substr(slash + 1);
}

// A shop's server that syncs nothing: empty pushes and pulls, matching counts.
StubReply quietShop(const StubRequest& r)
{
    const std::string op = operationOf(r);
    if (op == "pull")
        return StubReply{200, test::pullReply({}).dump()};
    if (op == "counts")
        return StubReply{200, R"({"counts":{}})"};
    // Everything else, pushes and leaves included, gets the default reply. The controller takes it
    // as success: after a push answered this way the outbox is empty.
    return StubReply{};
}

// One device with its controller against a stub server.
class Harness {
public:
    using Handler = std::function<StubReply(const StubRequest&)>;

    // The stub is built before handler_ is, which is fine because its lambda looks handler_ up per
    // request, not now. The same lookup lets setHandler change the server in the middle of a test.
    // The id is copied into device first and moved into deviceId_ last, following the order in
    // which the members are declared.
    explicit Harness(Handler handler = quietShop, std::string deviceId = "dev-a")
        : device(deviceId), stub([this](const StubRequest& r) { return handler_(r); }), handler_(std::move(handler)),
          deviceId_(std::move(deviceId))
    {
        device.fx.clock.set(test::DatabaseFixture::kDefaultNowMs);
        // The credentials belong to the server the controller talks to.
        setSetting(kSyncServerKey, stub.baseUrl().toStdString());
    }

    SyncControllerSetup setup()
    {
        SyncControllerSetup s;
        // The fixture owns the database and the clock. The empty deleters let the controller hold
        // shared pointers to them without destroying them, so the controller has to go before the
        // fixture does.
        s.database = std::shared_ptr<db::AppDatabase>(&device.fx.db(), [](db::AppDatabase*) {});
        s.clock = std::shared_ptr<const Clock>(&device.fx.clock, [](const Clock*) {});
        s.makeTimer = timers.factory();
        s.baseUrl = stub.baseUrl();
        s.olderUrl = kOlderUrl;
        // Three seconds per limit let the case whose server gives no answer end inside the 15
        // seconds its test waits.
        s.timeouts = SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)};
        s.deviceId = [id = deviceId_] { return id; };
        s.temporaryFolder = device.fx.tmp.path();
        const std::string folder = device.fx.tmp.path();
        // The folder is captured by value because this function outlives setup(). A join's safety
        // copy thus lands in the fixture's own temporary folder.
        s.safetyCopy = [folder](sql::Connection& c) {
            return backoffice::backupBeforeJoin(c, folder, backoffice::BackupPlace{folder, QTimeZone::systemTimeZone()});
        };
        s.autoCreateShop = autoCreate;
        // Plays the signal that the user has returned to the program: tests call the stored
        // listeners themselves. Ending a subscription empties its slot instead of erasing it,
        // because the other subscriptions hold indexes. With listeners at 0 and 1, ending the
        // first must leave the second at 1. Callers therefore check a slot before calling it.
        s.comeBack = [this](std::function<void()> fire) {
            comeBackListeners.push_back(std::move(fire));
            const std::size_t at = comeBackListeners.size() - 1;
            return state::Subscription([this, at] { comeBackListeners[at] = nullptr; });
        };
        // Reads the member at the time of the call, so a test can change settingsSeen after the
        // controller is built. With nullopt the controller gets no map at all, which is a
        // different case from an empty map.
        s.currentSettings = [this] { return settingsSeen; };
        return s;
    }

    SyncController& make()
    {
        // When a controller is already held, the new one is built before the old one is destroyed.
        // A test that plays a restart resets the old one first, so that the two do not overlap on
        // one database.
        controller = std::make_unique<SyncController>(setup());
        return *controller;
    }

    // A controller already running with this device's credentials, as a resume leaves it.
    SyncController& running()
    {
        auto& c = make();
        // The resume keeps the credentials because both things it compares agree here: the
        // constructor stored the stub's address, and the device and the controller were given the
        // same id.
        test::await(c.resumeSync());
        settle();
        // The first good run starts the background check; let it end, and let the debounce
        // its own writes set find the outbox empty.
        test::pumpUntil([&] { return c.repairStarted() && !c.busy(); });
        settle();
        // Leaves no debounce pending, so that the starts and requests a test counts afterwards
        // come from its own actions.
        drainDebounce();
        return c;
    }

    // Fires a debounce that the run's own writes set; with nothing queued it starts nothing.
    void drainDebounce()
    {
        // Notices of the last writes may still be on their way: wait for a quiet spell.
        for (int round = 0; round < 10; ++round) {
            test::pumpEvents(60);
            // The normal way out: a whole wait passed without a new debounce. The limit of ten
            // rounds keeps a run whose writes set the debounce again and again from hanging the
            // test.
            if (!controller->debouncePending())
                return;
            timers.debounce().fire();
            settle();
        }
    }

    // Lets the work in flight finish.
    void settle()
    {
        // Having no controller counts as settled. The extra pumping afterwards delivers notices
        // that were queued when the work ended, such as those of the run's last writes.
        test::pumpUntil([this] { return !controller || !controller->busy(); });
        test::pumpEvents(30);
    }

    void setSetting(const std::string& key, const std::string& value)
    {
        device.run([&](sql::Connection& c) {
            db::writeSetting(c, key, value);
            return 0;
        });
    }
    std::string setting(const std::string& key)
    {
        return device.run([&](sql::Connection& c) { return db::readSetting(c, key).value_or("<none>"); });
    }
    bool hasCredentials()
    {
        return device.run([](sql::Connection& c) { return loadCredentials(c).has_value(); });
    }
    void clearCredentials()
    {
        device.run([](sql::Connection& c) {
            clearMembership(c);
            return 0;
        });
    }

    int requests(const std::string& op) const
    {
        // Counts from the start of the stub, and running() has already made a pull and a count.
        // Tests that use running() therefore compare with a number taken just before the action.
        int n = 0;
        for (const auto& r : stub.requests())
            n += operationOf(r) == op ? 1 : 0;
        return n;
    }
    void setHandler(Handler h) { handler_ = std::move(h); }

    SyncDevice device;
    test::StubServer stub;
    FakeTimers timers;
    bool autoCreate = false;
    std::optional<db::SettingsMap> settingsSeen;
    std::vector<std::function<void()>> comeBackListeners;
    // Declared after the device, the stub, the timers and the listeners, so it is destroyed before
    // them. Ending its come-back subscription writes to comeBackListeners, which must still exist
    // at that point.
    std::unique_ptr<SyncController> controller;

private:
    Handler handler_;
    std::string deviceId_;
};

QDateTime localAt(std::int64_t ms)
{
    // The system's zone matters because the run test also compares sync_last_ok as text, where the
    // same instant in another zone would read differently.
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone());
}

// ---- Text forms ----

TEST(SyncPhaseText, NamesEachPhase)
{
    struct Case {
        SyncPhase phase;
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {SyncPhase::off, "SyncPhase.off", "off"},
        {SyncPhase::idle, "SyncPhase.idle", "idle"},
        {SyncPhase::syncing, "SyncPhase.syncing", "syncing"},
        {SyncPhase::error, "SyncPhase.error", "error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.phase), c.text);
        EXPECT_EQ(phaseName(c.phase), c.name);
    }
}

TEST(SyncRunHelpers, StripsOneTrailingSlash)
{
    // Only one slash goes, so an address ending in two keeps one of them. Both overloads, for
    // std::string and for QString, have to agree, since the address reaches the code in both
    // forms.
    const std::pair<std::string, std::string> cases[] = {
        {"https://a.example/", "https://a.example"},
        {"https://a.example//", "https://a.example/"},
        {"https://a.example", "https://a.example"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(stripTrailingSlash(in), out) << in;
        EXPECT_EQ(stripTrailingSlash(QString::fromStdString(in)).toStdString(), out) << in;
    }
}

TEST(SyncRunHelpers, ReadsTheDevicesList)
{
    // An entry without an id is dropped, while a bad field costs just that field. In VP-3 the
    // number 7 is no name, the text "3" is no index and becomes 0, and a null last_seen becomes
    // nullopt.
    const Json reply = Json::parse(R"({"devices":[
        {"device":"VP-1","name":"Counter","idx":1,"last_seen":"2026-12-01T10:00:00Z"},
        {"device":"VP-2","idx":2},
        {"name":"no id"},
        {"device":"VP-3","name":7,"idx":"3","last_seen":null}]})");
    const std::vector<sync::SyncDevice> expected{
        {"VP-1", "Counter", 1, "2026-12-01T10:00:00Z"},
        {"VP-2", std::nullopt, 2, std::nullopt},
        {"VP-3", std::nullopt, 0, std::nullopt},
    };
    EXPECT_EQ(devicesFromReply(reply), expected);
    EXPECT_TRUE(devicesFromReply(Json::object()).empty());
}

// ---- Resume ----

struct ResumeCase {
    const char* name;
    bool credentials;
    std::string syncServer; // "<stub>" for the stub's own address
    // The id stored beside the credentials. The controller runs as dev-a, so "dev-other" plays a
    // database file carried over from another PC.
    std::string credentialDevice;
    std::vector<std::pair<std::string, std::string>> settings;
    bool autoCreate;
    SyncPhase phase;
    std::optional<std::string> message;
    bool credentialsAfter;
    std::string movedFrom; // sync_moved_from afterwards
    bool autoSync;
    int pulls;
    int creates;
};

TEST(SyncControllerResume, StartsFromWhatTheDeviceHolds)
{
    // Nearly every row allows the automatic creation and still expects no create, which shows that
    // each reason for being off also blocks a new shop. In "server moved" the stored address
    // differs from the stub's, so the credentials go, the address is kept in sync_moved_from
    // without its slash, and no pull is sent. The last row has no such reason and stays off
    // because creation is not allowed.
    const ResumeCase cases[] = {
        {"own credentials", true, "<stub>", "dev-a", {}, true, SyncPhase::idle, std::nullopt, true, "<none>", true, 1, 0},
        {"own credentials, stored with a slash", true, "<stub>/", "dev-a", {}, false, SyncPhase::idle, std::nullopt,
         true, "<none>", true, 1, 0},
        {"server moved", true, "https://other.example/", "dev-a", {}, true, SyncPhase::off, std::nullopt, false,
         "https://other.example", false, 0, 0},
        {"empty sync_server belongs to the older server", true, "", "dev-a", {}, true, SyncPhase::off, std::nullopt,
         false, kOlderUrl.toStdString(), false, 0, 0},
        {"database copied from another PC", true, "<stub>", "dev-other", {}, true, SyncPhase::off,
         std::string(kJoinAgainMessage), false, "<none>", false, 0, 0},
        {"turned off by the owner", false, "", "", {{"sync_off_by_owner", "true"}}, true, SyncPhase::off,
         std::nullopt, false, "<none>", false, 0, 0},
        {"removed from the shop", false, "", "", {{"sync_removed", "true"}}, true, SyncPhase::off, std::nullopt,
         false, "<none>", false, 0, 0},
        {"left a moved server", false, "", "", {{"sync_moved_from", "https://old.example"}}, true, SyncPhase::off,
         std::nullopt, false, "https://old.example", false, 0, 0},
        {"no identity in a test run", false, "", "", {}, false, SyncPhase::off, std::nullopt, false, "<none>", false,
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.autoCreate = c.autoCreate;
        if (c.credentials) {
            // The placeholders are resolved here because the stub's address is known only once its
            // Harness exists.
            const std::string server = c.syncServer == "<stub>"    ? h.stub.baseUrl().toStdString()
                                       : c.syncServer == "<stub>/" ? h.stub.baseUrl().toStdString() + "/"
                                                                   : c.syncServer;
            h.setSetting(kSyncServerKey, server);
            h.setSetting("sync_device", c.credentialDevice);
        } else {
            h.clearCredentials();
        }
        for (const auto& [k, v] : c.settings)
            h.setSetting(k, v);
        // Built after the settings are written, so the resume finds them in place and those writes
        // cannot set a debounce.
        auto& controller = h.make();
        test::await(controller.resumeSync());
        h.settle();
        EXPECT_EQ(controller.status().phase, c.phase);
        EXPECT_EQ(controller.status().message, c.message);
        EXPECT_EQ(h.hasCredentials(), c.credentialsAfter);
        EXPECT_EQ(h.setting(kSyncMovedFromKey), c.movedFrom);
        EXPECT_EQ(controller.autoSyncRunning(), c.autoSync);
        EXPECT_EQ(h.requests("pull"), c.pulls);
        EXPECT_EQ(h.requests("create"), c.creates);
        // Leaving at start never tells the server: the device may not even belong to it.
        EXPECT_EQ(h.requests("leave"), 0);
        if (c.credentialsAfter && std::string(c.syncServer) == "<stub>/") {
            // A resume that accepts the stored address despite its slash also writes it back
            // without one.
            EXPECT_EQ(h.setting(kSyncServerKey), h.stub.baseUrl().toStdString());
        }
    }
}

TEST(SyncControllerResume, ShowsTheLastSuccessFromTheSettingsUntilTheFirstRun)
{
    // A reply with status 0 and the first flag set plays a lost connection, which the controller
    // reports with kNoInternetMessage. Failing the pull keeps the run from storing a new success.
    Harness h([](const StubRequest& r) {
        return operationOf(r) == "pull" ? StubReply{0, "", "", true} : quietShop(r);
    });
    h.settingsSeen = db::SettingsMap{{"sync_last_ok", "2026-11-30T09:15:00"}};
    auto& controller = h.make();
    EXPECT_EQ(controller.lastOkFromSettings(), QDateTime::fromString("2026-11-30T09:15:00", Qt::ISODate));
    std::vector<SyncStatus> seen;
    // Connected before the resume, because the first status to check, idle with the time from the
    // settings, is replaced by syncing as soon as the run starts.
    QObject::connect(&controller, &SyncController::statusChanged, [&](const SyncStatus& s) { seen.push_back(s); });
    test::await(controller.resumeSync());
    h.settle();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].phase, SyncPhase::idle);
    EXPECT_EQ(seen[0].lastOk, controller.lastOkFromSettings());
    EXPECT_EQ(seen[1].phase, SyncPhase::syncing);
    // A run without a network keeps the last success it had.
    EXPECT_EQ(controller.status(), (SyncStatus{SyncPhase::error, controller.lastOkFromSettings(),
                                               std::string(kNoInternetMessage)}));
}

TEST(SyncControllerResume, ReadsNoLastSuccessFromMissingOrDamagedSettings)
{
    Harness h;
    auto& controller = h.make();
    const std::optional<db::SettingsMap> cases[] = {
        std::nullopt,
        db::SettingsMap{},
        db::SettingsMap{{"sync_last_ok", ""}},
        db::SettingsMap{{"sync_last_ok", "yesterday"}},
    };
    for (const auto& map : cases) {
        // The same controller serves all the cases, so the value has to be read again at each
        // call. Text that is not a date must give nullopt, not an invalid QDateTime that the
        // status would then show.
        h.settingsSeen = map;
        EXPECT_EQ(controller.lastOkFromSettings(), std::nullopt);
    }
}

// ---- A run's outcome ----

struct RunCase {
    const char* name;
    std::function<StubReply(const StubRequest&)> server;
    SyncPhase phase;
    std::optional<std::string> message; // "<unexpected>" for the general message
    // Whether the run stores a new time of the last success. When false and the phase is error,
    // the earlier time has to stay.
    bool newLastOk;
    bool autoSyncAfter;
    bool credentialsAfter;
    std::string removed;
};

TEST(SyncControllerRun, EndsInTheStatusOfItsOutcome)
{
    const auto failPull = [](StubReply reply) {
        // Only the pull is changed; the other requests still succeed. The failure therefore
        // arrives in the middle of a run, after it has properly begun.
        return [reply](const StubRequest& r) { return operationOf(r) == "pull" ? reply : quietShop(r); };
    };
    const RunCase cases[] = {
        {"success", quietShop, SyncPhase::idle, std::nullopt, true, true, true, "<none>"},
        {"server error", failPull(StubReply{500, R"({"error":"The shop's server is busy"})"}), SyncPhase::error,
         "The shop's server is busy", false, true, true, "<none>"},
        {"no network", failPull(StubReply{0, "", "", true}), SyncPhase::error, std::string(kNoInternetMessage),
         false, true, true, "<none>"},
        {"removed from the shop", failPull(StubReply{403, R"({"error":"Not a member"})"}), SyncPhase::off,
         std::string(kRemovedMessage), false, false, false, "true"},
        {"no answer in time", failPull(StubReply{200, "", "", false, true}), SyncPhase::error, "<unexpected>", false,
         true, true, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.device.run([](sql::Connection& c) {
            test::addCustomer(c, "c1", "Ada", "2348000000001", kT);
            return 0;
        });
        auto& controller = h.running();
        ASSERT_EQ(controller.status().phase, SyncPhase::idle);
        const auto before = controller.status().lastOk;
        ASSERT_TRUE(before.has_value());

        h.setHandler(c.server);
        // Moves the clock by 90 seconds, so that a success stored by this run cannot be mistaken
        // for the one from running().
        h.device.fx.clock.advance(90'000);
        test::await(controller.syncNow(), 15000);

        EXPECT_EQ(controller.status().phase, c.phase);
        if (c.message && *c.message == "<unexpected>") {
            ASSERT_TRUE(controller.status().message);
            // The general message is shown in the desktop program's wording, so the test compares
            // with the converted text. It then looks for the button's name, which the user needs
            // in order to act on the message.
            EXPECT_EQ(*controller.status().message, shell::desktopWording(kUnexpectedSyncMessage));
            EXPECT_NE(controller.status().message->find("click Check & repair sync"), std::string::npos);
        } else {
            EXPECT_EQ(controller.status().message, c.message);
        }
        if (c.newLastOk) {
            EXPECT_EQ(controller.status().lastOk, localAt(test::DatabaseFixture::kDefaultNowMs + 90'000));
            EXPECT_EQ(h.setting("sync_last_ok"), localAt(test::DatabaseFixture::kDefaultNowMs + 90'000)
                                                     .toString(Qt::ISODate)
                                                     .toStdString());
        } else if (c.phase == SyncPhase::error) {
            EXPECT_EQ(controller.status().lastOk, before);
        }
        // An ordinary error leaves the automatic triggers on, so a later one can try again. The
        // 403 reply is final: the credentials are dropped, sync_removed is set and the triggers
        // stop.
        EXPECT_EQ(controller.autoSyncRunning(), c.autoSyncAfter);
        EXPECT_EQ(h.hasCredentials(), c.credentialsAfter);
        EXPECT_EQ(h.setting("sync_removed"), c.removed);
        // Records stay whatever happened.
        EXPECT_EQ(h.device.count("SELECT COUNT(*) FROM customers WHERE id = 'c1'"), 1);
        EXPECT_FALSE(controller.busy());
    }
}

TEST(SyncControllerRun, DoesNothingWhileOff)
{
    Harness h;
    // The device does hold credentials, but without a resume the controller is still off. A direct
    // request must not start sync by itself.
    auto& controller = h.make();
    test::await(controller.syncNow());
    EXPECT_EQ(controller.status().phase, SyncPhase::off);
    EXPECT_TRUE(h.stub.requests().empty());
}

TEST(SyncControllerRun, ARequestDuringARunRepeatsItOnce)
{
    struct Case {
        const char* name;
        int ticks;
        int changes;
        int comeBacks;
    };
    const Case cases[] = {
        {"one periodic tick", 1, 0, 0},
        {"two ticks", 2, 0, 0},
        {"a tick, a return to the program and a direct request", 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto& controller = h.running();
        const int pullsBefore = h.requests("pull");
        // Not awaited, so that the triggers below meet a run in progress. The controller is busy
        // as soon as the call returns, before any events are pumped.
        auto first = controller.syncNow();
        ASSERT_TRUE(controller.busy());
        for (int i = 0; i < c.ticks; ++i)
            h.timers.periodic().fire();
        for (int i = 0; i < c.comeBacks; ++i) {
            for (auto& l : h.comeBackListeners)
                if (l)
                    l();
            controller.syncNow();
        }
        EXPECT_TRUE(controller.againPending());
        test::await(first);
        h.settle();
        // One pull for the run and one for its repeat, however many requests came in between. The
        // last case makes three, a tick, a return and a direct call, and still gives 2, because
        // the controller remembers that it was asked, not how often.
        EXPECT_EQ(h.requests("pull") - pullsBefore, 2);
        EXPECT_EQ(controller.status().phase, SyncPhase::idle);
    }
}

TEST(SyncControllerRun, AFailedRunDropsARequestMadeDuringIt)
{
    Harness h;
    auto& controller = h.running();
    h.setHandler([](const StubRequest& r) {
        return operationOf(r) == "pull" ? StubReply{500, R"({"error":"Busy"})"} : quietShop(r);
    });
    const int pullsBefore = h.requests("pull");
    auto run = controller.syncNow();
    h.timers.periodic().fire();
    test::await(run);
    h.settle();
    // Only the failed run's own pull. Repeating at once would most likely meet the same error, so
    // the request is dropped and the next trigger tries again.
    EXPECT_EQ(h.requests("pull") - pullsBefore, 1);
    EXPECT_EQ(controller.status().phase, SyncPhase::error);
    EXPECT_FALSE(controller.againPending());
}

// ---- Automatic triggers ----

TEST(SyncControllerTriggers, ThreeChangesGiveOneRunAfterTheLast)
{
    Harness h;
    auto& controller = h.running();
    const int pushesBefore = h.requests("push");
    // A timer that was not set yet counts as zero starts, since debounce() would throw for it.
    const int startsBefore = h.timers.setTo(kChangeDebounceMs) ? h.timers.debounce().starts : 0;
    for (int i = 0; i < 3; ++i) {
        h.device.run([i](sql::Connection& c) {
            test::addCustomer(c, "c" + std::to_string(i), "Ada", "234800000000" + std::to_string(i), kT);
            return 0;
        });
        // Lets each change's notice arrive before the next write, so that the three changes are
        // counted as three starts.
        test::pumpEvents(20);
    }
    ASSERT_NE(h.timers.setTo(kChangeDebounceMs), nullptr);
    auto& debounce = h.timers.debounce();
    // Each change set the debounce again; nothing ran meanwhile.
    EXPECT_EQ(debounce.starts - startsBefore, 3);
    EXPECT_EQ(h.requests("push"), pushesBefore);
    debounce.fire();
    // The run does not begin inside fire(): the controller first looks for queued rows, so the
    // test has to wait for it to become busy.
    ASSERT_TRUE(test::pumpUntil([&] { return controller.busy(); }, 2000));
    h.settle();
    // All three customers travel in one push, which is what the debounce is for.
    EXPECT_EQ(h.requests("push") - pushesBefore, 1);
    const int pullsAfter = h.requests("pull");
    // The run's own writes (the cursor, the time of the last success) find nothing to send.
    h.drainDebounce();
    EXPECT_EQ(h.requests("pull"), pullsAfter);
    EXPECT_EQ(h.device.count("SELECT COUNT(*) FROM sync_outbox"), 0);
}

TEST(SyncControllerTriggers, AChangeWithNothingQueuedStartsNoRun)
{
    Harness h;
    auto& controller = h.running();
    const int pullsBefore = h.requests("pull");
    // The cursor is this device's own: it queues nothing.
    h.setSetting("sync_cursor", "42");
    test::pumpEvents(20);
    ASSERT_TRUE(controller.debouncePending());
    h.timers.debounce().fire();
    // Gives a run that was wrongly started the time to show itself. Without the wait the two
    // checks below would pass too early.
    test::pumpEvents(100);
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(h.requests("pull"), pullsBefore);
}

TEST(SyncControllerTriggers, APackageChangeAloneDoesNotStartTheDebounce)
{
    Harness h;
    auto& controller = h.running();
    // The customer serves two ends: the package row below belongs to it, and its change makes sure
    // the debounce timer has been set once, so that its starts can be read.
    h.device.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ada", "2348000000001", kT);
        return 0;
    });
    test::pumpEvents(20);
    ASSERT_TRUE(controller.debouncePending());
    h.timers.debounce().fire();
    h.settle();
    h.drainDebounce();
    ASSERT_FALSE(controller.debouncePending());
    const int startsBefore = h.timers.debounce().starts;

    h.device.run([](sql::Connection& c) {
        const auto sold = sql::DateTime::fromSeconds(kT);
        c.insert(db::CustomerPackagesCompanion::insert("c1", "Weekly", 20000, sold,
                                                       sql::DateTime::fromSeconds(kT + 7 * 86400), R"([{"n":10}])"));
        return 0;
    });
    test::pumpEvents(50);
    // Looking at the start count as well as the pending state rules out a debounce that was set
    // and then cancelled.
    EXPECT_FALSE(controller.debouncePending());
    EXPECT_EQ(h.timers.debounce().starts, startsBefore);
    // The package row waits for the next periodic run.
    EXPECT_GT(h.device.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = 'customer_packages'"), 0);
    const auto& watched = SyncController::watchedTables();
    EXPECT_EQ(std::find(watched.begin(), watched.end(), "packages"), watched.end());
    EXPECT_EQ(std::find(watched.begin(), watched.end(), "customer_packages"), watched.end());
}

TEST(SyncControllerTriggers, StopAutoSyncCancelsEveryTrigger)
{
    Harness h;
    auto& controller = h.running();
    ASSERT_TRUE(controller.autoSyncRunning());
    ASSERT_FALSE(h.comeBackListeners.empty());
    // Has to end the come-back subscription as well as the timers. The write to sync_cursor below
    // would set a debounce while automatic sync runs, as AChangeWithNothingQueuedStartsNoRun
    // shows.
    controller.stopAutoSync();
    EXPECT_FALSE(controller.autoSyncRunning());
    for (const auto& l : h.comeBackListeners)
        EXPECT_FALSE(l) << "the return-to-program listener is still subscribed";
    h.setSetting("sync_cursor", "7");
    test::pumpEvents(50);
    EXPECT_FALSE(controller.debouncePending());
}

// ---- Consistency check as a job ----

TEST(SyncControllerCheck, RunsOnceInTheBackgroundAfterTheFirstGoodRun)
{
    Harness h;
    auto& controller = h.running();
    test::pumpUntil([&] { return h.requests("counts") == 1 && !controller.busy(); });
    EXPECT_EQ(h.requests("counts"), 1);
    EXPECT_TRUE(controller.repairStarted());
    // A second good run on the same controller. The number of counts requests stays at 1, so the
    // background check belongs to the first good run and not to every one.
    test::await(controller.syncNow());
    h.settle();
    EXPECT_EQ(h.requests("counts"), 1);
    EXPECT_EQ(controller.status().phase, SyncPhase::idle);
}

TEST(SyncControllerCheck, ARequestDuringACheckIsNotCarriedOutAfterIt)
{
    Harness h;
    auto& controller = h.running();
    test::pumpUntil([&] { return h.requests("counts") == 1 && !controller.busy(); });
    const int pullsBefore = h.requests("pull");
    const auto statusBefore = controller.status();
    auto check = controller.checkAndRepair();
    test::pumpUntil([&] { return controller.busy(); }, 1000);
    ASSERT_TRUE(controller.busy());
    controller.syncNow();
    h.timers.periodic().fire();
    EXPECT_TRUE(controller.againPending());
    const auto result = test::await(check);
    h.settle();
    // With matching counts the check has nothing to fetch, so another pull could only come from
    // the two requests made during it. They are noted while the check runs and then discarded,
    // unlike those made during a good run.
    EXPECT_EQ(h.requests("pull"), pullsBefore);
    EXPECT_FALSE(controller.againPending());
    EXPECT_EQ(controller.status(), statusBefore);
    (void)result;
}

TEST(SyncControllerCheck, WaitsForARunningSyncAndPassesOnItsFailure)
{
    Harness h;
    auto& controller = h.running();
    test::pumpUntil([&] { return h.requests("counts") == 1 && !controller.busy(); });
    h.setHandler([](const StubRequest& r) {
        return operationOf(r) == "counts" ? StubReply{500, R"({"error":"Counts are down"})"} : quietShop(r);
    });
    const std::size_t before = h.stub.requests().size();
    // Neither call is awaited, so the check is asked for while the run is in progress and has to
    // queue behind it.
    auto run = controller.syncNow();
    auto check = controller.checkAndRepair();
    try {
        test::await(check);
        ADD_FAILURE() << "the check's failure was not passed on";
    } catch (const SyncError& e) {
        EXPECT_EQ(e.message(), "Counts are down");
    }
    EXPECT_TRUE(run.isFinished());
    std::vector<std::string> order;
    // Looks only at requests made since the baseline. The background check is already over by
    // then, so the counts request found here belongs to this check, and it has to come after the
    // run's pull.
    for (std::size_t i = before; i < h.stub.requests().size(); ++i)
        order.push_back(operationOf(h.stub.requests()[i]));
    const auto pull = std::find(order.begin(), order.end(), "pull");
    const auto counts = std::find(order.begin(), order.end(), "counts");
    ASSERT_NE(pull, order.end());
    ASSERT_NE(counts, order.end());
    EXPECT_LT(pull - order.begin(), counts - order.begin());
    EXPECT_FALSE(controller.busy());
    // The check leaves the shown status alone.
    EXPECT_EQ(controller.status().phase, SyncPhase::idle);
}

// ---- The automatic creation ----

Json createdReply(const std::string& shop)
{
    // Derives the secrets from the shop's name: "shop-9" gives "s-shop-9" and "own-shop-9". Index
    // 1 is the place of the device that creates the shop.
    return Json{{"shop", shop}, {"secret", "s-" + shop}, {"index", 1}, {kDeviceSecretMember, "own-" + shop}};
}

TEST(SyncControllerAutoStart, RetriesEveryTenMinutesAfterASyncError)
{
    // Declared before the Harness because the stub's handler holds a reference to it and must not
    // outlive it. Its value also picks the reply: the first create fails with 503, later ones
    // succeed.
    int creates = 0;
    Harness h([&](const StubRequest& r) {
        if (operationOf(r) == "create")
            return ++creates == 1 ? StubReply{503, R"({"error":"Try later"})"} : StubReply{200, createdReply("shop-9").dump()};
        return quietShop(r);
    });
    h.clearCredentials();
    h.autoCreate = true;
    auto& controller = h.make();
    test::await(controller.resumeSync());
    h.settle();
    EXPECT_EQ(creates, 1);
    // A failed automatic creation is not shown as an error. The user did not ask for it, so the
    // status stays off while the retry waits.
    EXPECT_EQ(controller.status().phase, SyncPhase::off);
    ASSERT_TRUE(controller.retryPending());
    EXPECT_EQ(h.timers.retry().ms(), kAutoStartRetryMs);

    h.timers.retry().fire();
    test::pumpUntil([&] { return controller.status().phase == SyncPhase::idle && !controller.busy(); });
    h.settle();
    EXPECT_EQ(creates, 2);
    EXPECT_FALSE(controller.retryPending());
    EXPECT_TRUE(h.hasCredentials());
    EXPECT_TRUE(controller.autoSyncRunning());
    EXPECT_EQ(controller.status().phase, SyncPhase::idle);
}

// ---- Shop changes ----

TEST(SyncControllerShopChange, TurningOnTwiceAtOnceRefusesTheSecond)
{
    Harness h([](const StubRequest& r) {
        return operationOf(r) == "create" ? StubReply{200, createdReply("shop-2").dump()} : quietShop(r);
    });
    h.clearCredentials();
    h.setSetting("sync_off_by_owner", "true");
    h.setSetting("sync_removed", "true");
    auto& controller = h.make();
    auto first = controller.turnOnSync();
    // Called before any events run, so the first change is still in progress. It is refused, not
    // queued: a second turning on carried out later would create another shop, and the test
    // expects exactly one create.
    auto second = controller.turnOnSync();
    try {
        test::await(second);
        ADD_FAILURE() << "a second shop change ran beside the first";
    } catch (const SyncError& e) {
        EXPECT_EQ(e.message(), kShopChangeBusyMessage);
    }
    test::await(first);
    h.settle();
    EXPECT_EQ(h.requests("create"), 1);
    EXPECT_EQ(controller.status().phase, SyncPhase::idle);
    // Turning sync on by hand overrides both earlier reasons for staying off. The flags are
    // cleared to empty text, so a later resume is not blocked by them.
    EXPECT_EQ(h.setting("sync_off_by_owner"), "");
    EXPECT_EQ(h.setting("sync_removed"), "");
    EXPECT_TRUE(controller.autoSyncRunning());
}

TEST(SyncControllerShopChange, TurningOffLeavesTheShopAndKeepsTheRecords)
{
    Harness h;
    h.device.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ada", "2348000000001", kT);
        return 0;
    });
    auto& controller = h.running();
    ASSERT_EQ(controller.status().phase, SyncPhase::idle);
    test::await(controller.turnOffSync());
    // Equal to a default status: no message and no last success. The stored time is emptied too,
    // or the next start would show a success from a shop the device has left.
    EXPECT_EQ(controller.status(), SyncStatus{});
    EXPECT_EQ(h.setting("sync_last_ok"), "");
    EXPECT_EQ(h.setting("sync_off_by_owner"), "true");
    EXPECT_FALSE(h.hasCredentials());
    // The owner's own turning off does tell the server, in contrast to the resume cases, where
    // credentials are dropped without a leave.
    EXPECT_EQ(h.requests("leave"), 1);
    EXPECT_FALSE(controller.autoSyncRunning());
    EXPECT_EQ(h.device.count("SELECT COUNT(*) FROM customers WHERE id = 'c1'"), 1);
    // Off means off: no trigger starts a run.
    test::await(controller.syncNow());
    EXPECT_EQ(controller.status().phase, SyncPhase::off);
}

// A shop on the stub: it hands out one code's sealed identity and answers a join with index 2.
class StubShop {
public:
    StubShop()
    {
        // The three steps depend on each other: the keys come from the normalized code and the
        // blob is sealed with one of them. A controller that joins with this code can then derive
        // the same keys and open the blob. Deriving is slow enough to be given 30 seconds, so
        // tests build one shop and share it between their cases.
        code = generatePairingCode();
        keys = test::await(derivePairingKeys(*normalizePairingCode(code)), 30000);
        blob = sealPairingPayload(PairingPayload{"shop-j", "secret-j", test::kShopKey}, keys.blobKey);
    }
    // Answers only the requests about entering a shop and returns nullopt for the rest, which
    // leaves pulls and counts to each test's handler. A handler that wants its own reply to a
    // create has to decide before asking here.
    std::optional<StubReply> answer(const StubRequest& r) const
    {
        const std::string op = operationOf(r);
        if (op == "claim")
            return StubReply{200, Json{{"blob", blob}}.dump()};
        if (op == "join")
            return StubReply{200, Json{{"index", 2}, {kDeviceSecretMember, "own-j"}}.dump()};
        // Answered under another shop's name, so that an automatic creation that wrongly goes
        // through shows up in the stored shop as well as in the request count.
        if (op == "create")
            return StubReply{200, createdReply("shop-auto").dump()};
        return std::nullopt;
    }
    std::string code;
    PairingKeys keys;
    std::string blob;
};

// A customer and an order numbered B0007 as the shop's server holds them.
std::vector<Json> shopRowsWithOrder()
{
    // A separate device makes the rows, so they have the form of real records. The JSON values
    // outlive it.
    SyncDevice source("dev-src");
    std::vector<Json> rows;
    source.run([&](sql::Connection& c) {
        test::addCustomer(c, "cs", "Shop customer", "2348000000009", kT);
        test::addOrder(c, "os", "B0007", "cs", kT);
        rows.push_back(test::serverRow("customers", "cs", kT, test::recordOf(c, "customers", "cs"), 1, "dev-b"));
        rows.push_back(test::serverRow("orders", "os", kT, test::recordOf(c, "orders", "os"), 2, "dev-b"));
        return 0;
    });
    return rows;
}

TEST(SyncControllerShopChange, AJoinSucceedsOnlyWithItsFirstPull)
{
    const StubShop shop;
    const auto rows = shopRowsWithOrder();
    struct Case {
        const char* name;
        std::optional<StubReply> pull; // none: the shop's rows
        std::optional<std::string> failure;
        std::string nextOrderNo;
    };
    // Index 2 gives the device the order prefix B. When the pull brings order B0007, the next
    // number must be 8, or the device would issue a number the shop already has. When the pull
    // fails, that order is unknown and the number stays 1 for now.
    const Case cases[] = {
        {"first pull arrives", std::nullopt, std::nullopt, "8"},
        {"first pull fails", StubReply{500, R"({"error":"The shop's server is busy"})"},
         "The shop's server is busy", "1"},
        {"first pull has no network", StubReply{0, "", "", true}, std::string(kNoInternetMessage), "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h([&](const StubRequest& r) {
            if (auto a = shop.answer(r))
                return *a;
            if (operationOf(r) == "pull")
                return c.pull ? *c.pull : StubReply{200, test::pullReply(rows).dump()};
            return quietShop(r);
        });
        h.clearCredentials();
        h.setSetting("sync_removed", "true");
        auto& controller = h.make();
        try {
            test::await(controller.joinShop(shop.code), 20000);
            // Reached only when the join did not throw, so a case that expects a failure is caught
            // here too.
            EXPECT_FALSE(c.failure) << "the join did not fail";
        } catch (const SyncError& e) {
            ASSERT_TRUE(c.failure) << e.message();
            EXPECT_EQ(e.message(), *c.failure);
        }
        h.settle();
        // Holds in the failing cases as well: the server has accepted the device by then, and only
        // the first pull is missing. Dropping the credentials would waste a code that was already
        // claimed.
        EXPECT_TRUE(h.hasCredentials());
        EXPECT_EQ(h.setting("sync_removed"), "");
        EXPECT_EQ(h.setting("order_prefix"), "B");
        EXPECT_EQ(h.setting(kNextOrderNoKey), c.nextOrderNo);
        // The failed first pull is retried by automatic sync.
        EXPECT_TRUE(controller.autoSyncRunning());
        EXPECT_EQ(controller.status().phase, c.failure ? SyncPhase::error : SyncPhase::idle);
    }
}

TEST(SyncControllerShopChange, ARetryThatSucceedsAfterAJoinRaisesTheOrderNumber)
{
    const StubShop shop;
    const auto rows = shopRowsWithOrder();
    bool pullWorks = false;
    Harness h([&](const StubRequest& r) {
        if (auto a = shop.answer(r))
            return *a;
        if (operationOf(r) == "pull")
            return pullWorks ? StubReply{200, test::pullReply(rows).dump()} : StubReply{0, "", "", true};
        return quietShop(r);
    });
    h.clearCredentials();
    auto& controller = h.make();
    EXPECT_THROW(test::await(controller.joinShop(shop.code), 20000), SyncError);
    pullWorks = true;
    // The ordinary periodic run, not a second join, brings the rows. Raising the order number is
    // therefore still owed after the failed join, and the first good pull settles it.
    h.timers.periodic().fire();
    h.settle();
    EXPECT_EQ(controller.status().phase, SyncPhase::idle);
    EXPECT_EQ(h.setting(kNextOrderNoKey), "8");
}

TEST(SyncControllerShopChange, AProgramRestartedBeforeTheFirstGoodPullStillRaisesTheOrderNumber)
{
    const StubShop shop;
    const auto rows = shopRowsWithOrder();
    bool pullWorks = false;
    Harness h([&](const StubRequest& r) {
        if (auto a = shop.answer(r))
            return *a;
        if (operationOf(r) == "pull")
            return pullWorks ? StubReply{200, test::pullReply(rows).dump()} : StubReply{0, "", "", true};
        return quietShop(r);
    });
    h.clearCredentials();
    EXPECT_THROW(test::await(h.make().joinShop(shop.code), 20000), SyncError);
    h.settle();
    EXPECT_EQ(h.setting(kNextOrderNoKey), "1");

    // The program closes before any pull got through; the next start resumes and syncs.
    h.controller.reset();
    // Switched only after the first controller is gone, so the good pull can only be the restarted
    // one's. What is owed has to come from the database, as nothing in memory survives.
    pullWorks = true;
    auto& restarted = h.make();
    test::await(restarted.resumeSync());
    h.settle();
    EXPECT_EQ(restarted.status().phase, SyncPhase::idle);
    EXPECT_EQ(h.setting(kNextOrderNoKey), "8");
    // Emptied once the first good pull is in, so that later starts do not treat the device as
    // still joining.
    EXPECT_EQ(h.setting(shell::kJoiningShopSetting), "");
}

TEST(SyncControllerShopChange, AJoinCancelsAPendingAutomaticCreation)
{
    const StubShop shop;
    Harness h([&](const StubRequest& r) {
        if (auto a = shop.answer(r))
            return *a;
        return quietShop(r);
    });
    h.clearCredentials();
    h.autoCreate = true;
    auto& controller = h.make();
    // The set-up's join is the controller's first read: the resume is still to run.
    controller.start();
    // Called right after start() without pumping events, so the join gets in before the resume has
    // read that there is no shop and that creation is allowed.
    auto join = controller.joinShop(shop.code);
    test::await(join, 20000);
    h.settle();
    // Gives a creation that was merely delayed its chance to appear before the requests are
    // counted.
    test::pumpEvents(100);
    EXPECT_EQ(h.requests("create"), 0);
    EXPECT_EQ(h.requests("join"), 1);
    EXPECT_EQ(controller.status().phase, SyncPhase::idle);
    EXPECT_FALSE(controller.retryPending());
}

TEST(SyncControllerShopChange, AJoinDropsTheRetryOfAFailedCreation)
{
    const StubShop shop;
    bool createFails = true;
    Harness h([&](const StubRequest& r) {
        // Tested before the stub shop is asked, because that would answer the create with success.
        if (operationOf(r) == "create" && createFails)
            return StubReply{503, R"({"error":"Try later"})"};
        if (auto a = shop.answer(r))
            return *a;
        return quietShop(r);
    });
    h.clearCredentials();
    h.autoCreate = true;
    auto& controller = h.make();
    test::await(controller.resumeSync());
    h.settle();
    ASSERT_TRUE(controller.retryPending());
    // From here on a create would succeed, so a retry left in place would really make a second
    // shop. The count stays at 1, the failed attempt, and the stored shop is the joined one.
    createFails = false;
    test::await(controller.joinShop(shop.code), 20000);
    h.settle();
    EXPECT_FALSE(controller.retryPending());
    EXPECT_EQ(h.requests("create"), 1);
    EXPECT_EQ(h.setting("sync_shop"), "shop-j");
}

TEST(SyncControllerShopChange, AFailedJoinLeavesTheStatusAndAutomaticSyncStopped)
{
    Harness h;
    auto& controller = h.running();
    const auto before = controller.status();
    // The text is refused before anything is sent, hence no claim. Automatic sync was stopped for
    // the shop change and stays stopped, while the device keeps showing its earlier status.
    EXPECT_THROW(test::await(controller.joinShop("not a code")), SyncError);
    EXPECT_EQ(controller.status(), before);
    EXPECT_FALSE(controller.autoSyncRunning());
    EXPECT_FALSE(controller.shopChangeRunning());
    EXPECT_EQ(h.requests("claim"), 0);
}

TEST(SyncControllerDevices, ListsTheShopsDevicesWithThisDevicesId)
{
    Harness h([](const StubRequest& r) {
        if (operationOf(r) == "devices")
            return StubReply{200, R"({"devices":[{"device":"dev-a","idx":1},{"device":"dev-b","name":"Phone","idx":2}]})"};
        return quietShop(r);
    });
    // No resume is needed: the list is loaded with the stored credentials even while the
    // controller is off.
    auto& controller = h.make();
    const auto result = test::await(controller.loadDevices());
    EXPECT_EQ(result.ownId, std::optional<std::string>("dev-a"));
    ASSERT_EQ(result.devices.size(), 2u);
    EXPECT_EQ(result.devices[1].name, std::optional<std::string>("Phone"));

    h.clearCredentials();
    const auto none = test::await(controller.loadDevices());
    EXPECT_EQ(none.ownId, std::nullopt);
    EXPECT_TRUE(none.devices.empty());
    // Still the one request from the first call. Without credentials the controller gives an empty
    // answer and does not ask the server.
    EXPECT_EQ(h.requests("devices"), 1);
}

// ---- Against the real server ----

namespace real {

// A device's controller against a running server.
struct Member {
    Member(std::string id, const QString& baseUrl, bool autoCreate) : device(id), id_(std::move(id))
    {
        // The test device comes with credentials of its own. They are cleared so that each member
        // starts outside any shop on the real server.
        device.run([](sql::Connection& c) {
            clearMembership(c);
            return 0;
        });
        SyncControllerSetup s;
        s.database = std::shared_ptr<db::AppDatabase>(&device.fx.db(), [](db::AppDatabase*) {});
        s.clock = std::shared_ptr<const Clock>(&device.fx.clock, [](const Clock*) {});
        s.makeTimer = timers.factory();
        s.baseUrl = baseUrl;
        s.olderUrl = baseUrl;
        s.deviceId = [id = id_] { return id; };
        const std::string folder = device.fx.tmp.path();
        s.temporaryFolder = folder;
        s.safetyCopy = [folder](sql::Connection& c) {
            return backoffice::backupBeforeJoin(c, folder, backoffice::BackupPlace{folder, QTimeZone::systemTimeZone()});
        };
        s.autoCreateShop = autoCreate;
        // Kept so that a test can build a second controller over the same database, as a restart
        // of the program would.
        setup = s;
        controller = std::make_unique<SyncController>(setup);
    }
    void settle()
    {
        // Waits for shop changes as well as runs, since joining and turning on are both followed
        // by a first sync.
        test::pumpUntil([&] { return !controller->busy() && !controller->shopChangeRunning(); }, 15000);
        test::pumpEvents(50);
    }
    // Works on the same database as the controller and so uses its credentials. Tests take it for
    // what the shop does outside the controller: making a pairing code and removing a device.
    SyncEngine engine() { return SyncEngine(device.fx.db(), SyncClient(setup.baseUrl)); }
    std::string setting(const std::string& key)
    {
        return device.run([&](sql::Connection& c) { return db::readSetting(c, key).value_or("<none>"); });
    }

    SyncDevice device;
    FakeTimers timers;
    SyncControllerSetup setup;
    std::unique_ptr<SyncController> controller;

private:
    std::string id_;
};

} // namespace real

TEST(SyncControllerWithServer, AJoinedDeviceSyncsUntilTheShopRemovesIt)
{
    // Declared before the server process, so the folder with its database and log is still there
    // until the process has been stopped.
    syncserver::test::ScratchDir dir;
    // Port 0 lets the system pick a free port, so parallel test runs do not collide. The real one
    // is read back from the process, and the first line it printed explains a failed start.
    syncserver::test::ServerProcess server({"--db", dir.file("sync.sqlite"), "--port", "0"}, dir.file("server.log"));
    ASSERT_GT(server.port(), 0) << server.firstLine();
    const QString baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    real::Member a("dev-a", baseUrl, false);
    // B may create a shop automatically, which gives the last part its meaning: after the removal
    // it is the stored flag that holds it back, not the set-up.
    real::Member b("dev-b", baseUrl, true);
    a.device.run([](sql::Connection& c) {
        test::addCustomer(c, "ca", "Ada", "2348000000001", kT);
        return 0;
    });

    test::await(a.controller->turnOnSync(), 20000);
    a.settle();
    ASSERT_EQ(a.controller->status().phase, SyncPhase::idle) << a.controller->status().message.value_or("");

    const std::string code = test::await(createPairingCode(a.engine()), 30000);
    test::await(b.controller->joinShop(code), 30000);
    b.settle();
    EXPECT_EQ(b.controller->status().phase, SyncPhase::idle);
    EXPECT_EQ(b.device.count("SELECT COUNT(*) FROM customers WHERE id = 'ca'"), 1);
    // A created the shop and has the first index; B joined second, which gives it the letter B.
    EXPECT_EQ(b.setting("order_prefix"), "B");

    // The shop removes B: its next run is refused and B leaves sync with its records.
    test::await(removeDevice(a.engine(), "dev-b"), 20000);
    // Nothing tells B of its removal beforehand. It learns of it from the refusal of its own run,
    // so the await ends normally and the outcome is read from the status.
    test::await(b.controller->syncNow(), 20000);
    b.settle();
    EXPECT_EQ(b.controller->status(), (SyncStatus{SyncPhase::off, std::nullopt, std::string(kRemovedMessage)}));
    EXPECT_EQ(b.setting("sync_removed"), "true");
    EXPECT_EQ(b.setting("sync_shop"), "");
    EXPECT_EQ(b.device.count("SELECT COUNT(*) FROM customers WHERE id = 'ca'"), 1);
    EXPECT_FALSE(b.controller->autoSyncRunning());

    // Started again, B creates no shop of its own: only a new code brings it back.
    b.controller = std::make_unique<SyncController>(b.setup);
    test::await(b.controller->resumeSync(), 20000);
    b.settle();
    EXPECT_EQ(b.controller->status().phase, SyncPhase::off);
    // No shop was created at the restart, and no retry is waiting to create one later.
    EXPECT_EQ(b.setting("sync_shop"), "");
    EXPECT_FALSE(b.controller->retryPending());
}

} // namespace
