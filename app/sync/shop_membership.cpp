/*
 * Takes this device into a shop, from one shop to another, and out again. The functions that take
 * an engine talk to the server and then change the database in one job; those that take a
 * connection do the local part. A switch stores the credentials, sets the pull cursor back to 0,
 * sets or clears the joining mark and turns sync on, all in one transaction, so a failure leaves
 * the former membership in place. A created shop, or a join that keeps its records, then queues
 * every synced row, while a replacing join wipes them first.
 */
#include "sync/shop_membership.h"

#include "sync/promise_steps.h"

#include "backoffice/gzip_files.h"
#include "database/app_database.h"
#include "database/settings_store.h"
#include "database/sync_capture.h"
#include "platform/crypto.h"
#include "platform/record_envelope.h"
#include "shell/shop_setup.h"
#include "sync/pairing_code.h"
#include "sync/sync_records.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPromise>

#include <atomic>
#include <filesystem>
#include <limits>
#include <utility>

namespace vp::sync {

namespace fs = std::filesystem;

namespace {

// The keys a membership consists of, cleared in this order when the device leaves.
const std::vector<std::string>& membershipKeys()
{
    // The order prefix is not in this list, so a device that has left keeps the one it had.
    static const std::vector<std::string> keys{kSyncServerKey, "sync_shop",  "sync_secret", "sync_key",
                                               "sync_device",  "sync_index", kCursorKey};
    return keys;
}

// The shop-wide setting keys as bound arguments, and "?, ?, ..." for them.
sql::SqlArgs sharedSettingArgs()
{
    sql::SqlArgs args;
    for (const auto& k : db::syncedSettingKeys())
        args.push_back(k);
    return args;
}

std::string stripSlash(const std::string& address)
{
    if (!address.empty() && address.back() == '/')
        return address.substr(0, address.size() - 1);
    return address;
}

// The wipe deletes parents before their children; SQLite only lets foreign keys be switched off
// outside a transaction, so a switch that wipes turns them off around its own.
template <class F>
void withForeignKeysOff(sql::Connection& c, F&& f)
{
    const bool outer = !c.inTransaction();
    try {
        // Inside the guard: SQLite applies this pragma while preparing it, so even a statement
        // that then fails has already switched the keys off.
        if (outer)
            c.execute("PRAGMA foreign_keys = OFF");
        f();
    } catch (...) {
        // The connection outlives this call, so the keys go back on before the error travels
        // further.
        if (outer)
            c.execute("PRAGMA foreign_keys = ON");
        throw;
    }
    if (outer)
        c.execute("PRAGMA foreign_keys = ON");
}

// Callers wrap this in a transaction, so a failure halfway brings back both the rows and the
// `applying` flag, which is raised only while the deletes run.
void wipeRows(sql::Connection& c)
{
    c.execute("UPDATE sync_state SET applying = 1 WHERE id = 1");
    for (const auto& t : db::syncedTableKeys()) {
        const std::string table = t.table;
        // The settings table also holds values of this device alone, so only the shop-wide keys
        // are deleted from it.
        if (table == "settings")
            c.write("DELETE FROM settings WHERE key IN (" + placeholders(db::syncedSettingKeys().size()) + ")",
                    sharedSettingArgs(), {"settings"});
        else
            c.write("DELETE FROM " + q(table), {}, {t.table});
    }
    c.write("DELETE FROM order_drafts", {}, {"order_drafts"});
    // Emptied after the row deletes, so an entry those might have left goes too.
    c.execute("DELETE FROM sync_outbox");
    c.execute("DELETE FROM sync_known");
    c.execute("UPDATE sync_state SET applying = 0 WHERE id = 1");
}

// Rebuilds the outbox from nothing: it is emptied first, so no older entry stays beside the new
// ones, and then one INSERT per synced table adds its row ids with the same change time. The
// result is the number of queued rows. Callers supply the transaction, without which a failure
// halfway would leave a partial queue.
std::int64_t queueAll(sql::Connection& c, std::int64_t nowMs)
{
    c.execute("DELETE FROM sync_outbox");
    for (const auto& t : db::syncedTableKeys()) {
        const std::string table = t.table;
        std::string sqlText = "INSERT INTO sync_outbox (tbl, row_id, changed_at) SELECT ?, " + q(t.keyColumn) +
                              ", ? FROM " + q(table);
        // The bound values follow the question marks in the text: table name, time, then for
        // settings one value per key.
        sql::SqlArgs args{table, nowMs};
        if (table == "settings") {
            sqlText += " WHERE key IN (" + placeholders(db::syncedSettingKeys().size()) + ")";
            for (auto& a : sharedSettingArgs())
                args.push_back(std::move(a));
        }
        c.execute(sqlText, args);
    }
    return c.query("SELECT COUNT(*) FROM sync_outbox").at(0).integer(0);
}

// The whole number after `prefix` in an order number, when the rest is only digits.
std::optional<std::int64_t> sequenceAfterPrefix(const std::string& number, const std::string& prefix)
{
    // With the prefix "B", "B0042" gives 42, while "B" alone has no number after it and gives
    // none.
    if (number.size() <= prefix.size() || number.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return parseWholeNumberText(std::string_view(number).substr(prefix.size()));
}

// The counter tells apart two names made in the same millisecond, and being atomic it also does so
// across threads.
std::string uniqueName()
{
    static std::atomic<std::uint64_t> counter{0};
    return std::to_string(QDateTime::currentMSecsSinceEpoch()) + "-" + std::to_string(++counter);
}

// A reply member that must be a non-empty text.
std::string requiredText(const Json& reply, const char* name)
{
    auto v = textMember(reply, name);
    if (!v || v->empty())
        throw SyncError("The sync server's answer was incomplete. Try again in a minute.", 0);
    return *v;
}

// Indexes start at 1, so 0 or a missing number is an incomplete answer. The upper bound keeps the
// cast to int from changing the value.
int requiredIndex(const Json& reply)
{
    const Json* m = member(reply, "index");
    const auto n = m ? jsonInteger(*m) : std::nullopt;
    if (!n || *n < 1 || *n > std::numeric_limits<int>::max())
        throw SyncError("The sync server's answer was incomplete. Try again in a minute.", 0);
    return static_cast<int>(*n);
}

// The old shop learns of the leave only once this device has committed to its new one; what it
// answers no longer matters to this device.
QFuture<void> tellOldShop(const SyncClient& client, const std::optional<SyncCredentials>& old,
                          const std::string& newShop)
{
    // There is nobody to tell without a former shop. After joining the same shop again, a leave
    // would go to the very shop the device has just joined.
    if (!old || old->shop == newShop)
        return QtFuture::makeReadyFuture();
    Json body = Json::object();
    body["device"] = old->device;
    return client.callSyncApi("POST", "leave", *old, body)
        .then([](Json) {})
        .onFailed([](const SyncError&) {})
        .onFailed([](const SyncTimeoutError&) {});
}

} // namespace

void setSyncEnabled(sql::Connection& c, bool on)
{
    // `applying` is lowered along with the change, so a raised flag does not carry over into the
    // new state.
    c.execute("UPDATE sync_state SET enabled = ?, applying = 0 WHERE id = 1", {std::int64_t(on ? 1 : 0)});
}

// Ends the membership on this device only: sync goes off, the queue and the known rows are
// emptied, and the membership settings become empty texts. The shop's records themselves stay. One
// transaction covers it all, so sync cannot be left on with half its credentials gone.
void clearMembership(sql::Connection& c)
{
    c.transaction([&] {
        setSyncEnabled(c, false);
        c.execute("DELETE FROM sync_outbox");
        c.execute("DELETE FROM sync_known");
        std::vector<std::pair<std::string, std::string>> cleared;
        for (const auto& k : membershipKeys())
            cleared.emplace_back(k, "");
        cleared.emplace_back(kDeviceSecretKey, "");
        cleared.emplace_back(shell::kJoiningShopSetting, "");
        db::writeSettings(c, cleared);
    });
}

// Stores everything a membership needs in one call, with the data key as base64url text and the
// address without its closing slash. The order prefix is worked out from the index and replaces
// the stored one, so a caller that wants the old prefix has to read it before this call and write
// it back after.
void saveCredentials(sql::Connection& c, const SyncCredentials& credentials, const std::string& serverAddress)
{
    db::writeSettings(c, {{kSyncServerKey, stripSlash(serverAddress)},
                          {kSyncMovedFromKey, ""},
                          {"sync_shop", credentials.shop},
                          {"sync_secret", credentials.secret},
                          {"sync_key", crypto::encodeBase64UrlNoPad(credentials.key)},
                          {"sync_device", credentials.device},
                          {"sync_index", std::to_string(credentials.index)},
                          {kOrderPrefixKey, orderPrefixForIndex(credentials)},
                          {kDeviceSecretKey, credentials.deviceSecret}});
}

void wipeSyncedData(sql::Connection& c)
{
    withForeignKeysOff(c, [&] { c.transaction([&] { wipeRows(c); }); });
}

std::int64_t requeueAllRows(sql::Connection& c, std::int64_t nowMs)
{
    return c.transaction([&] { return queueAll(c, nowMs); });
}

// Makes sure the next order number lies above every order of this device's prefix, and never
// lowers it. With prefix "B", orders B0007 and B0042 and a stored 10, the highest is 42 and the
// result 43; a stored 50 would stay 50. With no orders and nothing stored, 1 is written.
std::int64_t raiseNextOrderNumber(sql::Connection& c)
{
    const std::string prefix = db::readSetting(c, kOrderPrefixKey).value_or("");
    std::int64_t highest = 0;
    // Only the numbers of this prefix: a letter-free prefix must not count "B0042" as 42.
    const auto rows = c.query("SELECT number FROM orders WHERE substr(number, 1, ?) = ?",
                              {static_cast<std::int64_t>(prefix.size()), prefix});
    // An empty prefix matches every order in the query, so the digits-only test here is what
    // leaves out numbers that begin with a letter.
    for (const auto& r : rows)
        if (const auto n = sequenceAfterPrefix(r.text(0), prefix))
            highest = std::max(highest, *n);
    const auto stored = db::readSetting(c, kNextOrderNoKey);
    const std::int64_t current = stored ? parseWholeNumberText(*stored).value_or(1) : 1;
    const std::int64_t next = std::max(current, highest + 1);
    // Called once the shop's first records are in: the join has nothing left to wait for.
    c.transaction([&] {
        // Written only when missing or changed, so a repeated call leaves the settings alone.
        if (!stored || next != current)
            db::writeSetting(c, kNextOrderNoKey, std::to_string(next));
        if (db::readSetting(c, shell::kJoiningShopSetting).value_or("") != "")
            db::writeSetting(c, shell::kJoiningShopSetting, "");
    });
    return next;
}

// The new shop starts from this device's records, which is why every synced row is queued for the
// server.
void switchToCreatedShop(sql::Connection& c, const ShopSwitch& s)
{
    c.transaction([&] {
        saveCredentials(c, s.credentials, s.serverAddress);
        db::writeSettings(c, {{kCursorKey, "0"}, {shell::kJoiningShopSetting, ""}});
        setSyncEnabled(c, true);
        // Comes last because it empties the outbox first: whatever the steps above may have queued
        // gives way to the full list.
        queueAll(c, s.nowMs);
    });
}

void switchJoinKeepingRecords(sql::Connection& c, const ShopSwitch& s)
{
    c.transaction([&] {
        // Read before saveCredentials overwrites it. The orders that stay carry this prefix, and
        // raiseNextOrderNumber looks only at orders of the stored prefix, so a new one would make
        // it overlook them.
        const auto prefix = db::readSetting(c, kOrderPrefixKey);
        saveCredentials(c, s.credentials, s.serverAddress);
        if (prefix)
            db::writeSetting(c, kOrderPrefixKey, *prefix);
        // Its own records, staff among them, stay: nothing to wait for.
        db::writeSettings(c, {{kCursorKey, "0"}, {shell::kJoiningShopSetting, ""}});
        setSyncEnabled(c, true);
        queueAll(c, s.nowMs);
    });
}

// The wipe and the new membership are one transaction: either the old records are still there or
// the device belongs to the new shop. Nothing is queued, since no synced row of its own is left to
// send. The joining mark stays "true" and the order number at 1 until raiseNextOrderNumber runs
// after the first records have arrived.
void switchJoinReplacingRecords(sql::Connection& c, const ShopSwitch& s)
{
    withForeignKeysOff(c, [&] {
        c.transaction([&] {
            wipeRows(c);
            saveCredentials(c, s.credentials, s.serverAddress);
            db::writeSettings(c, {{kCursorKey, "0"}, {kNextOrderNoKey, "1"}, {shell::kJoiningShopSetting, "true"}});
            setSyncEnabled(c, true);
        });
    });
}

// Proves that the copy can be restored by doing it: unpacks it into a temporary file, opens that
// read-only and lets SQLite check it. Every failure on the way ends as the same SyncError. With no
// temporary folder given, the file is made beside the copy.
void checkSafetyCopy(const std::string& path, const std::string& temporaryFolder, const Clock& clock)
{
    const std::string folder = temporaryFolder.empty() ? fs::path(path).parent_path().string() : temporaryFolder;
    const std::string readBack = (fs::path(folder) / ("vp-safety-check-" + uniqueName() + ".sqlite")).string();
    // SQLite can leave -wal and -shm files beside a database, so they go too. Errors are ignored
    // because a failed clean-up must not change the verdict on the copy.
    auto removeReadBack = [&] {
        std::error_code ignored;
        fs::remove(readBack, ignored);
        fs::remove(readBack + "-wal", ignored);
        fs::remove(readBack + "-shm", ignored);
    };
    try {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            throw std::runtime_error("the copy is missing");
        // Two leading bytes are enough to recognise gzip, so another kind of file is turned away
        // before any unpacking.
        if (!backoffice::isGzip(backoffice::firstBytes(path, 2)))
            throw std::runtime_error("the copy is not gzip data");
        backoffice::gunzipInto(path, readBack);
        bool sound = false;
        {
            // The inner block closes the reader before the file is removed; Windows refuses to
            // delete a file that SQLite still holds open.
            const auto reader = sql::Connection::openReadOnly(readBack, clock);
            const auto rows = reader->query("PRAGMA integrity_check");
            // integrity_check answers a sound database with the single row "ok" and a damaged one
            // with rows that describe the problems.
            sound = rows.size() == 1 && rows[0].text(0) == "ok";
        }
        if (!sound)
            throw std::runtime_error("the copy is not a sound database");
    } catch (...) {
        removeReadBack();
        throw SyncError(kSafetyCopyFailedMessage, 0);
    }
    removeReadBack();
}

// Runs in four steps, each starting once the one before has succeeded: claim the sealed identity
// with the code, join the shop with it, copy and switch the database, and tell the old shop. Local
// records and settings change only in the third, so a wrong code or a server that refuses leaves
// this device as it was.
QFuture<SyncCredentials> joinWithCode(const SyncEngine& engine, JoinRequest request)
{
    const auto code = normalizePairingCode(request.typedCode);
    // Bad input comes back as a failed future, not as an exception from the call, so the caller
    // handles it where it handles the server's errors.
    if (!code)
        return failedFuture<SyncCredentials>(std::make_exception_ptr(SyncError(kBadPairingCodeMessage, 0)));
    if (!request.safetyCopy)
        return failedFuture<SyncCredentials>(
            std::make_exception_ptr(std::invalid_argument("A join needs its safety copy")));

    const SyncClient client = engine.client();
    // Kept as a plain pointer, so the database must outlive the chain. The request is shared
    // between the steps because more than one of them reads it.
    db::AppDatabase* database = &engine.database();
    auto req = std::make_shared<JoinRequest>(std::move(request));
    auto* context = QCoreApplication::instance();

    return derivePairingKeys(*code)
        .then(context,
              [client, req](PairingKeys keys) {
                  Json body = Json::object();
                  body["lookup"] = keys.lookup;
                  // The device holds no credentials for this shop yet, so the claim goes out
                  // without any and the device id is passed separately.
                  return client.callSyncApi("POST", "claim", std::nullopt, body, req->deviceId)
                      .then([blobKey = keys.blobKey](Json reply) {
                          const auto blob = textMember(reply, "blob");
                          if (!blob)
                              throw SyncError(kPairingBlobUnreadableMessage, 0);
                          return openPairingPayload(*blob, blobKey);
                      });
              })
        .unwrap()
        .then(context,
              [client, req](PairingPayload payload) {
                  SyncCredentials joining;
                  joining.shop = payload.shop;
                  joining.secret = payload.secret;
                  joining.key = payload.key;
                  joining.device = req->deviceId;
                  // Stands in until the reply brings the real index, which requiredIndex holds to
                  // 1 or more.
                  joining.index = 0;
                  Json body = Json::object();
                  body["name"] = req->deviceName;
                  return client.callSyncApi("POST", "join", joining, body).then([joining](Json reply) {
                      SyncCredentials joined = joining;
                      joined.index = requiredIndex(reply);
                      joined.deviceSecret = requiredText(reply, kDeviceSecretMember);
                      return joined;
                  });
              })
        .unwrap()
        .then(context,
              [client, req, database](SyncCredentials joined) {
                  const std::string server = client.baseUrl().toStdString();
                  // The copy, its read-back and the switch are one job: nothing else writes
                  // between the copy and the wipe.
                  return database->run([req, joined, server](sql::Connection& c) {
                      // A damaged old key only means the old shop cannot be told.
                      std::optional<SyncCredentials> old;
                      // Read before the switch overwrites the stored credentials; tellOldShop
                      // needs them once the switch is done.
                      try {
                          old = loadCredentials(c);
                      } catch (const SyncError&) {
                      }
                      std::string copy;
                      try {
                          copy = req->safetyCopy(c);
                      } catch (...) {
                          throw SyncError(kSafetyCopyFailedMessage, 0);
                      }
                      // Has to pass before either switch. It throws on a bad copy, which ends the
                      // job with the records and the membership untouched.
                      checkSafetyCopy(copy, req->temporaryFolder, c.clock());
                      const ShopSwitch s{joined, server, c.clock().nowMs()};
                      if (req->keepOwnRecords)
                          switchJoinKeepingRecords(c, s);
                      else
                          switchJoinReplacingRecords(c, s);
                      return std::make_pair(old, joined);
                  });
              })
        .unwrap()
        .then(context,
              [client](std::pair<std::optional<SyncCredentials>, SyncCredentials> done) {
                  // By now the switch is committed, so the old shop is told last and the joined
                  // credentials are the result.
                  const SyncCredentials joined = done.second;
                  return tellOldShop(client, done.first, joined.shop).then([joined] { return joined; });
              })
        .unwrap();
}

QFuture<SyncCredentials> createShop(const SyncEngine& engine, std::string deviceId, std::string deviceName)
{
    const SyncClient client = engine.client();
    db::AppDatabase* database = &engine.database();
    Json body = Json::object();
    body["name"] = deviceName;
    return client.callSyncApi("POST", "create", std::nullopt, body, deviceId)
        .then(QCoreApplication::instance(),
              [client, database, deviceId](Json reply) {
                  // Every member of the reply is checked before the database job starts, so an
                  // incomplete answer changes nothing on this device.
                  SyncCredentials made;
                  made.shop = requiredText(reply, "shop");
                  made.secret = requiredText(reply, "secret");
                  made.index = requiredIndex(reply);
                  made.deviceSecret = requiredText(reply, kDeviceSecretMember);
                  made.device = deviceId;
                  // The data key is made here and is not part of the create request. Other devices
                  // get it inside the sealed pairing payload.
                  made.key = crypto::randomBytes(crypto::kEnvelopeKeyBytes);
                  const std::string server = client.baseUrl().toStdString();
                  return database->run([made, server](sql::Connection& c) {
                      switchToCreatedShop(c, ShopSwitch{made, server, c.clock().nowMs()});
                      return made;
                  });
              })
        .unwrap();
}

// The server is told first because the request needs the credentials that clearMembership then
// blanks. A SyncError from the server is swallowed, so a refusal does not keep the device in the
// shop. Without credentials, or when the options say not to notify, only the local clearing runs.
QFuture<void> leaveShop(const SyncEngine& engine, LeaveOptions options)
{
    const SyncClient client = engine.client();
    db::AppDatabase* database = &engine.database();
    return engine.loadCredentials()
        .then(QCoreApplication::instance(),
              [client, options](std::optional<SyncCredentials> credentials) {
                  if (!credentials || !options.notifyServer)
                      return QtFuture::makeReadyFuture();
                  Json body = Json::object();
                  body["device"] = credentials->device;
                  return client.callSyncApi("POST", "leave", *credentials, body)
                      .then([](Json) {})
                      .onFailed([](const SyncError&) {});
              })
        .unwrap()
        .then(QCoreApplication::instance(), [database] {
            return database->run([](sql::Connection& c) {
                clearMembership(c);
                // The 0 only gives the job a result to carry; the last step drops it.
                return 0;
            });
        })
        .unwrap()
        .then([](int) {});
}

namespace {

// Sends one request under this device's own credentials and drops the reply. An exception thrown
// inside the step becomes the failure of the returned future, so with sync off the caller gets a
// SyncError there and nothing is sent.
QFuture<void> callAsMember(const SyncEngine& engine, std::string operation, Json body)
{
    const SyncClient client = engine.client();
    return engine.loadCredentials()
        .then(QCoreApplication::instance(),
              [client, operation = std::move(operation), body = std::move(body)](
                  std::optional<SyncCredentials> credentials) {
                  if (!credentials)
                      throw SyncError("Sync is off", 0);
                  return client.callSyncApi("POST", operation, *credentials, body).then([](Json) {});
              })
        .unwrap();
}

} // namespace

// Uses the same "leave" operation as leaveShop, but the body names the device to take out while
// the credentials remain this device's. Nothing changes in the local database, and a failure
// reaches the caller.
QFuture<void> removeDevice(const SyncEngine& engine, std::string deviceId)
{
    Json body = Json::object();
    body["device"] = std::move(deviceId);
    return callAsMember(engine, "leave", std::move(body));
}

QFuture<void> renameDevice(const SyncEngine& engine, std::string deviceId, std::string name)
{
    Json body = Json::object();
    body["device"] = std::move(deviceId);
    body["name"] = std::move(name);
    return callAsMember(engine, "rename", std::move(body));
}

QFuture<std::int64_t> raiseNextOrderNumber(const SyncEngine& engine)
{
    // The connection argument picks the other overload, which does the work; this one only runs it
    // as a database job.
    return engine.database().run([](sql::Connection& c) { return raiseNextOrderNumber(c); });
}

} // namespace vp::sync
