#pragma once

// When this device syncs, and how sync stands for every screen. One controller per container,
// made on the provider's first read and kept for the whole run: sync goes on behind the lock
// screen. Everything runs on the UI thread; jobs (a sync run, a consistency check) never
// overlap, and the shop-changing operations (join, turn on, turn off) run one at a time.

#include "sync/sync_client.h"
#include "sync/shop_membership.h"
#include "sync/sync_run.h"
#include "sync/sync_timers.h"

#include "database/settings_store.h"
#include "platform/clock.h"
#include "platform/state/container.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp::sql {
class Connection;
}
namespace vp::db {
class AppDatabase;
}

namespace vp::sync {

enum class SyncPhase { off, idle, syncing, error };

// "SyncPhase.idle"; the bare name ("idle") is phaseName.
std::string toString(SyncPhase phase);
std::string phaseName(SyncPhase phase);

// How sync stands, as the screens show it.
struct SyncStatus {
    SyncPhase phase = SyncPhase::off;
    std::optional<QDateTime> lastOk; // local time of the last successful run
    std::optional<std::string> message;

    bool operator==(const SyncStatus& o) const = default;
};

// The controller's timings.
inline constexpr int kPeriodicSyncMs = 120'000;
inline constexpr int kChangeDebounceMs = 4'000;
inline constexpr int kAutoStartRetryMs = 600'000;

// The messages the controller shows.
inline constexpr const char* kJoinAgainMessage = "This device needs to join the shop again (Settings → Sync).";
inline constexpr const char* kRemovedMessage =
    "This device was removed from the shop's sync. Its records are still here. To sync again, join the shop with "
    "a code (More → Sync).";
inline constexpr const char* kUnexpectedSyncMessage =
    "Sync couldn't finish. Everything is still saved on this device, and it will try again. If this keeps "
    "happening, tap Check & repair sync, or More → Report a problem.";
inline constexpr const char* kShopChangeBusyMessage =
    "Sync is already changing this device's shop. Wait until that has finished, then try again.";

// Calls `fire` each time the program comes back into use (restored, focused again) until the
// subscription goes.
using ComeBackSource = std::function<state::Subscription(std::function<void()> fire)>;

// What the controller needs from outside; tests fill it with their own parts.
struct SyncControllerSetup {
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<const Clock> clock;
    SyncTimerFactory makeTimer;
    QString baseUrl;  // the sync service's address (no trailing "/" needed)
    QString olderUrl; // the service devices used before sync_server was recorded
    SyncTimeouts timeouts;
    // This installation's id, asked for only when a step needs it (a resume with credentials, a
    // create, a join), so a screen that merely shows the status never depends on it.
    std::function<std::string()> deviceId;
    // The safety copy before a join; returns the copy's path. It is read back from the
    // temporary folder before anything local changes.
    SafetyCopyAction safetyCopy;
    std::string temporaryFolder;
    // Whether a device without a sync identity creates its shop by itself: only the program
    // turns this on, so a test run never reaches the network on its own.
    bool autoCreateShop = false;
    ComeBackSource comeBack;
    // The settings map as the screens see it; none until it has loaded.
    std::function<std::optional<db::SettingsMap>()> currentSettings;
};

class SyncController : public QObject {
    Q_OBJECT
public:
    explicit SyncController(SyncControllerSetup setup, QObject* parent = nullptr);
    ~SyncController() override;

    const SyncStatus& status() const { return status_; }
    const SyncControllerSetup& setup() const { return setup_; }

    // The first read: resumeSync runs right after, from the event loop.
    void start();

    // Leaves a moved server or a copied database, creates the shop when there is no identity,
    // or starts automatic sync.
    QFuture<void> resumeSync();
    // Creates the shop on the server when this device may and has no identity; retries every 10
    // minutes after a SyncError.
    QFuture<void> autoStartSync();
    void startAutoSync();
    void stopAutoSync();

    // Runs a sync, or marks a running job to repeat. Never fails for a failed sync: that ends in
    // the status.
    QFuture<void> syncNow();
    QFuture<void> waitUntilIdle();
    // The consistency check as a job of the controller: the repair's text, or none.
    QFuture<std::optional<std::string>> checkAndRepair();

    std::optional<QDateTime> lastOkFromSettings() const;
    QFuture<DevicesResult> loadDevices() const;

    // The shop-changing operations; each fails with SyncError as its step does, and with
    // kShopChangeBusyMessage while another one runs.
    QFuture<void> joinShop(const std::string& code, bool keepOwnRecords = false);
    QFuture<void> turnOnSync();
    QFuture<void> turnOffSync();

    bool busy() const { return busy_; }
    bool againPending() const { return again_; }
    bool repairStarted() const { return repairStarted_; }
    bool autoSyncRunning() const;
    bool retryPending() const;
    bool debouncePending() const;
    bool shopChangeRunning() const { return shopChangeRunning_; }

    // The tables whose changes start the debounce: every synced table except the package ones,
    // whose rows the next periodic run sends.
    static const std::vector<std::string>& watchedTables();

signals:
    void statusChanged(const vp::sync::SyncStatus& status);

private:
    struct ShopChange;
    SyncEngine engine() const;
    void setStatus(SyncStatus status);
    void runOnce();
    void finishJob(std::exception_ptr failure = nullptr);
    void onRunFailed(std::exception_ptr error);
    void recordSuccess();
    void onDebounceFired();
    void startBackgroundRepair();
    QFuture<void> enqueueShopChange(bool automatic, std::function<QFuture<void>()> op);
    void runNextShopChange();
    QFuture<void> turnOnFrame(bool automatic);

    SyncControllerSetup setup_;
    SyncStatus status_;
    bool busy_ = false;
    bool again_ = false;
    bool repairStarted_ = false;
    // Set while a shop change stops automatic sync: no run may start beside it.
    bool shopChangeLock_ = false;
    bool shopChangeRunning_ = false;
    bool shopChangeRunningIsAutomatic_ = false;
    // A replacing join raises the order number after its first good run, even when that run
    // comes later than the join.
    bool raiseOrderNumberPending_ = false;
    std::shared_ptr<QPromise<void>> done_;
    std::unique_ptr<SyncTimer> periodic_;
    std::unique_ptr<SyncTimer> debounce_;
    std::unique_ptr<SyncTimer> retry_;
    state::Subscription comeBack_;
    std::unique_ptr<QObject> tableChangeContext_;
    std::deque<std::unique_ptr<ShopChange>> shopChanges_;
};

// The setup the program's controller is made from: the container's database, clock and device
// id, the build's addresses, the safety copy into the support folder. The automatic creation is
// off and nothing signals a return to the program; the program overrides this to turn them on.
extern const state::Provider<SyncControllerSetup> syncControllerSetupProvider;

// The program's controller; stopAutoSync runs when the container goes.
extern const state::Provider<std::shared_ptr<SyncController>> syncControllerProvider;

} // namespace vp::sync

Q_DECLARE_METATYPE(vp::sync::SyncStatus)
