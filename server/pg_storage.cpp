/*
 * Keeps the server's shops, devices, records and pairing codes in PostgreSQL through libpq.
 * openPostgresStorage checks the URL and builds a pool, whose first connection creates or upgrades
 * the schema. A session borrows one connection and gives it back when destroyed; its methods send
 * literal SQL with binary parameters through that connection's cache of prepared statements.
 * Multi-step work runs in a Transaction that rolls back unless committed. Pairing passes through
 * pair, claim and join in turn, each using up what the one before stored. Pushes number a shop's
 * rows with rising positions, and pulls read on from a given position.
 */
#include "pg_storage.h"

#include "push_rules.h"

#include <libpq-fe.h>

#include <endian.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vp::syncserver {

namespace {

// Type oids of the built-in types the statements bind (pg_type.h is not part of libpq-dev).
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;
constexpr Oid kByteaArrayOid = 1001;
constexpr Oid kTextArrayOid = 1009;
constexpr Oid kInt8ArrayOid = 1016;

// PostgreSQL's binary format is in network byte order, so the value is swapped on little-endian
// hosts before its four bytes are appended. For example, 258 is appended as 00 00 01 02.
void appendBigEndian32(std::string& out, std::uint32_t value)
{
    const std::uint32_t big = htobe32(value);
    out.append(reinterpret_cast<const char*>(&big), sizeof big);
}

// A one-dimensional array without NULLs in PostgreSQL's binary form, from its elements' binary
// forms.
std::string binaryArray(Oid elementType, const std::vector<std::string>& elements)
{
    // The header is five 32-bit words, then each element follows as its byte length and its bytes.
    // A text array holding just "ab" therefore takes 20 + 4 + 2 = 26 bytes. An empty vector gives
    // one dimension of length 0 and nothing after the header.
    std::string out;
    appendBigEndian32(out, 1); // dimensions
    appendBigEndian32(out, 0); // no NULLs
    appendBigEndian32(out, elementType);
    appendBigEndian32(out, static_cast<std::uint32_t>(elements.size()));
    appendBigEndian32(out, 1); // lower bound
    for (const auto& e : elements) {
        appendBigEndian32(out, static_cast<std::uint32_t>(e.size()));
        out += e;
    }
    return out;
}

// The cast to unsigned keeps the two's complement bits, so negative values survive the byte swap:
// -1 becomes eight FF bytes, the form PostgreSQL expects for a bigint.
std::string int8Bytes(std::int64_t value)
{
    const std::uint64_t big = htobe64(static_cast<std::uint64_t>(value));
    return std::string(reinterpret_cast<const char*>(&big), sizeof big);
}

// Guards the schema's creation and upgrades across server processes that start together.
constexpr std::int64_t kSchemaLockKey = 0x7670'7379'6e63'0001; // "vpsync" 1

// The schema, one step per version; a database is brought from its version to the last.
const std::vector<const char*>& schemaSteps()
{
    // The step at index i takes a database from version i to i + 1, and the vector's size is the
    // version this server works with. A database past a step doesn't run it again, so a schema
    // change belongs in a new step at the end, not in an edit of an old one.
    static const std::vector<const char*> steps = {
        R"sql(
CREATE TABLE shops (
  id text PRIMARY KEY,
  secret_hash bytea NOT NULL,
  created_at bigint NOT NULL,
  last_s bigint NOT NULL DEFAULT 0,
  next_index bigint NOT NULL DEFAULT 1
);
CREATE TABLE devices (
  shop text NOT NULL REFERENCES shops(id),
  device text NOT NULL,
  idx bigint NOT NULL,
  name text,
  removed bigint NOT NULL DEFAULT 0,
  last_seen bigint,
  secret_hash bytea,
  PRIMARY KEY (shop, device),
  UNIQUE (shop, idx)
);
CREATE TABLE records (
  shop text NOT NULL REFERENCES shops(id),
  t text NOT NULL,
  id text NOT NULL,
  u bigint NOT NULL,
  "by" text NOT NULL,
  d bytea NOT NULL,
  s bigint NOT NULL,
  PRIMARY KEY (shop, t, id)
);
CREATE UNIQUE INDEX records_by_position ON records (shop, s);
CREATE TABLE pairings (
  lookup_hash bytea PRIMARY KEY,
  shop text NOT NULL REFERENCES shops(id),
  blob bytea NOT NULL,
  expires_at bigint NOT NULL
);
CREATE TABLE claims (
  shop text NOT NULL REFERENCES shops(id),
  device text NOT NULL,
  expires_at bigint NOT NULL,
  PRIMARY KEY (shop, device)
);
)sql",
    };
    return steps;
}

