#pragma once

// One sync run and the small server and outbox questions the controller asks between runs.

#include "sync/sync_engine.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vp::sync {

inline constexpr const char* kSyncOffMessage = "Sync is off";

// What a run hands back: nothing yet, but a type of its own so a run is named in signatures.
struct SyncRunResult {};

// Push, pull and, when the pull applied rows, the merged-package repair on the database worker
// with a second push when it split a package. Fails with SyncError "Sync is off" (status 0)
// without credentials, or with what push and pull fail with.
QFuture<SyncRunResult> runSyncOnce(const SyncEngine& engine);

// The address of the sync service devices used before sync_server was recorded (a build
// constant); a device with credentials and no sync_server belongs to it.
QString olderSyncBaseUrl();

// The text without one trailing "/".
std::string stripTrailingSlash(std::string text);
QString stripTrailingSlash(QString text);

// Whether the shop's server moved away from the engine's base address: the server the
// credentials belong to (sync_server, the older address when empty), against the base address.
// Moved: leaves the shop without telling the server, stores the old address in sync_moved_from
// and returns it. Not moved: stores the normalised address when the stored text differs, and
// returns none. Without credentials none at once.
QFuture<std::optional<std::string>> checkServerMoved(const SyncEngine& engine, const QString& olderUrl);

// A device of the shop as the server lists it.
struct SyncDevice {
    std::string device;
    std::optional<std::string> name;
    int idx = 0;
    std::optional<std::string> last_seen;

    bool operator==(const SyncDevice& o) const = default;
};

// This device's id (none without credentials) and the shop's devices.
struct DevicesResult {
    std::optional<std::string> ownId;
    std::vector<SyncDevice> devices;
};

// Reads the server's devices list; entries without a text id are skipped, members of another
// kind read as absent.
std::vector<SyncDevice> devicesFromReply(const Json& reply);

// GET devices with the credentials.
QFuture<std::vector<SyncDevice>> listDevices(const SyncEngine& engine, const SyncCredentials& credentials);

// Without credentials no id and no devices; otherwise the credentials' device id and the list.
QFuture<DevicesResult> loadDevices(const SyncEngine& engine);

// The number of rows waiting in sync_outbox.
QFuture<std::int64_t> countPendingChanges(const SyncEngine& engine);

} // namespace vp::sync
