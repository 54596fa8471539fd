#pragma once

// Where the sync server keeps its shops, devices, pairing codes and records. The service asks
// for whole operations (a push, a join) so each storage can make them atomic in its own way:
// one SQLite file with one writer at a time, or a PostgreSQL database that several server
// processes share. Every operation either happens whole or throws StorageError.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::syncserver {

// A failure of the storage, turned into a 500 whose text names neither SQL nor data.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the service needs to know of a device before it lets it act.
struct MemberRecord {
    bool removed = false;
    std::optional<std::int64_t> lastSeen;
    std::optional<std::string> secretHash; // none for a row from before device secrets
};

struct DeviceEntry {
    std::string device;
    std::optional<std::string> name;
    std::int64_t index = 0;
    std::optional<std::int64_t> lastSeen;
};

struct StoredRow {
    std::string t;
    std::string id;
    std::int64_t u = 0;
    std::string d;
    std::int64_t s = 0;
    std::string by;
};

struct PullPage {
    std::vector<StoredRow> rows;
    bool more = false;
};

// One row of a push, already checked.
struct PushRow {
    std::string t;
    std::string id;
    std::int64_t u = 0;
    std::int64_t b = 0;
    std::string_view d;
};

// The version a push met on the server.
struct StoredVersion {
    std::int64_t u = 0;
    std::string by;
    std::string d;
};

enum class Kept { yours, theirs };

// Told of each conflict of a push, in the order of its rows. `carries` is asked first, with the
// size of the other device's record, whether the reply takes that record; `add` then gets the
// conflict: which version stayed, and the other device's version, its record only when carried
// (so a push over many large records never holds them all).
struct ConflictSink {
    std::function<bool(std::size_t bytes)> carries;
    std::function<void(std::size_t row, Kept kept, StoredVersion&& stored)> add;
};

struct NewShop {
    std::string shop;
    std::string secretHash;
    std::int64_t now = 0;
    std::string device;
    std::optional<std::string> name;
    std::string deviceSecretHash;
};

struct ClaimedCode {
    std::string shop;
    std::string blob;
};

// The operations of one request, on one connection. A session is used by one thread at a time.
class StorageSession {
public:
    virtual ~StorageSession() = default;

    virtual std::optional<std::string> shopSecretHash(const std::string& shop) = 0;
    virtual std::optional<MemberRecord> member(const std::string& shop, const std::string& device) = 0;
    virtual void setLastSeen(const std::string& shop, const std::string& device, std::int64_t now) = 0;

    // The shop with its first device (index 1; the next one gets 2).
    virtual void createShop(const NewShop& shop) = 0;
    // Uses up the device's claim of a code of the shop (claims expired at `now` do not count)
    // and lets it in with the secret hash: a known device keeps its index and its name, a new
    // one gets the shop's next index. None, and nothing changed, when there was no claim.
    virtual std::optional<std::int64_t> join(const std::string& shop, const std::string& device,
                                             const std::optional<std::string>& name,
                                             const std::string& secretHash, std::int64_t now) = 0;
    // Keeps the code's blob until `expiresAt`; false when another shop holds the lookup.
    virtual bool pair(const std::string& shop, const std::string& lookupHash, const std::string& blob,
                      std::int64_t now, std::int64_t expiresAt) = 0;
    // Takes the code (once) and ties it to the device until `claimExpiresAt`; none when the code
    // is unknown or expired. Expired codes and claims are purged either way.
    virtual std::optional<ClaimedCode> claim(const std::string& lookupHash, const std::string& device,
                                             std::int64_t now, std::int64_t claimExpiresAt) = 0;
    // Marks the device removed and drops its secret; false when the shop has no such device.
    virtual bool leave(const std::string& shop, const std::string& device) = 0;
    // False when the shop has no such device that was not removed.
    virtual bool rename(const std::string& shop, const std::string& device, const std::string& name) = 0;
    // The devices that were not removed, by index.
    virtual std::vector<DeviceEntry> devices(const std::string& shop) = 0;
    // Rows per table name, by table name.
    virtual std::vector<std::pair<std::string, std::int64_t>> counts(const std::string& shop) = 0;
    // The rows above position `since` in order, seen as of one moment: at most `limit`, and
    // no further once their records pass `maxBytes` (at least one row goes).
    virtual PullPage pull(const std::string& shop, std::int64_t since, std::int64_t limit,
                          std::size_t maxBytes) = 0;
    // Stores the rows by the conflict rules (push_rules.h), each at a new position of the
    // shop, all or nothing. The pushes of one shop are serialised, so a position becomes
    // visible only after every lower one.
    virtual void push(const std::string& shop, const std::string& device, const std::vector<PushRow>& rows,
                      const ConflictSink& conflict) = 0;
};

class Storage {
public:
    virtual ~Storage() = default;
    // Waits for a free connection when all are in use.
    virtual std::unique_ptr<StorageSession> session() = 0;
};

struct StorageOptions {
    // How long a request waits for another writer before it fails.
    int busyTimeoutMs = 10000;
    // PostgreSQL: connections per process.
    std::size_t maxConnections = 16;
};

// True for "postgresql://..." and "postgres://...".
bool isPostgresUrl(const std::string& database);

// An SQLite file (created when missing) or a PostgreSQL database by its URL, with the schema
// created or brought up to date. Throws std::runtime_error when it cannot be opened; the
// message never holds a password from a URL.
std::unique_ptr<Storage> openStorage(const std::string& database, const StorageOptions& options);

// How a pull page ends: rows are added while they fit `limit` and `maxBytes` (the first always
// fits).
class PageCut {
public:
    PageCut(std::int64_t limit, std::size_t maxBytes) : limit_(limit), maxBytes_(maxBytes) {}
    // True when a row of `bytes` still fits the page; counts it when it does.
    bool admit(std::size_t bytes)
    {
        if (rows_ == limit_ || (rows_ > 0 && bytes_ + bytes > maxBytes_))
            return false;
        ++rows_;
        bytes_ += bytes;
        return true;
    }

private:
    std::int64_t limit_;
    std::size_t maxBytes_;
    std::int64_t rows_ = 0;
    std::size_t bytes_ = 0;
};

} // namespace vp::syncserver