// Values bound to a statement, all sent in binary form.
class Params {
public:
    // The setters return the object so that calls can be chained, and their order decides the
    // placeholder: the first value is $1, the second $2. Each value is copied, so the source may
    // go away before the statement runs.
    Params& text(std::string_view value) { return add(kTextOid, std::string(value)); }
    Params& bytea(std::string_view value) { return add(kByteaOid, std::string(value)); }
    Params& int8(std::int64_t value) { return add(kInt8Oid, int8Bytes(value)); }
    Params& textArray(const std::vector<std::string>& values)
    {
        return add(kTextArrayOid, binaryArray(kTextOid, values));
    }
    Params& byteaArray(const std::vector<std::string>& values)
    {
        return add(kByteaArrayOid, binaryArray(kByteaOid, values));
    }
    Params& int8Array(const std::vector<std::int64_t>& values)
    {
        std::vector<std::string> elements;
        elements.reserve(values.size());
        for (const auto v : values)
            elements.push_back(int8Bytes(v));
        return add(kInt8ArrayOid, binaryArray(kInt8Oid, elements));
    }
    // The null still carries its type and an empty placeholder value, which keeps the three
    // vectors the same length. An empty string is different: it goes through text() and is stored
    // as an empty text, not as NULL.
    Params& textOrNull(const std::optional<std::string>& value)
    {
        if (value)
            return text(*value);
        types_.push_back(kTextOid);
        values_.emplace_back();
        nulls_.push_back(true);
        return *this;
    }

    int count() const { return static_cast<int>(types_.size()); }
    const Oid* types() const { return types_.data(); }
    // libpq reads a null pointer as SQL NULL, so the flag decides and not the length. The pointers
    // lead into this object's own strings, so they hold only while it lives and no further value
    // is added.
    std::vector<const char*> pointers() const
    {
        std::vector<const char*> out;
        for (std::size_t i = 0; i < values_.size(); ++i)
            out.push_back(nulls_[i] ? nullptr : values_[i].data());
        return out;
    }
    std::vector<int> lengths() const
    {
        std::vector<int> out;
        for (const auto& v : values_)
            out.push_back(static_cast<int>(v.size()));
        return out;
    }

private:
    Params& add(Oid type, std::string bytes)
    {
        types_.push_back(type);
        values_.push_back(std::move(bytes));
        nulls_.push_back(false);
        return *this;
    }

    // Parallel vectors: index i in each describes placeholder $(i + 1). add() and textOrNull()
    // must push to all three, since count() looks at the types alone.
    std::vector<Oid> types_;
    std::vector<std::string> values_;
    std::vector<bool> nulls_;
};

// A statement's result in binary form; freed when it goes.
class Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    // The moved-from object is left with a null pointer, which PQclear accepts, so the result is
    // freed exactly once when run() hands it to its caller.
    Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    PGresult* get() const { return result_; }
    int rows() const { return PQntuples(result_); }
    // libpq gives the row count as text, and an empty text for commands that have none, which is
    // read as 0. For an UPDATE the count is of rows matched by its WHERE clause, even where the
    // new values equal the old.
    std::int64_t affected() const
    {
        const char* text = PQcmdTuples(result_);
        return text && *text ? std::strtoll(text, nullptr, 10) : 0;
    }
    bool isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    // The length comes from libpq and not from a terminator, because a bytea may contain zero
    // bytes. A NULL would also come back as an empty string, so callers with nullable columns ask
    // isNull() first.
    std::string bytes(int row, int column) const
    {
        return std::string(PQgetvalue(result_, row, column),
                           static_cast<std::size_t>(PQgetlength(result_, row, column)));
    }
    std::int64_t integer(int row, int column) const
    {
        const char* data = PQgetvalue(result_, row, column);
        const int length = PQgetlength(result_, row, column);
        // In binary form the width shows the SQL type: eight bytes for bigint, four for integer.
        // Going through the signed 32-bit type extends the sign, so FF FF FF FF reads as -1 and
        // not as 4294967295. A NULL has length 0 and ends in the exception below.
        if (length == 8) {
            std::uint64_t big = 0;
            std::memcpy(&big, data, sizeof big);
            return static_cast<std::int64_t>(be64toh(big));
        }
        if (length == 4) {
            std::uint32_t big = 0;
            std::memcpy(&big, data, sizeof big);
            return static_cast<std::int32_t>(be32toh(big));
        }
        throw StorageError("unexpected integer width");
    }

private:
    PGresult* result_;
};

// A failure as the log may show it: the server's primary message and its SQLSTATE, never the
// detail lines, which can quote the values of a row.
std::string failureOf(PGconn* conn, const PGresult* result)
{
    // A failed connection has no result, and a result may lack a primary message; both fall back
    // to the connection's own error text. That text ends in a newline, which is trimmed so that
    // the state can follow on the same line, as in "message (23505)".
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = primary ? primary : PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    if (state)
        message += std::string(" (") + state + ")";
    return message;
}

