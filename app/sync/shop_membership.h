#pragma once

// Which shop this device syncs with: creating a shop, joining one with a code, leaving, and
// acting on the shop's other devices. Each change of shop is one local switch written in a
// single transaction, so a crash or a failed write leaves the device wholly in its old shop or
// wholly in its new one, never with mixed credentials or an emptied database under the old shop.
//
// The plain functions over a connection run on the database's worker; the asynchronous ones
// talk to the server and run their database halves as single jobs there.

#include "platform/sql/connection.h"
#include "sync/sync_client.h"
#include "sync/sync_engine.h"

#include <QFuture>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vp::sync {

// The name every create and join gives this device until someone renames it.
inline constexpr const char* kDefaultDeviceName = "Windows PC";

inline constexpr const char* kSyncServerKey = "sync_server";
inline constexpr const char* kSyncMovedFromKey = "sync_moved_from";
inline constexpr const char* kNextOrderNoKey = "next_order_no";
inline constexpr const char* kOrderPrefixKey = "order_prefix";

// A safety copy could not be made whole, or did not read back as a sound database: the join
// stops before anything local changes.
inline constexpr const char* kSafetyCopyFailedMessage =
    "The backup before joining could not be made, so nothing was changed on this device. "
    "Check the free space on the disk and try again.";

// ---- Local steps, on the database's worker ----

// sync_state row 1: enabled as given, applying 0.
void setSyncEnabled(sql::Connection& c, bool on);

// The local half of leaving a shop, in one transaction: sync disabled, outbox and known rows
// emptied, the seven sync keys (sync_server, sync_shop, sync_secret, sync_key, sync_device,
// sync_index, sync_cursor) and this device's own secret cleared. sync_last_ok stays.
void clearMembership(sql::Connection& c);

// Writes the credentials' settings (sync_server = the client's base address without a trailing
// "/", sync_moved_from = "", sync_shop, sync_secret, sync_key, sync_device, sync_index,
// order_prefix, and the device's own secret) in one transaction.
void saveCredentials(sql::Connection& c, const SyncCredentials& credentials, const std::string& serverAddress);

// Deletes the shop's records on this device in one transaction (inside the caller's when there
// is one): every synced table, only the shop-wide settings, drafts, outbox and known rows. The
// sync triggers queue nothing meanwhile. Device-local settings stay.
void wipeSyncedData(sql::Connection& c);

// Queues every synced row (deleted ones too; for settings only the shop-wide keys) with one
// changed_at, after emptying the outbox, in one transaction. Returns the number queued.
std::int64_t requeueAllRows(sql::Connection& c, std::int64_t nowMs);

// Sets next_order_no above the highest order number this device's prefix has made in the shop
// (numbers of other devices' prefixes do not count), so a device that comes back under an index
// it had before never repeats a number. Never lowers it. Also ends the wait for the shop's first
// records that a replacing join starts (the set-up screen's joining view). Returns the value
// stored.
std::int64_t raiseNextOrderNumber(sql::Connection& c);

// The local switches. Each writes everything it changes in one transaction; a failure anywhere
// rolls all of it back. `serverAddress` is the client's base address.
struct ShopSwitch {
    SyncCredentials credentials;
    std::string serverAddress;
    std::int64_t nowMs = 0; // changed_at of the requeued rows
};
// A new shop: credentials, cursor 0, enabled, every row queued.
void switchToCreatedShop(sql::Connection& c, const ShopSwitch& s);
// A join that keeps this device's records: credentials, the old order_prefix back when it was
// stored, cursor 0, enabled, every row queued.
void switchJoinKeepingRecords(sql::Connection& c, const ShopSwitch& s);
// A join that takes the shop's records: wipe, credentials, cursor 0, next_order_no 1, enabled,
// and the wait for the shop's records begun (shell::kJoiningShopSetting).
void switchJoinReplacingRecords(sql::Connection& c, const ShopSwitch& s);

// Decompresses the safety copy into the temporary folder and runs "PRAGMA integrity_check" on
// it; throws SyncError with kSafetyCopyFailedMessage when the file is missing, is not whole
// gzip data, or the database is not sound. The decompressed file is removed in every case.
void checkSafetyCopy(const std::string& path, const std::string& temporaryFolder, const Clock& clock);

// ---- Operations with the server ----

// Makes the safety copy on the database's worker and returns its path (backupBeforeJoin over
// the database, in the program).
using SafetyCopyAction = std::function<std::string(sql::Connection&)>;

struct JoinRequest {
    std::string typedCode;       // as the person typed or scanned it
    SafetyCopyAction safetyCopy; // must be given
    std::string temporaryFolder; // where the copy is read back
    std::string deviceId;
    bool keepOwnRecords = false;
    std::string deviceName = kDefaultDeviceName;
};

// Claims the code, opens the shop's identity, joins the shop, makes and checks the safety copy,
// then switches this device over in one transaction; only after that commit is the old shop
// (when there was another) told that this device left. Fails with SyncError: a code not in a
// code's form before any request ("That code should look like VP7K-2QXM."), an unreadable blob,
// a reply lacking a member, a failed copy; the device is then unchanged.
QFuture<SyncCredentials> joinWithCode(const SyncEngine& engine, JoinRequest request);

// Creates a shop on the server with this device as its first device, then switches over.
QFuture<SyncCredentials> createShop(const SyncEngine& engine, std::string deviceId,
                                    std::string deviceName = kDefaultDeviceName);

struct LeaveOptions {
    bool notifyServer = true;
};
// Tells the server (when asked and there are credentials; a SyncError of that call is ignored),
// then clearMembership.
QFuture<void> leaveShop(const SyncEngine& engine, LeaveOptions options = {});

// Act on another device of the shop; nothing changes on this one. SyncError without
// credentials or when the server refuses.
QFuture<void> removeDevice(const SyncEngine& engine, std::string deviceId);
QFuture<void> renameDevice(const SyncEngine& engine, std::string deviceId, std::string name);

// raiseNextOrderNumber as a job on the engine's database.
QFuture<std::int64_t> raiseNextOrderNumber(const SyncEngine& engine);

} // namespace vp::sync
