#pragma once

#include "platform/state/container.h"
#include "sync/sync_controller.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace vp::state {
class RebuildScheduler;
}
namespace vp::kit {
class SectionCard;
}

namespace vp::sync::ui {

// What the Sync screen does with this device's sync. The program's come from the shared
// controller and the shop's membership operations (programSyncScreenServices); a test gives
// its own, so it sees what the screen sends and decides what comes back.
struct SyncScreenServices {
    std::function<SyncStatus()> status;
    // Calls `changed` whenever the status changes, while `context` lives.
    std::function<void(QObject* context, std::function<void()> changed)> watchStatus;
    std::function<QFuture<void>()> syncNow;
    std::function<QFuture<std::string>()> createPairingCode;
    std::function<QFuture<std::optional<std::string>>()> checkAndRepair;
    std::function<QFuture<void>()> turnOnSync;
    std::function<QFuture<void>(const std::string& code, bool keepOwnRecords)> joinShop;
    std::function<QFuture<void>()> turnOffSync;
    std::function<QFuture<DevicesResult>()> loadDevices;
    std::function<QFuture<void>(const std::string& deviceId, const std::string& name)> renameDevice;
    std::function<QFuture<void>(const std::string& deviceId)> removeDevice;
    // Asks for a pairing code; none when cancelled.
    std::function<void(QWidget* parent, std::function<void(std::optional<std::string>)> done)> askJoinCode;
};

// The "Sync" page: whether this device syncs and the actions on it, this shop's devices, and
// joining another shop. Watches the status and the settings; every action runs through
// runSyncAction, one at a time.
class SyncScreen : public QWidget {
    Q_OBJECT
public:
    SyncScreen(state::Container& container, SyncScreenServices services, QWidget* parent = nullptr);
    ~SyncScreen() override;

    bool busy() const { return busy_; }

    // The screen's actions, as its buttons and rows start them.
    void syncNow();
    void addDevice();
    void checkAndRepair();
    void turnOnSync();
    void joinWithCode();
    void turnOffSync();
    void nameDevice(const SyncDevice& device);
    void removeDevice(const SyncDevice& device);

    // The busy wrapper of every action: busy while it runs; then, while the screen is shown,
    // the success message, or a SyncError's (or a refusal's) text; any other failure goes to
    // the error hook; in every case busy ends and the devices are loaded again. With
    // `ownerOnly` set, the signed-in user's stored row must be an owner's before the action
    // starts; otherwise "Only the owner can " + ownerOnly + "." shows and nothing is sent.
    void runSyncAction(std::function<QFuture<void>()> action, std::optional<std::string> message,
                       std::optional<std::string> ownerOnly = std::nullopt);

private:
    void rebuild();
    void setBusy(bool busy);
    void loadDevices();
    void showDevices();
    bool signedInOwner(const std::string& what);
    std::optional<std::string> setting(const char* key) const;

    state::Container& container_;
    SyncScreenServices services_;
    state::RebuildScheduler* scheduler_ = nullptr;
    bool busy_ = false;
    // The latest devices result: loading while empty and not failed.
    std::optional<DevicesResult> devices_;
    std::optional<std::string> devicesError_;
    int devicesLoad_ = 0;

    kit::SectionCard* movedCard_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* offMessage_ = nullptr;
    QPushButton* syncNow_ = nullptr;
    QPushButton* addDevice_ = nullptr;
    QPushButton* repair_ = nullptr;
    QPushButton* turnOn_ = nullptr;
    QProgressBar* busyBar_ = nullptr;
    kit::SectionCard* devicesCard_ = nullptr;
    QProgressBar* devicesLoading_ = nullptr;
    QLabel* devicesFailed_ = nullptr;
    QWidget* deviceRows_ = nullptr;
    QVBoxLayout* deviceRowsColumn_ = nullptr;
    QPushButton* join_ = nullptr;
    QPushButton* turnOff_ = nullptr;
};

// The status line of the "Sync between devices" card.
std::string syncStatusLine(const SyncStatus& status, const Clock& clock);
// A device row's subtitle: id · order numbers · last seen.
std::string deviceSubtitle(const SyncDevice& device);

} // namespace vp::sync::ui