// One connection, with the statements it has prepared.
class PgConnection {
public:
    // Takes ownership of the connection, even one that failed to open, since libpq wants PQfinish
    // called on those too. Copying is off because two owners would both close it.
    explicit PgConnection(PGconn* conn) : conn_(conn) {}
    ~PgConnection() { PQfinish(conn_); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PGconn* raw() const { return conn_; }
    bool usable() const
    {
        // A connection can be healthy and still sit in an open or failed transaction, whose state
        // would leak into the next request. Both conditions must hold before it returns to the
        // pool.
        return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
    }

    // Runs a statement without values (transaction control, set-up).
    void execute(const char* sql)
    {
        // PQexec accepts several statements in one string, which the schema steps rely on; a
        // prepared statement can hold only one. The text isn't cached either, so it may be built
        // at run time, as the lock time-out is.
        Result result(PQexec(conn_, sql));
        check(result);
    }

    // Prepares the statement the first time this connection meets it and executes it by name
    // afterwards. The text must be a string literal: the cache compares addresses, so a temporary
    // buffer reused for other SQL would find the wrong statement. The parameter types are fixed at
    // the first call, so a given literal must be bound with the same types each time.
    Result run(const char* sql, const Params& params = {})
    {
        auto found = prepared_.find(sql);
        if (found == prepared_.end()) {
            // Names count up as s0, s1, s2. Entries are never removed and a failed preparation
            // adds none, so the map's size is always a free name on this connection.
            const std::string name = "s" + std::to_string(prepared_.size());
            Result made(PQprepare(conn_, name.c_str(), sql, params.count(), params.types()));
            check(made);
            found = prepared_.emplace(sql, name).first;
        }
        const auto values = params.pointers();
        const auto lengths = params.lengths();
        // Format 1 means binary, here for each parameter and, as the last argument of the call
        // below, for the result columns. Result's readers depend on that.
        const std::vector<int> formats(static_cast<std::size_t>(params.count()), 1);
        Result result(PQexecPrepared(conn_, found->second.c_str(), params.count(), values.data(),
                                     lengths.data(), formats.data(), 1));
        check(result);
        return result;
    }

private:
    void check(const Result& result)
    {
        // A null result, which libpq returns when it runs out of memory, has the status of a fatal
        // error, so it ends up in the exception as well.
        const auto status = PQresultStatus(result.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return;
        throw StorageError(failureOf(conn_, result.get()));
    }

    PGconn* conn_;
    std::unordered_map<const char*, std::string> prepared_; // by the statement's text literal
};

// BEGIN on construction, ROLLBACK unless commit() ran.
class Transaction {
public:
    // If the BEGIN fails the constructor throws, and the destructor, with its ROLLBACK, doesn't
    // run.
    explicit Transaction(PgConnection& conn, const char* begin = "BEGIN") : conn_(conn)
    {
        conn_.execute(begin);
    }
    ~Transaction()
    {
        // The outcome of the ROLLBACK is ignored because a destructor may run while another
        // exception is on its way. If it failed, the pool sees that the connection isn't idle and
        // closes it.
        if (!done_) {
            PGresult* result = PQexec(conn_.raw(), "ROLLBACK");
            PQclear(result);
        }
    }
    // Returns once the commit is durable.
    void commit()
    {
        // Set before the COMMIT is sent, so a COMMIT that throws isn't followed by a ROLLBACK.
        // Whatever state the connection is then in is judged when it goes back to the pool.
        done_ = true;
        conn_.execute("COMMIT");
    }

private:
    PgConnection& conn_;
    bool done_ = false;
};

// Reads one setting out of a connection URL. PQconninfoParse reports just what the string itself
// sets, without defaults, so the answer is empty for a setting left out and also for a URL that
// can't be parsed.
std::string optionOf(const std::string& url, const char* keyword)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    PQfreemem(error);
    std::string value;
    for (auto* o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, keyword) == 0 && o->val)
            value = o->val;
    PQconninfoFree(options);
    return value;
}

// The pool behind the sessions. Sessions keep a reference to it and hand their connection back on
// destruction, so it must outlive every one of them.
class PgStorage final : public Storage {
public:
    PgStorage(std::string url, const StorageOptions& options)
        : url_(std::move(url)), options_(options)
    {
        // Connecting here makes a bad address or an unusable schema fail at start-up and not at
        // the first request. The connection joins the pool only after the schema is in place.
        auto first = connect();
        createSchema(*first);
        idle_.push_back(std::move(first));
        open_ = 1;
    }

    std::unique_ptr<StorageSession> session() override;

    // A connection for one request: an idle one, a new one while the pool has room, or the next
    // one that is given back.
    std::unique_ptr<PgConnection> take()
    {
        std::unique_lock lock(mutex_);
        // The condition is checked again after each wake-up, as another thread may have taken the
        // connection first. With a maximum of 4 and all 4 lent out, callers wait here without a
        // time limit until one is given back.
        given_.wait(lock, [&] { return !idle_.empty() || open_ < options_.maxConnections; });
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            return conn;
        }
        // The place is counted before the mutex is released, so other threads can't open too many
        // connections meanwhile. The connecting itself runs unlocked, because it can take long and
        // would hold up everyone giving a connection back.
        ++open_;
        lock.unlock();
        try {
            return connect();
        } catch (...) {
            // The reserved place is returned and one waiter woken; otherwise each failed attempt
            // would shrink the pool for good, and a waiter could sleep on although there is room
            // again.
            lock.lock();
            --open_;
            given_.notify_one();
            throw;
        }
    }

    // A connection that broke, or was left inside a transaction, is closed rather than reused.
    void giveBack(std::unique_ptr<PgConnection> conn)
    {
        // Closing talks to the server, so it happens before the mutex is taken. Either branch
        // below makes room for one caller, an idle connection or a free place, which is why one
        // waiter is woken in both cases.
        if (!conn->usable())
            conn.reset();
        std::lock_guard lock(mutex_);
        if (conn)
            idle_.push_back(std::move(conn));
        else
            --open_;
        given_.notify_one();
    }

