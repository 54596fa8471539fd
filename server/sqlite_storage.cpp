/*
 * Keeps shops, devices, records, pairing codes and claims in one SQLite file, reached over a
 * single connection. SqliteStorage opens and prepares the file, then hands out sessions that take
 * turns on its mutex. Session methods work through Statement objects, and those that must change
 * several things together use a WriteTransaction, which undoes everything when the method returns
 * or throws before commit(). A device gets in by pair(), claim() and join(), in that order: a code
 * becomes a claim, and the claim a device row. push() gives each record it handles the shop's next
 * position, and pull() reads the records beyond a given position.
 */
#include "sqlite_storage.h"

#include "push_rules.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace vp::syncserver {

namespace {

// One prepared statement, finalized with the object. Parameters count from 1, columns from 0. The
// column readers look at the current row, so they belong after a step() that returned true and
// before the next step() or reset().
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        // On failure SQLite leaves stmt_ null, so nothing leaks although the destructor does not
        // run for a constructor that throws.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw StorageError(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's string may
        // be gone by the time step() runs.
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // In SQLite a BLOB never equals a TEXT, even with the same bytes. Hashes are stored as BLOBs,
    // so a lookup by hash must bind here too; with bind() it would find no row.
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
        // A database still locked when the busy timeout runs out ends here too.
        throw StorageError(sqlite3_errmsg(db_));
    }
    void run()
    {
        while (step()) {
        }
    }
    void reset()
    {
        // SQLite refuses new parameters on a statement that was stepped and not reset. The result
        // is ignored because it would repeat an error that step() already threw. A reset keeps the
        // old parameters, so they are cleared: a forgotten bind then gives NULL, not the previous
        // row's value.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::size_t bytes(int column) const
    {
        return static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    }
    std::string text(int column) const
    {
        // Read as a blob with its length, TEXT and BLOB columns both come back whole, zero bytes
        // included. SQLite gives a null pointer for NULL and for an empty blob alike, so a caller
        // that must tell them apart asks isNull() first.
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

// Runs one or more statements without parameters, such as the whole schema. SQLite allocates the
// message, so it is copied and freed before the throw.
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
    // Taking the write lock at the start keeps what a method reads true until it writes, even with
    // another process on the file. With a plain BEGIN, the later step from reading to writing
    // could fail because someone else had written in between. SQLite does not nest these, so a
    // method holding one must not call another that opens one.
    explicit WriteTransaction(sqlite3* db) : db_(db) { execute(db_, "BEGIN IMMEDIATE"); }
    ~WriteTransaction()
    {
        // Also runs after a failed COMMIT, since done_ is still false then. The result is ignored
        // because a destructor must not throw.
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

// Runs at each open, so each statement must tolerate what already exists. last_s is the highest
// position the shop has given out, and next_index the index its next new device gets; neither goes
// back, so no position or index is used twice. The unique index on (shop, s) enforces the first
// and gives pull() its order, and UNIQUE (shop, idx) enforces the second. A removed device keeps
// its row, and with it its index.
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
    // Looking and altering under one write lock keeps two processes that open the same file from
    // both finding the column missing. The early return rolls back a transaction that changed
    // nothing.
    WriteTransaction transaction(db);
    {
        // The inner block finalizes this statement before the table is altered. Column 1 of
        // table_info is the column's name.
        Statement columns(db, "PRAGMA table_info(devices)");
        while (columns.step())
            if (columns.text(1) == "secret_hash")
                return;
    }
    execute(db, "ALTER TABLE devices ADD COLUMN secret_hash BLOB");
    transaction.commit();
}

// Tells the sink about the version that lost or stayed. When the sink does not carry data of that
// size, d is emptied and the rest is still reported. `row` is the index in the pushed list.
void report(const ConflictSink& sink, std::size_t row, Kept kept, StoredVersion&& stored)
{
    if (!sink.carries(stored.d.size()))
        stored.d.clear();
    sink.add(row, kept, std::move(stored));
}

// Holds the storage's mutex from construction to destruction. sqlite3_changes() and
// sqlite3_errmsg() speak of the connection's latest call, so they can be relied on only while no
// other thread uses it. A thread must end one session before it asks for another, or it waits for
// itself, and the storage must outlive its sessions.
class SqliteSession final : public StorageSession {
public:
    SqliteSession(std::mutex& mutex, sqlite3* db) : lock_(mutex), db_(db) {}

    std::optional<std::string> shopSecretHash(const std::string& shop) override
    {
        Statement query(db_, "SELECT secret_hash FROM shops WHERE id = ?");
        query.bind(1, shop);
        if (!query.step())
            return std::nullopt;
        return query.text(0);
    }

    // Finds removed devices too, so the caller has to look at `removed`. A missing secretHash
    // means the row has none: the device left, or it dates from before the column.
    std::optional<MemberRecord> member(const std::string& shop, const std::string& device) override
    {
        Statement query(db_, "SELECT removed, last_seen, secret_hash FROM devices "
                             "WHERE shop = ? AND device = ?");
        query.bind(1, shop).bind(2, device);
        if (!query.step())
            return std::nullopt;
        MemberRecord record;
        record.removed = query.integer(0) != 0;
        if (!query.isNull(1))
            record.lastSeen = query.integer(1);
        if (!query.isNull(2))
            record.secretHash = query.text(2);
        return record;
    }

    // A single statement commits by itself. An unknown device changes no row and raises no error.
    void setLastSeen(const std::string& shop, const std::string& device, std::int64_t now) override
    {
        Statement update(db_, "UPDATE devices SET last_seen = ? WHERE shop = ? AND device = ?");
        update.bind(1, now).bind(2, shop).bind(3, device).run();
    }

    void createShop(const NewShop& shop) override
    {
        WriteTransaction transaction(db_);
        // The first device takes index 1 below, so next_index starts at 2. The shop goes in first
        // because the device row refers to it and foreign keys are enforced. An id already in use
        // fails the primary key, throws, and leaves nothing behind.
        Statement(db_, "INSERT INTO shops (id, secret_hash, created_at, next_index) VALUES (?, ?, ?, 2)")
            .bind(1, shop.shop)
            .bindBlob(2, shop.secretHash)
            .bind(3, shop.now)
            .run();
        Statement insert(db_, "INSERT INTO devices (shop, device, idx, name, removed, last_seen, "
                              "secret_hash) VALUES (?, ?, 1, ?, 0, ?, ?)");
        insert.bind(1, shop.shop).bind(2, shop.device).bindTextOrNull(3, shop.name).bind(4, shop.now);
        insert.bindBlob(5, shop.deviceSecretHash).run();
        transaction.commit();
    }

    std::optional<std::int64_t> join(const std::string& shop, const std::string& device,
                                     const std::optional<std::string>& name,
                                     const std::string& secretHash, std::int64_t now) override
    {
        WriteTransaction transaction(db_);
        // Expired claims go first, so the delete below can only hit a live one. A claim expires at
        // its time, not after it: with now 1000, an expires_at of 1000 is gone and 1001 stays.
        Statement(db_, "DELETE FROM claims WHERE expires_at <= ?").bind(1, now).run();
        Statement(db_, "DELETE FROM claims WHERE shop = ? AND device = ?").bind(1, shop).bind(2, device).run();
        // Deleting the claim is also the test that there was one, so a claim serves for one join.
        // Without one the rollback brings the expired rows back, and a later call purges them.
        if (sqlite3_changes(db_) == 0)
            return std::nullopt;

        std::int64_t index = 0;
        Statement existing(db_, "SELECT idx FROM devices WHERE shop = ? AND device = ?");
        existing.bind(1, shop).bind(2, device);
        // A device that was here before keeps its index and, if it has one, its stored name; the
        // given name only fills a gap. It gets the new secret and is no longer removed.
        if (existing.step()) {
            index = existing.integer(0);
            Statement update(db_, "UPDATE devices SET removed = 0, last_seen = ?, "
                                  "name = COALESCE(name, ?), secret_hash = ? "
                                  "WHERE shop = ? AND device = ?");
            update.bind(1, now).bindTextOrNull(2, name).bindBlob(3, secretHash);
            update.bind(4, shop).bind(5, device).run();
        } else {
            Statement next(db_, "SELECT next_index FROM shops WHERE id = ?");
            next.bind(1, shop);
            if (!next.step())
                throw StorageError("shop vanished");
            index = next.integer(0);
            // With next_index 3 the device gets 3 and the shop moves on to 4. The write lock keeps
            // two joins from reading the same 3.
            Statement(db_, "UPDATE shops SET next_index = ? WHERE id = ?").bind(1, index + 1).bind(2, shop).run();
            Statement insert(db_, "INSERT INTO devices (shop, device, idx, name, removed, last_seen, "
                                  "secret_hash) VALUES (?, ?, ?, ?, 0, ?, ?)");
            insert.bind(1, shop).bind(2, device).bind(3, index).bindTextOrNull(4, name);
            insert.bind(5, now).bindBlob(6, secretHash).run();
        }
        transaction.commit();
        return index;
    }

    bool pair(const std::string& shop, const std::string& lookupHash, const std::string& blob,
              std::int64_t now, std::int64_t expiresAt) override
    {
        WriteTransaction transaction(db_);
        // Purged before the lookup, so an expired code of another shop does not block this one.
        Statement(db_, "DELETE FROM pairings WHERE expires_at <= ?").bind(1, now).run();
        Statement holder(db_, "SELECT shop FROM pairings WHERE lookup_hash = ?");
        holder.bindBlob(1, lookupHash);
        // A live code held by another shop is refused. The same shop may pair again under the same
        // hash, which replaces the blob and the expiry.
        if (holder.step() && holder.text(0) != shop)
            return false;
        Statement(db_, "INSERT OR REPLACE INTO pairings (lookup_hash, shop, blob, expires_at) "
                       "VALUES (?, ?, ?, ?)")
            .bindBlob(1, lookupHash)
            .bind(2, shop)
            .bind(3, blob)
            .bind(4, expiresAt)
            .run();
        transaction.commit();
        return true;
    }

    // Turns a code into a claim for one device. Removing the pairing and adding the claim commit
    // together, so a code works once, and a failure in between leaves it usable.
    std::optional<ClaimedCode> claim(const std::string& lookupHash, const std::string& device,
                                     std::int64_t now, std::int64_t claimExpiresAt) override
    {
        WriteTransaction transaction(db_);
        Statement(db_, "DELETE FROM pairings WHERE expires_at <= ?").bind(1, now).run();
        Statement(db_, "DELETE FROM claims WHERE expires_at <= ?").bind(1, now).run();
        Statement query(db_, "SELECT shop, blob FROM pairings WHERE lookup_hash = ?");
        query.bindBlob(1, lookupHash);
        if (!query.step()) {
            transaction.commit(); // the purge of expired codes stays
            return std::nullopt;
        }
        ClaimedCode code{query.text(0), query.text(1)};
        Statement(db_, "DELETE FROM pairings WHERE lookup_hash = ?").bindBlob(1, lookupHash).run();
        // A device that already holds a claim for this shop gets the new expiry.
        Statement(db_, "INSERT OR REPLACE INTO claims (shop, device, expires_at) VALUES (?, ?, ?)")
            .bind(1, code.shop)
            .bind(2, device)
            .bind(3, claimExpiresAt)
            .run();
        transaction.commit();
        return code;
    }

    bool leave(const std::string& shop, const std::string& device) override
    {
        WriteTransaction transaction(db_);
        // The row stays so that a later join() finds the old index; the secret goes, so the old
        // one no longer matches anything.
        Statement update(db_, "UPDATE devices SET removed = 1, secret_hash = NULL "
                              "WHERE shop = ? AND device = ?");
        update.bind(1, shop).bind(2, device).run();
        // SQLite counts the rows matched, not the values altered, so leaving a second time also
        // returns true; false means the device is unknown.
        if (sqlite3_changes(db_) == 0)
            return false;
        transaction.commit();
        return true;
    }

    bool rename(const std::string& shop, const std::string& device, const std::string& name) override
    {
        WriteTransaction transaction(db_);
        Statement update(db_, "UPDATE devices SET name = ? WHERE shop = ? AND device = ? AND removed = 0");
        update.bind(1, name).bind(2, shop).bind(3, device).run();
        // Here the WHERE clause leaves out removed devices, so they count as not found.
        if (sqlite3_changes(db_) == 0)
            return false;
        transaction.commit();
        return true;
    }

    std::vector<DeviceEntry> devices(const std::string& shop) override
    {
        Statement query(db_, "SELECT device, name, idx, last_seen FROM devices "
                             "WHERE shop = ? AND removed = 0 ORDER BY idx");
        query.bind(1, shop);
        std::vector<DeviceEntry> list;
        while (query.step()) {
            DeviceEntry entry;
            entry.device = query.text(0);
            if (!query.isNull(1))
                entry.name = query.text(1);
            entry.index = query.integer(2);
            if (!query.isNull(3))
                entry.lastSeen = query.integer(3);
            list.push_back(std::move(entry));
        }
        return list;
    }

    // A `t` without records is absent from the list rather than present with 0.
    std::vector<std::pair<std::string, std::int64_t>> counts(const std::string& shop) override
    {
        Statement query(db_, "SELECT t, COUNT(*) FROM records WHERE shop = ? GROUP BY t ORDER BY t");
        query.bind(1, shop);
        std::vector<std::pair<std::string, std::int64_t>> out;
        while (query.step())
            out.emplace_back(query.text(0), query.integer(1));
        return out;
    }

    PullPage pull(const std::string& shop, std::int64_t since, std::int64_t limit,
                  std::size_t maxBytes) override
    {
        // One statement reads one snapshot; records are read one at a time, so a page of large
        // records never sits in memory beyond what goes out.
        Statement rows(db_, "SELECT t, id, u, d, s, by FROM records WHERE shop = ? AND s > ? "
                            "ORDER BY s LIMIT ?");
        // One row beyond the limit is asked for, so that a full page can tell whether anything
        // follows: with limit 100, a 101st row is there for the cut to refuse.
        rows.bind(1, shop).bind(2, since).bind(3, limit + 1);
        PullPage page;
        PageCut cut(limit, maxBytes);
        while (rows.step()) {
            // The size of d is asked for before any column is copied, so a refused record is not
            // copied out. It stays for the next pull, which starts from the last position
            // delivered.
            if (!cut.admit(rows.bytes(3))) {
                page.more = true;
                break;
            }
            page.rows.push_back(StoredRow{rows.text(0), rows.text(1), rows.integer(2), rows.text(3),
                                          rows.integer(4), rows.text(5)});
        }
        return page;
    }

    // Stores the whole list or nothing. Each row takes one position whatever its outcome: with
    // last_s 7, three rows get 8, 9 and 10, and last_s becomes 10. The sink hears of conflicts
    // before the commit, so its reports count only if push() returns without throwing.
    void push(const std::string& shop, const std::string& device, const std::vector<PushRow>& rows,
              const ConflictSink& conflict) override
    {
        WriteTransaction transaction(db_);
        std::int64_t position = 0;
        {
            Statement last(db_, "SELECT last_s FROM shops WHERE id = ?");
            last.bind(1, shop);
            if (!last.step())
                throw StorageError("shop vanished");
            position = last.integer(0);
        }
        // Prepared once and reset for each row, which saves parsing the SQL again. A record that
        // occurs twice in the list is read back the second time as this device's own version.
        Statement read(db_, "SELECT u, by, d FROM records WHERE shop = ? AND t = ? AND id = ?");
        Statement insert(db_, "INSERT INTO records (shop, t, id, u, by, d, s) VALUES (?, ?, ?, ?, ?, ?, ?)");
        Statement replace(db_, "UPDATE records SET u = ?, by = ?, d = ?, s = ? "
                               "WHERE shop = ? AND t = ? AND id = ?");
        Statement reposition(db_, "UPDATE records SET s = ? WHERE shop = ? AND t = ? AND id = ?");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            read.reset();
            read.bind(1, shop).bind(2, row.t).bind(3, row.id);
            if (!read.step()) {
                insert.reset();
                insert.bind(1, shop).bind(2, row.t).bind(3, row.id).bind(4, row.u);
                insert.bind(5, device).bind(6, row.d).bind(7, ++position).run();
                continue;
            }
            StoredVersion stored{read.integer(0), read.text(1), read.text(2)};
            // The version was copied out first, because a reset ends access to the row. It also
            // closes the read before the same record is written.
            read.reset();
            // Say the stored version has u 55 from another device. A push with u 40 loses; u 60
            // based on 50 wins with a conflict; u 60 based on 55 simply wins.
            const auto resolution = resolvePush(row.u, row.b, stored.u, stored.by, device);
            if (resolution == Resolution::keepStored) {
                // Its new position makes the pusher pull the version that stayed.
                reposition.reset();
                // Only s changes; u, by and d stay as the other version left them.
                reposition.bind(1, ++position).bind(2, shop).bind(3, row.t).bind(4, row.id).run();
                report(conflict, i, Kept::theirs, std::move(stored));
                continue;
            }
            replace.reset();
            replace.bind(1, row.u).bind(2, device).bind(3, row.d).bind(4, ++position);
            replace.bind(5, shop).bind(6, row.t).bind(7, row.id).run();
            if (resolution == Resolution::replaceWithConflict)
                report(conflict, i, Kept::yours, std::move(stored));
        }
        // Written once, after the loop and in the same transaction, so a rollback takes back the
        // positions along with the records.
        Statement(db_, "UPDATE shops SET last_s = ? WHERE id = ?").bind(1, position).bind(2, shop).run();
        transaction.commit();
    }

private:
    std::lock_guard<std::mutex> lock_;
    sqlite3* db_;
};

class SqliteStorage final : public Storage {
public:
    SqliteStorage(const std::string& path, const StorageOptions& options)
    {
        // The file holds the shops' secret hashes: only the server's user may read it. SQLite
        // gives its journal files the mode of the database file.
        const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made >= 0)
            ::close(made);
        // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, which is why each
        // use goes through a session and mutex_.
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            // SQLite usually returns a handle even when opening fails. It holds the message and
            // must still be closed, so the text is copied first.
            const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error("cannot open the database " + path + ": " + message);
        }
        try {
            // Set first, so that the statements below already wait for another process instead of
            // failing at once.
            sqlite3_busy_timeout(db_, options.busyTimeoutMs);
            execute(db_, "PRAGMA journal_mode = WAL");
            // In WAL mode, FULL syncs the log at each commit; a lower setting could lose the
            // latest commits in a power cut.
            execute(db_, "PRAGMA synchronous = FULL");
            // SQLite sets this per connection, and without it the REFERENCES clauses may go
            // unchecked.
            execute(db_, "PRAGMA foreign_keys = ON");
            execute(db_, kSchema);
            // Comes after the schema, because the devices table must exist.
            addDeviceSecretColumn(db_);
        } catch (const std::exception& e) {
            // The destructor does not run when the constructor throws, so the connection is closed
            // here.
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error("cannot set up the database " + path + ": " + e.what());
        }
    }
    ~SqliteStorage() override { sqlite3_close(db_); }

    std::unique_ptr<StorageSession> session() override
    {
        // Blocks until the session before it is destroyed, so a session should be kept no longer
        // than its work takes.
        return std::make_unique<SqliteSession>(mutex_, db_);
    }

private:
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

} // namespace

std::unique_ptr<Storage> openSqliteStorage(const std::string& path, const StorageOptions& options)
{
    return std::make_unique<SqliteStorage>(path, options);
}

} // namespace vp::syncserver
