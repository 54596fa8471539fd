#include "sync_service.h"

#include "device_secrets.h"
#include "server_crypto.h"
#include "text_checks.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <ctime>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vp::syncserver {

using json = nlohmann::json;

namespace {

// A failure of the database, turned into a 500 whose text names neither SQL nor data.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A request the server refuses with a status and a readable message.
struct Refusal {
    int status;
    std::string message;
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw StorageError(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text)
    {
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bindBlob(int index, std::string_view bytes)
    {
        check(sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, std::int64_t value)
    {
        check(sqlite3_bind_int64(stmt_, index, value));
        return *this;
    }
    Statement& bindNull(int index)
    {
        check(sqlite3_bind_null(stmt_, index));
        return *this;
    }
    Statement& bindTextOrNull(int index, const std::optional<std::string>& text)
    {
        return text ? bind(index, *text) : bindNull(index);
    }

    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw StorageError(sqlite3_errmsg(db_));
    }
    void run()
    {
        while (step()) {
        }
    }
    void reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string text(int column) const
    {
        const auto* data = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                    : std::string();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw StorageError(sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void execute(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StorageError(message);
    }
}

// BEGIN IMMEDIATE on construction, ROLLBACK unless commit() ran.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db) : db_(db) { execute(db_, "BEGIN IMMEDIATE"); }
    ~WriteTransaction()
    {
        if (!done_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Returns once the commit is durable (synchronous=FULL).
    void commit()
    {
        execute(db_, "COMMIT");
        done_ = true;
    }

private:
    sqlite3* db_;
    bool done_ = false;
};

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS shops (
  id TEXT PRIMARY KEY,
  secret_hash BLOB NOT NULL,
  created_at INTEGER NOT NULL,
  last_s INTEGER NOT NULL DEFAULT 0,
  next_index INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS devices (
  shop TEXT NOT NULL REFERENCES shops(id),
  device TEXT NOT NULL,
  idx INTEGER NOT NULL,
  name TEXT,
  removed INTEGER NOT NULL DEFAULT 0,
  last_seen INTEGER,
  secret_hash BLOB,
  PRIMARY KEY (shop, device),
  UNIQUE (shop, idx)
);
CREATE TABLE IF NOT EXISTS records (
  shop TEXT NOT NULL REFERENCES shops(id),
  t TEXT NOT NULL,
  id TEXT NOT NULL,
  u INTEGER NOT NULL,
  by TEXT NOT NULL,
  d TEXT NOT NULL,
  s INTEGER NOT NULL,
  PRIMARY KEY (shop, t, id)
);
CREATE UNIQUE INDEX IF NOT EXISTS records_by_position ON records (shop, s);
CREATE TABLE IF NOT EXISTS pairings (
  lookup_hash BLOB PRIMARY KEY,
  shop TEXT NOT NULL REFERENCES shops(id),
  blob TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS claims (
  shop TEXT NOT NULL REFERENCES shops(id),
  device TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  PRIMARY KEY (shop, device)
);
)sql";

// A file written before devices had secrets of their own gains the column; its rows stay
// without one, and those devices are refused until they join again with a code.
void addDeviceSecretColumn(sqlite3* db)
{
    WriteTransaction transaction(db);
    {
        Statement columns(db, "PRAGMA table_info(devices)");
        while (columns.step())
            if (columns.text(1) == "secret_hash")
                return;
    }
    execute(db, "ALTER TABLE devices ADD COLUMN secret_hash BLOB");
    transaction.commit();
}

// Invalid UTF-8 that got past every check still never turns a reply into a failure.
std::string dumped(const json& body)
{
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

json errorBody(const std::string& message)
{
    return json{{"error", message}};
}

ApiReply replyWith(int status, const json& body)
{
    ApiReply reply;
    reply.status = status;
    reply.body = dumped(body);
    return reply;
}

ApiReply refusal(int status, const std::string& message)
{
    return replyWith(status, errorBody(message));
}

// A device id without that device's own secret. Devices read a 403 as their removal from the
// shop, which is what such a device is to the shop.
ApiReply notAMember()
{
    return refusal(403, "This device is not part of the shop's sync. Join again with a new code "
                        "from a device of the shop.");
}

ApiReply tooManyRequests()
{
    return refusal(429, "Too many requests from this network. Wait a few minutes and try again.");
}

// Never 403: devices read a 403 as their removal from the shop.
ApiReply notAccepted()
{
    return refusal(401, "The shop's sync key was not accepted. Join the shop again with a code "
                        "from another device.");
}

bool isBlank(std::string_view text)
{
    for (const char c : text)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

// A short identifier sent by a device: 1 to `limit` characters of valid UTF-8, no control
// characters. Headers arrive as raw bytes, and a stored text is sent back in JSON replies.
bool isShortText(std::string_view text, std::size_t limit)
{
    return !text.empty() && isValidUtf8(text) && characterCount(text) <= limit
        && !hasControlCharacter(text);
}

// A stored text for a reply. Rows written before the checks above may hold bytes that JSON
// cannot carry; they go out escaped rather than failing every reply that holds them.
std::string sendable(std::string text)
{
    return isValidUtf8(text) ? text : escapeInvalidUtf8(text);
}


std::optional<std::int64_t> parseWholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// A JSON integer that fits a signed 64-bit number and is not negative.
std::optional<std::int64_t> wholeNumberMember(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if (v < 0)
            return std::nullopt;
        return v;
    }
    return std::nullopt;
}

const std::string* textMember(const json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return nullptr;
    return it->get_ptr<const std::string*>();
}

// The device's name from a body: absent or null gives none; otherwise 1 to `limit` characters.
std::optional<std::optional<std::string>> deviceNameMember(const json& body, std::size_t limit)
{
    const auto it = body.find("name");
    if (it == body.end() || it->is_null())
        return std::optional<std::string>();
    if (!it->is_string())
        return std::nullopt;
    const auto& name = it->get_ref<const std::string&>();
    if (!isShortText(name, limit) || isBlank(name))
        return std::nullopt;
    return std::optional<std::string>(name);
}

} // namespace

std::string isoUtc(std::int64_t ms)
{
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

struct SyncService::Context {
    const ApiRequest& request;
    json body;
    std::int64_t now = 0;
    std::string shop;   // set once the bearer was accepted
    std::string device; // the x-vp-device header, once checked
    bool headersOnly = false; // admit(): stop before the body
};

SyncService::SyncService(const std::string& databasePath, const Clock& clock, Limits limits)
    : clock_(clock),
      limits_(limits),
      creates_(limits.createsPerAddress, limits.addressWindowMs),
      claims_(limits.claimsPerAddress, limits.addressWindowMs),
      refusedBearers_(limits.refusedBearersPerAddress, limits.addressWindowMs)
{
    // The file holds the shops' secret hashes: only the server's user may read it. SQLite gives
    // its journal files the mode of the database file.
    const int made = ::open(databasePath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0)
        ::close(made);
    if (sqlite3_open_v2(databasePath.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open the database " + databasePath + ": " + message);
    }
    try {
        sqlite3_busy_timeout(db_, limits_.busyTimeoutMs);
        execute(db_, "PRAGMA journal_mode = WAL");
        execute(db_, "PRAGMA synchronous = FULL");
        execute(db_, "PRAGMA foreign_keys = ON");
        execute(db_, kSchema);
        addDeviceSecretColumn(db_);
    } catch (const std::exception& e) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot set up the database " + databasePath + ": " + e.what());
    }
}

SyncService::~SyncService()
{
    sqlite3_close(db_);
}

ApiReply SyncService::handle(const ApiRequest& request)
{
    return run(request, false);
}

std::optional<ApiReply> SyncService::admit(const ApiRequest& request)
{
    ApiReply reply = run(request, true);
    if (reply.status == 0)
        return std::nullopt;
    return reply;
}

ApiReply SyncService::run(const ApiRequest& request, bool headersOnly)
{
    Context context{request, json(), clock_.nowMs(), {}, {}, headersOnly};
    ApiReply reply;
    try {
        reply = dispatch(context);
    } catch (const StorageError& e) {
        reply = refusal(500, "The sync server could not store the data. Sync will try again later.");
        reply.note = std::string("storage: ") + e.what();
    } catch (const std::exception& e) {
        reply = refusal(500, "The sync server failed. Sync will try again later.");
        reply.note = e.what();
    }
    if (reply.shop.empty())
        reply.shop = context.shop;
    if (reply.device.empty())
        reply.device = context.device;
    return reply;
}

ApiReply SyncService::dispatch(Context& context)
{
    using Handler = ApiReply (SyncService::*)(Context&);
    // Who may call an operation: anyone, a holder of the shop's bearer, or one of its devices.
    enum class Access { open, shop, member };
    struct Operation {
        const char* name;
        const char* method;
        Access access;
        Handler handler;
    };
    static const Operation operations[] = {
        {"pull", "GET", Access::member, &SyncService::pull},
        {"push", "POST", Access::member, &SyncService::push},
        {"counts", "GET", Access::member, &SyncService::counts},
        {"devices", "GET", Access::member, &SyncService::devices},
        {"create", "POST", Access::open, &SyncService::create},
        {"pair", "POST", Access::member, &SyncService::pair},
        {"claim", "POST", Access::open, &SyncService::claim},
        {"join", "POST", Access::shop, &SyncService::join},
        {"leave", "POST", Access::member, &SyncService::leave},
        {"rename", "POST", Access::member, &SyncService::rename},
    };
    const auto& request = context.request;
    const Operation* operation = nullptr;
    for (const auto& candidate : operations)
        if (request.operation == candidate.name)
            operation = &candidate;
    if (!operation)
        return refusal(404, "There is no such sync operation.");
    if (request.method != operation->method)
        return refusal(405, std::string("This sync operation takes ") + operation->method + ".");

    // The bearer and the device come from the headers and are checked before the body is
    // even read: a stranger's upload costs neither memory nor parsing.
    // An open operation does its lock-free work first and takes the lock itself.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (operation->access != Access::open) {
        lock.lock();
        auto refused = operation->access == Access::member ? authenticateMember(context)
                                                           : authenticate(context);
        if (refused)
            return *refused;
    }
    if (context.headersOnly) {
        ApiReply admitted;
        admitted.status = 0;
        return admitted;
    }
    if (request.body.size() > limits_.maxBodyBytes)
        return refusal(413, "The request is too large for the sync server.");
    if (request.method == "POST")
        context.body = json::parse(request.body, nullptr, false);
    // Checked after the bearer, so that a stranger learns nothing more.
    if (request.method == "POST" && !context.body.is_object())
        return refusal(400, "The request body is not a JSON object.");
    return (this->*(operation->handler))(context);
}

std::optional<ApiReply> SyncService::authenticate(Context& context)
{
    const auto& client = context.request.client;
    // An address that keeps presenting wrong bearers is not even checked any more.
    if (!client.empty() && refusedBearers_.exhausted(client, context.now))
        return tooManyRequests();
    auto refused = checkBearer(context);
    if (refused && !client.empty())
        refusedBearers_.add(client, context.now);
    return refused;
}

std::optional<ApiReply> SyncService::checkBearer(Context& context)
{
    const auto& request = context.request;
    static const std::string prefix = "Bearer ";
    const auto& header = request.authorization;
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return notAccepted();
    const std::string token = header.substr(prefix.size());
    const auto dot = token.find('.');
    if (dot == std::string::npos || dot == 0 || token.size() > 1024)
        return notAccepted();
    const std::string shop = token.substr(0, dot);
    const std::string presented = sha256(std::string_view(token).substr(dot + 1));

    std::string stored;
    {
        Statement query(db_, "SELECT secret_hash FROM shops WHERE id = ?");
        query.bind(1, shop);
        if (query.step())
            stored = query.text(0);
    }
    // An unknown shop costs the same comparison as a known one.
    const bool known = !stored.empty();
    if (!known)
        stored = std::string(presented.size(), '\0');
    const bool matches = constantTimeEqual(presented, stored);
    if (!known || !matches)
        return notAccepted();
    context.shop = shop;
    return std::nullopt;
}

std::optional<ApiReply> SyncService::authenticateMember(Context& context)
{
    if (auto refused = authenticate(context))
        return refused;
    return requireMember(context);
}

std::optional<ApiReply> SyncService::readDevice(Context& context)
{
    const auto& device = context.request.device;
    if (!device || !isShortText(*device, limits_.maxDeviceIdChars))
        return refusal(400, "The request does not name this device.");
    context.device = *device;
    return std::nullopt;
}

std::optional<ApiReply> SyncService::readNewDevice(Context& context,
                                                   std::optional<std::string>& name)
{
    if (auto refused = readDevice(context))
        return refused;
    auto given = deviceNameMember(context.body, limits_.maxDeviceNameChars);
    if (!given)
        return refusal(400, "A device name has 1 to 100 characters.");
    name = std::move(*given);
    return std::nullopt;
}

std::optional<ApiReply> SyncService::requireMember(Context& context)
{
    if (auto refused = readDevice(context))
        return refused;
    Statement query(db_, "SELECT removed, last_seen, secret_hash FROM devices "
                         "WHERE shop = ? AND device = ?");
    query.bind(1, context.shop).bind(2, context.device);
    const bool known = query.step();
    std::optional<std::string> storedHash;
    if (known && !query.isNull(2))
        storedHash = query.text(2);
    // Compared before any refusal, so an unknown device costs what a wrong secret does.
    const bool ownSecret = deviceSecretMatches(context.request.deviceSecret, storedHash);
    if (!known)
        return notAMember();
    if (query.integer(0) != 0)
        return refusal(403, "This device was removed from the shop's sync.");
    if (!ownSecret)
        return notAMember();
    const bool stale = query.isNull(1)
        || context.now - query.integer(1) >= limits_.lastSeenResolutionMs
        || context.now < query.integer(1);
    if (stale) {
        Statement update(db_, "UPDATE devices SET last_seen = ? WHERE shop = ? AND device = ?");
        update.bind(1, context.now).bind(2, context.shop).bind(3, context.device).run();
    }
    return std::nullopt;
}

ApiReply SyncService::create(Context& context)
{
    std::optional<std::string> name;
    if (auto refused = readNewDevice(context, name))
        return *refused;

    if (!context.request.client.empty() && !creates_.take(context.request.client, context.now))
        return tooManyRequests();

    const std::string shop = hexEncode(secureRandomBytes(16));
    const std::string secret = base64UrlNoPad(secureRandomBytes(32));
    const std::string deviceSecret = newDeviceSecret();

    std::lock_guard lock(mutex_);
    WriteTransaction transaction(db_);
    Statement(db_, "INSERT INTO shops (id, secret_hash, created_at, next_index) VALUES (?, ?, ?, 2)")
        .bindBlob(2, sha256(secret))
        .bind(1, shop)
        .bind(3, context.now)
        .run();
    Statement insert(db_, "INSERT INTO devices (shop, device, idx, name, removed, last_seen, "
                          "secret_hash) VALUES (?, ?, 1, ?, 0, ?, ?)");
    insert.bind(1, shop).bind(2, context.device).bindTextOrNull(3, name).bind(4, context.now);
    insert.bindBlob(5, deviceSecretHash(deviceSecret)).run();
    transaction.commit();

    context.shop = shop;
    return replyWith(200, json{{"shop", shop},
                               {"secret", secret},
                               {"index", 1},
                               {"device_secret", deviceSecret}});
}

ApiReply SyncService::join(Context& context)
{
    std::optional<std::string> name;
    if (auto refused = readNewDevice(context, name))
        return *refused;

    WriteTransaction transaction(db_);
    // The shop's bearer alone does not let a device in: it must have opened a code of this
    // shop lately. The tie is used up here, so each code lets in one device once.
    Statement(db_, "DELETE FROM claims WHERE expires_at <= ?").bind(1, context.now).run();
    Statement(db_, "DELETE FROM claims WHERE shop = ? AND device = ?")
        .bind(1, context.shop)
        .bind(2, context.device)
        .run();
    if (sqlite3_changes(db_) == 0)
        return refusal(403, "Join with a new code from a device of the shop.");

    const std::string deviceSecret = newDeviceSecret();
    const std::string secretHash = deviceSecretHash(deviceSecret);
    std::int64_t index = 0;
    Statement existing(db_, "SELECT idx FROM devices WHERE shop = ? AND device = ?");
    existing.bind(1, context.shop).bind(2, context.device);
    if (existing.step()) {
        // A device that joins again keeps its number, so its order numbers never clash; a name
        // given to it meanwhile stays. Its new secret ends the old one.
        index = existing.integer(0);
        Statement update(db_, "UPDATE devices SET removed = 0, last_seen = ?, "
                              "name = COALESCE(name, ?), secret_hash = ? "
                              "WHERE shop = ? AND device = ?");
        update.bind(1, context.now).bindTextOrNull(2, name).bindBlob(3, secretHash);
        update.bind(4, context.shop).bind(5, context.device).run();
    } else {
        Statement next(db_, "SELECT next_index FROM shops WHERE id = ?");
        next.bind(1, context.shop);
        if (!next.step())
            throw StorageError("shop vanished");
        index = next.integer(0);
        Statement(db_, "UPDATE shops SET next_index = ? WHERE id = ?")
            .bind(1, index + 1)
            .bind(2, context.shop)
            .run();
        Statement insert(db_, "INSERT INTO devices (shop, device, idx, name, removed, last_seen, "
                              "secret_hash) VALUES (?, ?, ?, ?, 0, ?, ?)");
        insert.bind(1, context.shop).bind(2, context.device).bind(3, index).bindTextOrNull(4, name);
        insert.bind(5, context.now).bindBlob(6, secretHash).run();
    }
    transaction.commit();
    return replyWith(200, json{{"index", index}, {"device_secret", deviceSecret}});
}

ApiReply SyncService::pair(Context& context)
{
    const auto* lookup = textMember(context.body, "lookup");
    const auto* blob = textMember(context.body, "blob");
    if (!lookup || !isShortText(*lookup, limits_.maxLookupChars))
        return refusal(400, "The pairing request has no valid lookup.");
    if (!blob || blob->empty() || blob->size() > limits_.maxBlobBytes)
        return refusal(400, "The pairing request has no valid blob.");
    const std::string key = sha256(*lookup);

    WriteTransaction transaction(db_);
    Statement(db_, "DELETE FROM pairings WHERE expires_at <= ?").bind(1, context.now).run();
    Statement holder(db_, "SELECT shop FROM pairings WHERE lookup_hash = ?");
    holder.bindBlob(1, key);
    if (holder.step() && holder.text(0) != context.shop)
        return refusal(409, "This pairing code is in use. Make a new one.");
    Statement(db_, "INSERT OR REPLACE INTO pairings (lookup_hash, shop, blob, expires_at) "
                   "VALUES (?, ?, ?, ?)")
        .bindBlob(1, key)
        .bind(2, context.shop)
        .bind(3, *blob)
        .bind(4, context.now + limits_.pairingLifetimeMs)
        .run();
    transaction.commit();
    return replyWith(200, json::object());
}

ApiReply SyncService::claim(Context& context)
{
    // Every try counts, found or not: codes are short enough to be worth guessing.
    if (!context.request.client.empty() && !claims_.take(context.request.client, context.now))
        return tooManyRequests();
    const auto* lookup = textMember(context.body, "lookup");
    if (!lookup || !isShortText(*lookup, limits_.maxLookupChars))
        return refusal(400, "The claim has no valid lookup.");
    // Checked before the code is used up: a claim that names no device could never join.
    if (auto refused = readDevice(context))
        return *refused;
    const std::string key = sha256(*lookup);

    std::lock_guard lock(mutex_);
    WriteTransaction transaction(db_);
    Statement(db_, "DELETE FROM pairings WHERE expires_at <= ?").bind(1, context.now).run();
    Statement(db_, "DELETE FROM claims WHERE expires_at <= ?").bind(1, context.now).run();
    Statement query(db_, "SELECT shop, blob FROM pairings WHERE lookup_hash = ?");
    query.bindBlob(1, key);
    if (!query.step()) {
        transaction.commit(); // the purge of expired codes stays
        return refusal(404, "That code did not work. Make a new one on the other device.");
    }
    context.shop = query.text(0);
    const std::string blob = sendable(query.text(1));
    Statement(db_, "DELETE FROM pairings WHERE lookup_hash = ?").bindBlob(1, key).run();
    Statement(db_, "INSERT OR REPLACE INTO claims (shop, device, expires_at) VALUES (?, ?, ?)")
        .bind(1, context.shop)
        .bind(2, context.device)
        .bind(3, context.now + limits_.pairingLifetimeMs)
        .run();
    transaction.commit();
    return replyWith(200, json{{"blob", blob}});
}

ApiReply SyncService::leave(Context& context)
{
    const auto* target = textMember(context.body, "device");
    if (!target || !isShortText(*target, limits_.maxDeviceIdChars))
        return refusal(400, "The request does not name the device that leaves.");
    WriteTransaction transaction(db_);
    // Its secret goes too: only a new code lets it back in.
    Statement update(db_, "UPDATE devices SET removed = 1, secret_hash = NULL "
                          "WHERE shop = ? AND device = ?");
    update.bind(1, context.shop).bind(2, *target).run();
    if (sqlite3_changes(db_) == 0)
        return refusal(404, "That device is not part of the shop's sync.");
    transaction.commit();
    return replyWith(200, json::object());
}

ApiReply SyncService::rename(Context& context)
{
    const auto* target = textMember(context.body, "device");
    if (!target || !isShortText(*target, limits_.maxDeviceIdChars))
        return refusal(400, "The request does not name the device to rename.");
    const auto* name = textMember(context.body, "name");
    if (!name || !isShortText(*name, limits_.maxDeviceNameChars) || isBlank(*name))
        return refusal(400, "A device name has 1 to 100 characters.");
    WriteTransaction transaction(db_);
    Statement update(db_, "UPDATE devices SET name = ? WHERE shop = ? AND device = ? AND removed = 0");
    update.bind(1, *name).bind(2, context.shop).bind(3, *target).run();
    if (sqlite3_changes(db_) == 0)
        return refusal(404, "That device is not part of the shop's sync.");
    transaction.commit();
    return replyWith(200, json::object());
}

ApiReply SyncService::devices(Context& context)
{
    Statement query(db_, "SELECT device, name, idx, last_seen FROM devices "
                         "WHERE shop = ? AND removed = 0 ORDER BY idx");
    query.bind(1, context.shop);
    json list = json::array();
    while (query.step()) {
        json entry{{"device", sendable(query.text(0))}};
        if (!query.isNull(1))
            entry["name"] = sendable(query.text(1));
        entry["idx"] = query.integer(2);
        if (!query.isNull(3))
            entry["last_seen"] = isoUtc(query.integer(3));
        list.push_back(std::move(entry));
    }
    ApiReply reply = replyWith(200, json{{"devices", list}});
    reply.rows = static_cast<std::int64_t>(list.size());
    return reply;
}

ApiReply SyncService::counts(Context& context)
{
    Statement query(db_, "SELECT t, COUNT(*) FROM records WHERE shop = ? GROUP BY t ORDER BY t");
    query.bind(1, context.shop);
    json counts = json::object();
    while (query.step())
        counts[sendable(query.text(0))] = query.integer(1);
    return replyWith(200, json{{"counts", counts}});
}

ApiReply SyncService::pull(Context& context)
{
    const auto& query = context.request.query;
    std::int64_t since = 0;
    std::int64_t limit = static_cast<std::int64_t>(limits_.maxRowsPerPull);
    if (const auto it = query.find("since"); it != query.end() && !it->second.empty()) {
        const auto parsed = parseWholeNumber(it->second);
        if (!parsed)
            return refusal(400, "The pull position is not a whole number.");
        since = *parsed;
    }
    if (const auto it = query.find("limit"); it != query.end() && !it->second.empty()) {
        const auto parsed = parseWholeNumber(it->second);
        if (!parsed || *parsed == 0)
            return refusal(400, "The pull limit is not a whole number above 0.");
        limit = std::min(limit, *parsed);
    }

    Statement rows(db_, "SELECT t, id, u, d, s, by FROM records WHERE shop = ? AND s > ? "
                        "ORDER BY s LIMIT ?");
    rows.bind(1, context.shop).bind(2, since).bind(3, limit + 1);
    json list = json::array();
    std::size_t recordBytes = 0;
    bool more = false;
    while (rows.step()) {
        std::string d = rows.text(3);
        if (static_cast<std::int64_t>(list.size()) == limit
            || (!list.empty() && recordBytes + d.size() > limits_.maxPullRecordBytes)) {
            more = true;
            break;
        }
        recordBytes += d.size();
        list.push_back(json{{"t", sendable(rows.text(0))},
                            {"id", sendable(rows.text(1))},
                            {"u", rows.integer(2)},
                            {"d", sendable(std::move(d))},
                            {"s", rows.integer(4)},
                            {"by", sendable(rows.text(5))}});
    }
    ApiReply reply;
    reply.rows = static_cast<std::int64_t>(list.size());
    reply.body = dumped(json{{"rows", std::move(list)}, {"more", more}});
    return reply;
}

ApiReply SyncService::push(Context& context)
{
    struct Item {
        std::string t;
        std::string id;
        std::int64_t u;
        std::int64_t b;
        const std::string* d;
    };

    // Every row is checked before anything is written: a bad row stores nothing.
    const auto rowsIt = context.body.find("rows");
    if (rowsIt == context.body.end() || !rowsIt->is_array())
        return refusal(400, "The push has no list of rows.");
    const auto& rows = *rowsIt;
    if (rows.size() > limits_.maxRowsPerPush)
        return refusal(400, "A push holds at most " + std::to_string(limits_.maxRowsPerPush)
                                + " rows.");
    std::vector<Item> items;
    items.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const std::string where = "Row " + std::to_string(i + 1) + " of the push ";
        if (!row.is_object())
            return refusal(400, where + "is not an object.");
        const auto* t = textMember(row, "t");
        const auto* id = textMember(row, "id");
        const auto* d = textMember(row, "d");
        const auto u = wholeNumberMember(row, "u");
        std::optional<std::int64_t> b = std::int64_t{0};
        if (row.contains("b") && !row["b"].is_null())
            b = wholeNumberMember(row, "b");
        if (!t || !isShortText(*t, limits_.maxTableNameChars))
            return refusal(400, where + "has no valid table name.");
        if (!id || !isShortText(*id, limits_.maxRowIdChars))
            return refusal(400, where + "has no valid row key.");
        if (!u)
            return refusal(400, where + "has no valid version time.");
        // A version time far ahead would win every conflict over that row until the date
        // passes, freezing it for every other device.
        if (*u > context.now + limits_.maxClockAheadMs)
            return refusal(400, where + "(" + *t + " " + *id + ") is dated ahead of the "
                                    "server. The device's clock is ahead of the server's; fix "
                                    "the date and time and sync again.");
        if (!b)
            return refusal(400, where + "has no valid base version.");
        if (!d || d->empty())
            return refusal(400, where + "has no record.");
        if (d->size() > limits_.maxRecordBytes)
            return refusal(400, where + "holds a record larger than the server takes.");
        items.push_back(Item{*t, *id, *u, *b, d});
    }

    WriteTransaction transaction(db_);
    std::int64_t position = 0;
    {
        Statement last(db_, "SELECT last_s FROM shops WHERE id = ?");
        last.bind(1, context.shop);
        if (!last.step())
            throw StorageError("shop vanished");
        position = last.integer(0);
    }
    Statement read(db_, "SELECT u, by, d FROM records WHERE shop = ? AND t = ? AND id = ?");
    Statement insert(db_, "INSERT INTO records (shop, t, id, u, by, d, s) VALUES (?, ?, ?, ?, ?, ?, ?)");
    Statement replace(db_, "UPDATE records SET u = ?, by = ?, d = ?, s = ? "
                           "WHERE shop = ? AND t = ? AND id = ?");
    Statement reposition(db_, "UPDATE records SET s = ? WHERE shop = ? AND t = ? AND id = ?");

    // The other versions in a reply are capped as a pull page's records are: past the cap a
    // conflict carries `theirs` empty, which a device skips; it pulls that version anyway, as
    // every row a push touches gets a new position.
    json conflicts = json::array();
    std::size_t theirsBytes = 0;
    std::size_t theirsSent = 0;
    bool capped = false;
    const auto theirs = [&](std::string stored) {
        capped = capped
            || (theirsSent > 0
                && (theirsSent >= limits_.maxRowsPerPull
                    || theirsBytes + stored.size() > limits_.maxPullRecordBytes));
        if (capped)
            return std::string();
        theirsBytes += stored.size();
        ++theirsSent;
        return stored;
    };
    for (const auto& item : items) {
        read.reset();
        read.bind(1, context.shop).bind(2, item.t).bind(3, item.id);
        if (!read.step()) {
            insert.reset();
            insert.bind(1, context.shop).bind(2, item.t).bind(3, item.id).bind(4, item.u);
            insert.bind(5, context.device).bind(6, *item.d).bind(7, ++position).run();
            continue;
        }
        const std::int64_t storedU = read.integer(0);
        const std::string storedBy = sendable(read.text(1));
        std::string storedD = sendable(read.text(2));
        read.reset();
        if (item.u >= storedU) {
            replace.reset();
            replace.bind(1, item.u).bind(2, context.device).bind(3, *item.d).bind(4, ++position);
            replace.bind(5, context.shop).bind(6, item.t).bind(7, item.id).run();
            // The pusher did not know the version it replaced: the other device's edit is gone.
            if (storedBy != context.device && storedU != item.b)
                conflicts.push_back(json{{"t", item.t},
                                         {"id", item.id},
                                         {"theirs", theirs(std::move(storedD))},
                                         {"kept", "yours"},
                                         {"by", storedBy}});
        } else {
            // The stored version is newer and stays; its new position makes the pusher pull it.
            reposition.reset();
            reposition.bind(1, ++position).bind(2, context.shop).bind(3, item.t).bind(4, item.id).run();
            conflicts.push_back(json{{"t", item.t},
                                     {"id", item.id},
                                     {"theirs", theirs(std::move(storedD))},
                                     {"kept", "theirs"},
                                     {"by", storedBy}});
        }
    }
    Statement(db_, "UPDATE shops SET last_s = ? WHERE id = ?").bind(1, position).bind(2, context.shop).run();
    transaction.commit();

    ApiReply reply;
    reply.rows = static_cast<std::int64_t>(items.size());
    reply.body = dumped(json{{"conflicts", std::move(conflicts)}});
    return reply;
}

} // namespace vp::syncserver