private:
    std::unique_ptr<PgConnection> connect()
    {
        // The wrapper owns the connection from the start, so each exception below closes it. libpq
        // returns null only when it can't allocate the object; other failures are told by the
        // status.
        auto conn = std::make_unique<PgConnection>(PQconnectdb(url_.c_str()));
        if (!conn->raw() || PQstatus(conn->raw()) != CONNECTION_OK)
            throw StorageError("cannot connect: "
                               + (conn->raw() ? failureOf(conn->raw(), nullptr) : std::string("out of memory")));
        // Texts are UTF-8 whatever the database's default; a lock held too long by another
        // writer fails the request as SQLite's busy time-out does.
        conn->execute("SET client_encoding = 'UTF8'");
        const std::string timeout = "SET lock_timeout = " + std::to_string(options_.busyTimeoutMs);
        conn->execute(timeout.c_str());
        return conn;
    }

    void createSchema(PgConnection& conn)
    {
        Transaction transaction(conn);
        // The lock is held until the transaction ends, so a second process waits here and then
        // finds the finished schema. It must come before the CREATE TABLE, since IF NOT EXISTS
        // alone doesn't keep two simultaneous creations from colliding.
        conn.run("SELECT pg_advisory_xact_lock($1)", Params().int8(kSchemaLockKey));
        conn.execute("CREATE TABLE IF NOT EXISTS sync_schema (version bigint NOT NULL)");
        auto current = conn.run("SELECT version FROM sync_schema");
        // A fresh database has no version row and counts as version 0. With one step, version 0
        // runs that step and stores 1, version 1 runs nothing, and version 2 is refused above the
        // loop.
        std::int64_t version = current.rows() > 0 ? current.integer(0, 0) : 0;
        const auto& steps = schemaSteps();
        if (version > static_cast<std::int64_t>(steps.size()))
            throw StorageError("the database was set up by a newer sync server (schema "
                               + std::to_string(version) + ")");
        for (; version < static_cast<std::int64_t>(steps.size()); ++version)
            conn.execute(steps[static_cast<std::size_t>(version)]);
        // Deleting and inserting leaves exactly one row whether or not there was one before. It
        // shares the transaction with the steps, so a failing step leaves both the tables and the
        // version as they were.
        conn.execute("DELETE FROM sync_schema");
        conn.run("INSERT INTO sync_schema (version) VALUES ($1)", Params().int8(version));
        transaction.commit();
    }

    std::string url_;
    StorageOptions options_;
    std::mutex mutex_;
    std::condition_variable given_;
    // Connections not lent out, used from the back, so the one returned last is the first to be
    // lent again.
    std::vector<std::unique_ptr<PgConnection>> idle_;
    // Counts idle connections, lent ones and those still being opened. It must not exceed the
    // configured maximum, and it changes only under the mutex once the constructor is done.
    std::size_t open_ = 0;
};

// One request's view of the database. It works on a single connection without locking, so it's for
// one thread at a time, and each method ends its own transaction before returning.
class PgSession final : public StorageSession {
public:
    PgSession(PgStorage& storage, std::unique_ptr<PgConnection> conn)
        : storage_(storage), conn_(std::move(conn))
    {
    }
    ~PgSession() override { storage_.giveBack(std::move(conn_)); }

    std::optional<std::string> shopSecretHash(const std::string& shop) override
    {
        auto r = c().run("SELECT secret_hash FROM shops WHERE id = $1", Params().text(shop));
        if (r.rows() == 0)
            return std::nullopt;
        return r.bytes(0, 0);
    }

    std::optional<MemberRecord> member(const std::string& shop, const std::string& device) override
    {
        auto r = c().run("SELECT removed, last_seen, secret_hash FROM devices "
                         "WHERE shop = $1 AND device = $2",
                         Params().text(shop).text(device));
        if (r.rows() == 0)
            return std::nullopt;
        // A device that has left still has a row and is returned with removed set, which lets the
        // caller tell it from a device never seen. The two optional fields stay unset for NULL;
        // leave() clears the secret hash.
        MemberRecord record;
        record.removed = r.integer(0, 0) != 0;
        if (!r.isNull(0, 1))
            record.lastSeen = r.integer(0, 1);
        if (!r.isNull(0, 2))
            record.secretHash = r.bytes(0, 2);
        return record;
    }

    void setLastSeen(const std::string& shop, const std::string& device, std::int64_t now) override
    {
        c().run("UPDATE devices SET last_seen = $1 WHERE shop = $2 AND device = $3",
                Params().int8(now).text(shop).text(device));
    }

    void createShop(const NewShop& shop) override
    {
        // The shop and its first device are stored together or not at all. A shop id already in
        // use breaks the primary key, so the first INSERT throws and nothing is changed.
        Transaction transaction(c());
        // The next index starts at 2 because the founding device takes index 1 in the statement
        // below.
        c().run("INSERT INTO shops (id, secret_hash, created_at, next_index) VALUES ($1, $2, $3, 2)",
                Params().text(shop.shop).bytea(shop.secretHash).int8(shop.now));
        c().run("INSERT INTO devices (shop, device, idx, name, removed, last_seen, secret_hash) "
                "VALUES ($1, $2, 1, $3, 0, $4, $5)",
                Params().text(shop.shop).text(shop.device).textOrNull(shop.name).int8(shop.now)
                    .bytea(shop.deviceSecretHash));
        transaction.commit();
    }

    std::optional<std::int64_t> join(const std::string& shop, const std::string& device,
                                     const std::optional<std::string>& name,
                                     const std::string& secretHash, std::int64_t now) override
    {
        Transaction transaction(c());
        purgeClaims(now);
        // The claim is used up once, even by two joins at the same moment.
        auto used = c().run("DELETE FROM claims WHERE shop = $1 AND device = $2 AND expires_at > $3",
                            Params().text(shop).text(device).int8(now));
        // Returning without a commit undoes the transaction. A claim whose expiry equals the
        // current time is already too old, matching the purge, which removes those at or before
        // it.
        if (used.affected() == 0)
            return std::nullopt;

        std::int64_t index = 0;
        auto existing = c().run("SELECT idx FROM devices WHERE shop = $1 AND device = $2",
                                Params().text(shop).text(device));
        // A device that comes back keeps its old index and is marked present again with a new
        // secret. COALESCE prefers the stored name, so the name passed in counts only where none
        // was stored.
        if (existing.rows() > 0) {
            index = existing.integer(0, 0);
            c().run("UPDATE devices SET removed = 0, last_seen = $1, name = COALESCE(name, $2), "
                    "secret_hash = $3 WHERE shop = $4 AND device = $5",
                    Params().int8(now).textOrNull(name).bytea(secretHash).text(shop).text(device));
        } else {
            // Raising the counter locks the shop's row until the commit, so two devices joining at
            // once can't get the same index. RETURNING sees the new value: a counter at 2 becomes
            // 3 and yields 2. A rollback restores the counter too.
            auto next = c().run("UPDATE shops SET next_index = next_index + 1 WHERE id = $1 "
                                "RETURNING next_index - 1",
                                Params().text(shop));
            if (next.rows() == 0)
                throw StorageError("shop vanished");
            index = next.integer(0, 0);
            c().run("INSERT INTO devices (shop, device, idx, name, removed, last_seen, secret_hash) "
                    "VALUES ($1, $2, $3, $4, 0, $5, $6)",
                    Params().text(shop).text(device).int8(index).textOrNull(name).int8(now).bytea(secretHash));
        }
        transaction.commit();
        return index;
    }

    bool pair(const std::string& shop, const std::string& lookupHash, const std::string& blob,
              std::int64_t now, std::int64_t expiresAt) override
    {
        Transaction transaction(c());
        // The purge skips rows locked by others, so an expired pairing may still be there
        // afterwards. That's why the upsert below tests the expiry itself as well.
        purgePairings(now);
        // A lookup held by another shop is taken over only once it has expired.
        auto stored = c().run("INSERT INTO pairings (lookup_hash, shop, blob, expires_at) "
                              "VALUES ($1, $2, $3, $4) ON CONFLICT (lookup_hash) DO UPDATE "
                              "SET shop = EXCLUDED.shop, blob = EXCLUDED.blob, expires_at = EXCLUDED.expires_at "
                              "WHERE pairings.shop = EXCLUDED.shop OR pairings.expires_at <= $5",
                              Params().bytea(lookupHash).text(shop).bytea(blob).int8(expiresAt).int8(now));
        // No row is touched when another shop holds the same lookup and it hasn't expired. If it
        // expires at 1000, another shop is refused at 999 and accepted at 1000. The same shop may
        // replace its own pairing at any time.
        if (stored.affected() == 0)
            return false;
        transaction.commit();
        return true;
    }

    std::optional<ClaimedCode> claim(const std::string& lookupHash, const std::string& device,
                                     std::int64_t now, std::int64_t claimExpiresAt) override
    {
        Transaction transaction(c());
        purgePairings(now);
        purgeClaims(now);
        // Deleting and reading in one statement makes the code good for one use: of two devices
        // claiming it together, the second waits for the first and then finds no row.
        auto taken = c().run("DELETE FROM pairings WHERE lookup_hash = $1 AND expires_at > $2 "
                             "RETURNING shop, blob",
                             Params().bytea(lookupHash).int8(now));
        if (taken.rows() == 0) {
            transaction.commit(); // the purge of expired codes stays
            return std::nullopt;
        }
        ClaimedCode code{taken.bytes(0, 0), taken.bytes(0, 1)};
        // Leaves the permission that join() later uses up. A device that claims again for the same
        // shop gets the new expiry in place of the old. If this fails, the rollback brings the
        // pairing back, so the code isn't lost.
        c().run("INSERT INTO claims (shop, device, expires_at) VALUES ($1, $2, $3) "
                "ON CONFLICT (shop, device) DO UPDATE SET expires_at = EXCLUDED.expires_at",
                Params().text(code.shop).text(device).int8(claimExpiresAt));
        transaction.commit();
        return code;
    }

    bool leave(const std::string& shop, const std::string& device) override
    {
        // The row stays, so its index is never given to another device and a later join can take
        // it up again. The match doesn't look at the removed flag, so leaving twice returns true
        // both times; false means that there is no such device.
        auto r = c().run("UPDATE devices SET removed = 1, secret_hash = NULL WHERE shop = $1 AND device = $2",
                         Params().text(shop).text(device));
        return r.affected() > 0;
    }

    bool rename(const std::string& shop, const std::string& device, const std::string& name) override
    {
        // Only present devices can be renamed; false covers both an unknown device and one that
        // has left.
        auto r = c().run("UPDATE devices SET name = $1 WHERE shop = $2 AND device = $3 AND removed = 0",
                         Params().text(name).text(shop).text(device));
        return r.affected() > 0;
    }

    std::vector<DeviceEntry> devices(const std::string& shop) override
    {
        auto r = c().run("SELECT device, name, idx, last_seen FROM devices "
                         "WHERE shop = $1 AND removed = 0 ORDER BY idx",
                         Params().text(shop));
        std::vector<DeviceEntry> list;
        for (int i = 0; i < r.rows(); ++i) {
            DeviceEntry entry;
            entry.device = r.bytes(i, 0);
            if (!r.isNull(i, 1))
                entry.name = r.bytes(i, 1);
            entry.index = r.integer(i, 2);
            if (!r.isNull(i, 3))
                entry.lastSeen = r.integer(i, 3);
            list.push_back(std::move(entry));
        }
        return list;
    }

    std::vector<std::pair<std::string, std::int64_t>> counts(const std::string& shop) override
    {
        // Ordered by bytes, as SQLite orders texts.
        auto r = c().run("SELECT t, COUNT(*) FROM records WHERE shop = $1 GROUP BY t ORDER BY t COLLATE \"C\"",
                         Params().text(shop));
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (int i = 0; i < r.rows(); ++i)
            out.emplace_back(r.bytes(i, 0), r.integer(i, 1));
        return out;
    }

    PullPage pull(const std::string& shop, std::int64_t since, std::int64_t limit,
                  std::size_t maxBytes) override
    {
        // The sizes first, so a page of large records is never read whole just to be cut; both
        // statements see one snapshot.
        Transaction transaction(c(), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        // One row more than the limit is asked for, so that the cut can meet a row beyond the
        // page. With a limit of 100, up to 101 sizes are read; if 100 are admitted and the next is
        // refused, the page has 100 rows and more is set.
        auto sizes = c().run("SELECT octet_length(d)::bigint FROM records WHERE shop = $1 AND s > $2 "
                             "ORDER BY s LIMIT $3",
                             Params().text(shop).int8(since).int8(limit + 1));
        PullPage page;
        PageCut cut(limit, maxBytes);
        std::int64_t fits = 0;
        for (int i = 0; i < sizes.rows(); ++i) {
            // The page ends at the first refusal, even if a later, smaller row would fit. Skipping
            // a row would lose it, since the next pull goes on from a position and not from a list
            // of rows.
            if (!cut.admit(static_cast<std::size_t>(sizes.integer(i, 0)))) {
                page.more = true;
                break;
            }
            ++fits;
        }
        if (fits > 0) {
            // Same filter and order as the sizes, cut to the number admitted. In the shared
            // snapshot these are exactly the rows that were measured.
            auto rows = c().run("SELECT t, id, u, d, s, \"by\" FROM records WHERE shop = $1 AND s > $2 "
                                "ORDER BY s LIMIT $3",
                                Params().text(shop).int8(since).int8(fits));
            page.rows.reserve(static_cast<std::size_t>(rows.rows()));
            for (int i = 0; i < rows.rows(); ++i)
                page.rows.push_back(StoredRow{rows.bytes(i, 0), rows.bytes(i, 1), rows.integer(i, 2),
                                              rows.bytes(i, 3), rows.integer(i, 4), rows.bytes(i, 5)});
        }
        transaction.commit();
        return page;
    }

    void push(const std::string& shop, const std::string& device, const std::vector<PushRow>& rows,
              const ConflictSink& conflict) override
    {
        Transaction transaction(c());
        // The shop's row is the queue of its pushes: held until the commit, so positions are
        // handed out and become visible in order, whichever process serves the push. The "no
        // key" lock still excludes every other push of the shop, but not the key checks of the
        // shop's other writes (a pairing, a claim, a join's device), which need not wait.
        auto last = c().run("SELECT last_s FROM shops WHERE id = $1 FOR NO KEY UPDATE", Params().text(shop));
        if (last.rows() == 0)
            throw StorageError("shop vanished");
        // Goes up by one for each row pushed and is stored back at the end. From 10, suppose A is
        // new, B loses to its stored version, and A comes again and replaces itself: they take 11,
        // 12 and 13. A is inserted once at 13, B moves to 12, the shop ends at 13, and 11 stays
        // unused.
        std::int64_t position = last.integer(0, 0);

        // The rows are settled in memory, in order, against what one statement reads of the
        // stored versions (their records' sizes only); then a few statements write them all.
        // A row pushed twice in one push meets its own first version, as it would one by one.
        std::vector<std::string> ts;
        std::vector<std::string> ids;
        for (const auto& row : rows) {
            ts.push_back(row.t);
            ids.push_back(row.id);
        }
        // What a row looks like at this point of the push. Only a changed entry has its content in
        // memory, so changed and pushed are set together; an entry that isn't stored is always
        // changed. The pointer leads into the caller's rows, which stay put during the push.
        struct Current {
            bool stored = true;   // in the table before this push
            bool changed = false; // its content replaced by this push
            std::int64_t u = 0;
            std::string by;
            std::size_t bytes = 0;
            const PushRow* pushed = nullptr; // the row whose content it now has, if any
            std::int64_t s = 0;
        };
        std::map<std::pair<std::string, std::string>, Current> current;
        {
            // The two arrays are unnested side by side, so element i of each forms one key.
            // DISTINCT keeps a key pushed twice from bringing its row back twice.
            auto found = c().run("SELECT r.t, r.id, r.u, r.\"by\", octet_length(r.d)::bigint FROM records r "
                                 "JOIN (SELECT DISTINCT * FROM unnest($2::text[], $3::text[])) AS k(t, id) "
                                 "ON r.t = k.t AND r.id = k.id WHERE r.shop = $1",
                                 Params().text(shop).textArray(ts).textArray(ids));
            for (int i = 0; i < found.rows(); ++i) {
                Current entry;
                entry.u = found.integer(i, 2);
                entry.by = found.bytes(i, 3);
                entry.bytes = static_cast<std::size_t>(found.integer(i, 4));
                current.emplace(std::make_pair(found.bytes(i, 0), found.bytes(i, 1)), std::move(entry));
            }
        }
        // A pushed row that didn't simply replace the stored one, with the version it met. These
        // are collected first and reported after the loop, once the contents still in the table
        // have been read.
        struct Conflict {
            std::size_t row;
            Kept kept;
            StoredVersion version; // its record filled in below when carried
            bool fetch = false;    // carried, and its record is the one in the table
        };
        std::vector<Conflict> conflicts;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            const auto key = std::make_pair(row.t, row.id);
            auto it = current.find(key);
            if (it == current.end()) {
                Current entry;
                entry.stored = false;
                entry.changed = true;
                entry.u = row.u;
                entry.by = device;
                entry.pushed = &row;
                entry.s = ++position;
                current.emplace(key, std::move(entry));
                continue;
            }
            auto& entry = it->second;
            const auto resolution = resolvePush(row.u, row.b, entry.u, entry.by, device);
            if (resolution != Resolution::replace) {
                // The version is copied before the entry is overwritten further down, so the
                // conflict shows what the row met and not what it became. Any outcome besides
                // keepStored counts as yours: the pushed content goes in, and the conflict is
                // still reported.
                Conflict found{i, resolution == Resolution::keepStored ? Kept::theirs : Kept::yours,
                               StoredVersion{entry.u, entry.by, {}}};
                // The content comes from memory if an earlier row of this push supplied it, and
                // otherwise from the table. A stored row that was only moved still has its content
                // in the table.
                const std::size_t bytes = entry.pushed ? entry.pushed->d.size() : entry.bytes;
                if (conflict.carries(bytes)) {
                    if (entry.pushed)
                        found.version.d = std::string(entry.pushed->d);
                    else
                        found.fetch = true;
                }
                conflicts.push_back(std::move(found));
            }
            // Either way the row moves, so the pusher pulls what stays.
            entry.s = ++position;
            if (resolution == Resolution::keepStored)
                continue;
            entry.changed = true;
            entry.u = row.u;
            entry.by = device;
            entry.pushed = &row;
        }

        // Must run before the writes below, which replace the very contents it reads. Conflicts
        // are then reported in the order of the pushed rows.
        fetchRecords(shop, conflicts, rows);
        for (auto& found : conflicts)
            conflict.add(found.row, found.kept, std::move(found.version));

        Batch inserts;
        Batch replaced;
        Batch moved;
        for (const auto& [key, entry] : current) {
            // A row new to the table is inserted even if it was pushed several times; a stored one
            // is updated in full if its content changed, and otherwise gets just a new position.
            // Each key is in the map once, so no UPDATE finds two new versions for one row.
            auto& batch = !entry.stored ? inserts : entry.changed ? replaced : moved;
            batch.ts.push_back(key.first);
            batch.ids.push_back(key.second);
            batch.s.push_back(entry.s);
            if (entry.changed) {
                batch.u.push_back(entry.u);
                batch.d.emplace_back(entry.pushed->d);
            }
        }
        if (!inserts.ts.empty())
            c().run("INSERT INTO records (shop, t, id, u, \"by\", d, s) SELECT $1, v.t, v.id, v.u, $2, v.d, v.s "
                    "FROM unnest($3::text[], $4::text[], $5::bigint[], $6::bytea[], $7::bigint[]) AS v(t, id, u, d, s)",
                    Params().text(shop).text(device).textArray(inserts.ts).textArray(inserts.ids).int8Array(inserts.u)
                        .byteaArray(inserts.d).int8Array(inserts.s));
        if (!replaced.ts.empty())
            c().run("UPDATE records r SET u = v.u, \"by\" = $2, d = v.d, s = v.s "
                    "FROM unnest($3::text[], $4::text[], $5::bigint[], $6::bytea[], $7::bigint[]) AS v(t, id, u, d, s) "
                    "WHERE r.shop = $1 AND r.t = v.t AND r.id = v.id",
                    Params().text(shop).text(device).textArray(replaced.ts).textArray(replaced.ids)
                        .int8Array(replaced.u).byteaArray(replaced.d).int8Array(replaced.s));
        // New positions lie above all those the shop had before and differ from one another, so
        // the unique index on shop and position holds at each step, in whatever order the rows are
        // updated.
        if (!moved.ts.empty())
            c().run("UPDATE records r SET s = v.s FROM unnest($2::text[], $3::text[], $4::bigint[]) AS v(t, id, s) "
                    "WHERE r.shop = $1 AND r.t = v.t AND r.id = v.id",
                    Params().text(shop).textArray(moved.ts).textArray(moved.ids).int8Array(moved.s));
        c().run("UPDATE shops SET last_s = $1 WHERE id = $2", Params().int8(position).text(shop));
        transaction.commit();
    }

private:
    PgConnection& c() { return *conn_; }

    // Rows of one kind of write, as the arrays its statement takes.
    struct Batch {
        std::vector<std::string> ts;
        std::vector<std::string> ids;
        std::vector<std::int64_t> u;
        std::vector<std::string> d;
        std::vector<std::int64_t> s;
    };

    // The records of the conflicts that carry one from the table, as the push found them.
    template <typename Conflicts>
    void fetchRecords(const std::string& shop, Conflicts& conflicts, const std::vector<PushRow>& rows)
    {
        std::vector<std::string> ts;
        std::vector<std::string> ids;
        for (const auto& found : conflicts)
            if (found.fetch) {
                ts.push_back(rows[found.row].t);
                ids.push_back(rows[found.row].id);
            }
        if (ts.empty())
            return;
        auto records = c().run("SELECT r.t, r.id, r.d FROM records r "
                               "JOIN (SELECT DISTINCT * FROM unnest($2::text[], $3::text[])) AS k(t, id) "
                               "ON r.t = k.t AND r.id = k.id WHERE r.shop = $1",
                               Params().text(shop).textArray(ts).textArray(ids));
        std::map<std::pair<std::string, std::string>, std::string> byKey;
        for (int i = 0; i < records.rows(); ++i)
            byKey[{records.bytes(i, 0), records.bytes(i, 1)}] = records.bytes(i, 2);
        for (auto& found : conflicts)
            if (found.fetch)
                found.version.d = byKey[{rows[found.row].t, rows[found.row].id}];
    }

    // Expired rows go as they are met; rows another request is deleting are left to it.
    void purgeClaims(std::int64_t now)
    {
        // SKIP LOCKED keeps two requests that purge at the same time from waiting for each other.
        // Rows passed over do no harm, because the statements that use claims compare the expiry
        // themselves.
        c().run("DELETE FROM claims WHERE (shop, device) IN (SELECT shop, device FROM claims "
                "WHERE expires_at <= $1 FOR UPDATE SKIP LOCKED)",
                Params().int8(now));
    }
    void purgePairings(std::int64_t now)
    {
        c().run("DELETE FROM pairings WHERE lookup_hash IN (SELECT lookup_hash FROM pairings "
                "WHERE expires_at <= $1 FOR UPDATE SKIP LOCKED)",
                Params().int8(now));
    }

    PgStorage& storage_;
    std::unique_ptr<PgConnection> conn_;
};

// May block until a connection is free, and throws if a new one can't be opened. It's defined here
// because it needs the complete session class, which in turn uses the pool's methods.
std::unique_ptr<StorageSession> PgStorage::session()
{
    return std::make_unique<PgSession>(*this, take());
}

} // namespace

// Builds a description for error messages from host, port and database name alone, so the user
// name and password never appear. Host db, port 5433 and database shop end in "db:5433/shop".
// Without any host it says localhost, and a port that isn't given is left out.
std::string describePostgresUrl(const std::string& url)
{
    std::string host = optionOf(url, "host");
    if (host.empty())
        host = optionOf(url, "hostaddr");
    std::string out = "postgresql://" + (host.empty() ? std::string("localhost") : host);
    const std::string port = optionOf(url, "port");
    if (!port.empty())
        out += ":" + port;
    return out + "/" + optionOf(url, "dbname");
}

std::unique_ptr<Storage> openPostgresStorage(const std::string& url, const StorageOptions& options)
{
    char* error = nullptr;
    // Parsed here only to see whether the URL is well formed, before anything connects. A
    // malformed one gets a fixed message, and libpq's own text is freed unread.
    PQconninfoOption* parsed = PQconninfoParse(url.c_str(), &error);
    PQfreemem(error);
    PQconninfoFree(parsed);
    // libpq's message may quote the URL, password and all.
    if (!parsed)
        throw std::runtime_error("cannot read the PostgreSQL URL given with --db");
    try {
        return std::make_unique<PgStorage>(url, options);
    } catch (const std::exception& e) {
        // The failure is wrapped with the description above and not with the URL itself, so the
        // message names the database without its password.
        throw std::runtime_error("cannot open the database " + describePostgresUrl(url) + ": " + e.what());
    }
}

} // namespace vp::syncserver
