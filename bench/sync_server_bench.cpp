// What the sync server carries: ten devices of one shop pushing, then pulling, 500-row batches
// at the same time over loopback HTTP, each with its own connection, with the server program
// on an SQLite file, on PostgreSQL, and as two processes on one PostgreSQL database. The
// figure that matters is rows per second through the server (rows_per_s), durable commits
// included. Beside it, in the same run and on the same storage, a bare loop of the same
// inserts in 500-row transactions (or the same 500-row page reads) gives what the storage
// itself manages (bare_rows_per_s); `ratio` is the server's share of that. The last figure is
// a new device pulling a shop of 200,000 rows.
//
// PostgreSQL runs as a private cluster in a temporary folder, durable as a real one is.

#include "private_postgres.h"
#include "server_test_support.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <endian.h>

namespace {

using json = nlohmann::json;
using vp::syncserver::test::PrivatePostgres;
using vp::syncserver::test::ServerProcess;
using Steady = std::chrono::steady_clock;

constexpr int kDevices = 10;
constexpr int kBatchRows = 500;
constexpr int kBatchesPerDevice = 10;
constexpr int kLargeShopRows = 200'000;
// About the size of a sealed order row.
const std::string kRecord(400, 'x');

enum Storage { kSqlite = 0, kPostgres = 1 };

const char* storageName(int storage)
{
    return storage == kSqlite ? "sqlite" : "postgresql";
}

PrivatePostgres& cluster()
{
    static PrivatePostgres instance(PrivatePostgres::Options{true});
    return instance;
}

double secondsSince(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// The same statements a storage's bare loop runs, on SQLite or PostgreSQL.
class BareStorage {
public:
    explicit BareStorage(const std::string& database) : postgres_(database.rfind("postgresql://", 0) == 0)
    {
        if (postgres_) {
            pg_ = PQconnectdb(database.c_str());
            if (PQstatus(pg_) != CONNECTION_OK)
                throw std::runtime_error(PQerrorMessage(pg_));
            return;
        }
        if (sqlite3_open(database.c_str(), &sqlite_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + database);
        // As the server opens its file.
        run("PRAGMA journal_mode = WAL");
        run("PRAGMA synchronous = FULL");
        sqlite3_busy_timeout(sqlite_, 10000);
    }
    ~BareStorage()
    {
        if (pg_)
            PQfinish(pg_);
        if (sqlite_)
            sqlite3_close(sqlite_);
    }

    void run(const std::string& sql)
    {
        if (postgres_) {
            PGresult* r = PQexec(pg_, sql.c_str());
            const auto status = PQresultStatus(r);
            const std::string error = PQresultErrorMessage(r);
            PQclear(r);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
                throw std::runtime_error(error);
            return;
        }
        char* error = nullptr;
        if (sqlite3_exec(sqlite_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    // A shop of its own that the server never sees, so the loop adds to the same tables.
    void addShop(const std::string& shop)
    {
        run("INSERT INTO shops (id, secret_hash, created_at) VALUES ('" + shop + "', "
            + (postgres_ ? "'\\x00'::bytea" : "X'00'") + ", 0)");
    }

    // Inserts `rows` records into `shop` from position `from` on, in transactions of 500.
    void insert(const std::string& shop, std::int64_t from, std::int64_t rows)
    {
        const char* sql = postgres_ ? "INSERT INTO records (shop, t, id, u, \"by\", d, s) VALUES ($1, $2, $3, $4, $5, $6, $7)"
                                    : "INSERT INTO records (shop, t, id, u, by, d, s) VALUES (?, ?, ?, ?, ?, ?, ?)";
        prepare(sql);
        for (std::int64_t done = 0; done < rows;) {
            run("BEGIN");
            for (int i = 0; i < kBatchRows && done < rows; ++i, ++done) {
                const std::int64_t s = from + done;
                const std::string id = "bare-" + std::to_string(s);
                const std::string u = std::to_string(1'765'000'000'000 + s);
                const std::string position = std::to_string(s);
                step({shop, "orders", id, u, "bench-device-0", kRecord, position});
            }
            run("COMMIT");
        }
        run("UPDATE shops SET last_s = (SELECT max(s) FROM records WHERE shop = shops.id) WHERE id = '" + shop + "'");
    }

    // Reads the shop in pages of 500 as pulls do; returns the rows read.
    std::int64_t readPages(const std::string& shop)
    {
        std::int64_t rows = 0;
        std::int64_t since = 0;
        for (;;) {
            std::int64_t page = 0;
            if (postgres_) {
                const std::string sinceText = std::to_string(since);
                const char* values[] = {shop.c_str(), sinceText.c_str()};
                PGresult* r = PQexecParams(pg_, "SELECT t, id, u, d, s, \"by\" FROM records WHERE shop = $1 AND s > $2::bigint ORDER BY s LIMIT 500",
                                           2, nullptr, values, nullptr, nullptr, 1);
                page = PQntuples(r);
                if (page > 0) {
                    std::uint64_t big = 0;
                    std::memcpy(&big, PQgetvalue(r, static_cast<int>(page - 1), 4), sizeof big);
                    since = static_cast<std::int64_t>(be64toh(big));
                }
                PQclear(r);
            } else {
                sqlite3_stmt* stmt = nullptr;
                sqlite3_prepare_v2(sqlite_, "SELECT t, id, u, d, s, by FROM records WHERE shop = ? AND s > ? ORDER BY s LIMIT 500",
                                   -1, &stmt, nullptr);
                sqlite3_bind_text(stmt, 1, shop.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(stmt, 2, since);
                while (sqlite3_step(stmt) == SQLITE_ROW) {
                    ++page;
                    since = sqlite3_column_int64(stmt, 4);
                    benchmark::DoNotOptimize(sqlite3_column_blob(stmt, 3));
                }
                sqlite3_finalize(stmt);
            }
            rows += page;
            if (page < 500)
                return rows;
        }
    }

private:
    void prepare(const char* sql)
    {
        if (postgres_) {
            PGresult* r = PQprepare(pg_, "insert", sql, 0, nullptr);
            PQclear(r);
            return;
        }
        sqlite3_finalize(insert_);
        sqlite3_prepare_v2(sqlite_, sql, -1, &insert_, nullptr);
    }

    void step(const std::vector<std::string>& values)
    {
        if (postgres_) {
            std::vector<const char*> pointers;
            for (const auto& v : values)
                pointers.push_back(v.c_str());
            PGresult* r = PQexecPrepared(pg_, "insert", static_cast<int>(values.size()), pointers.data(), nullptr,
                                         nullptr, 0);
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            const std::string error = PQresultErrorMessage(r);
            PQclear(r);
            if (!ok)
                throw std::runtime_error(error);
            return;
        }
        sqlite3_reset(insert_);
        for (std::size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(insert_, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert_) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(sqlite_));
    }

    bool postgres_;
    PGconn* pg_ = nullptr;
    sqlite3* sqlite_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

// The server program as one or more processes on one storage, and one shop with ten devices
// spread over the processes.
class BenchServer {
public:
    BenchServer(int storage, int processes)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vp-sync-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        folder_ = pattern;
        database_ = storage == kSqlite ? folder_ + "/sync.db" : cluster().createDatabase();
        for (int p = 0; p < processes; ++p) {
            servers_.push_back(std::make_unique<ServerProcess>(
                std::vector<std::string>{"--db", database_, "--port", "0"}, folder_ + "/server-" + std::to_string(p) + ".log"));
            if (servers_.back()->port() <= 0)
                throw std::runtime_error("the server did not start: " + servers_.back()->stderrText());
        }

        httplib::Client client("127.0.0.1", portOf(0));
        auto created = client.Post("/api/sync/create", {{"x-vp-device", device(0)}},
                                   R"({"name":"Windows PC"})", "application/json");
        if (!created || created->status != 200)
            throw std::runtime_error("create failed");
        const auto body = json::parse(created->body);
        shop_ = body["shop"].get<std::string>();
        bearer_ = "Bearer " + shop_ + "." + body["secret"].get<std::string>();
        deviceSecrets_.assign(kDevices + 1, std::string());
        deviceSecrets_[0] = body["device_secret"].get<std::string>();
        // Each of the others joins as a device does: device 0 leaves a code, it claims and joins.
        for (int d = 1; d <= kDevices; ++d)
            join(client, d);
    }

    ~BenchServer()
    {
        servers_.clear();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& database() const { return database_; }
    const std::string& shop() const { return shop_; }

    // Each device pushes its batches at the same time as the others; returns the rows sent.
    std::int64_t pushFromAllDevices(int round)
    {
        return onAllDevicesAtOnce("a push failed", [&](int d, httplib::Client& client, std::atomic<std::int64_t>& rows) {
            bool ok = true;
            for (int batch = 0; batch < kBatchesPerDevice; ++batch) {
                json list = json::array();
                for (int i = 0; i < kBatchRows; ++i)
                    list.push_back({{"t", "orders"},
                                    {"id", device(d) + "-" + std::to_string(round) + "-" + std::to_string(batch)
                                               + "-" + std::to_string(i)},
                                    {"u", 1'765'000'000'000 + i},
                                    {"b", 0},
                                    {"d", kRecord}});
                auto res = client.Post("/api/sync/push", headers(d), json{{"rows", list}}.dump(), "application/json");
                if (!res || res->status != 200)
                    ok = false;
                else
                    rows += kBatchRows;
            }
            return ok;
        });
    }

    // Each device pulls the whole shop from position 0 at the same time; returns the rows read.
    std::int64_t pullToAllDevices()
    {
        return onAllDevicesAtOnce("a pull failed", [&](int d, httplib::Client& client, std::atomic<std::int64_t>& rows) {
            return pullAll(d, client, rows);
        });
    }

    // The device that joined last, alone, pulls the whole shop; returns the rows read.
    std::int64_t pullToNewDevice()
    {
        httplib::Client client("127.0.0.1", portOf(kDevices));
        client.set_keep_alive(true);
        std::atomic<std::int64_t> rows{0};
        if (!pullAll(kDevices, client, rows))
            throw std::runtime_error("the new device's pull failed");
        return rows;
    }

private:
    static std::string device(int d) { return "bench-device-" + std::to_string(d); }
    int portOf(int d) const { return servers_[static_cast<std::size_t>(d) % servers_.size()]->port(); }

    httplib::Headers headers(int d) const
    {
        httplib::Headers out{{"authorization", bearer_}, {"x-vp-device", device(d)}};
        const auto& secret = deviceSecrets_[static_cast<std::size_t>(d)];
        if (!secret.empty())
            out.emplace("x-vp-device-secret", secret);
        return out;
    }

    void join(httplib::Client& first, int d)
    {
        const std::string lookup = json("bench-code-" + std::to_string(d)).dump();
        httplib::Client via("127.0.0.1", portOf(d));
        auto paired = first.Post("/api/sync/pair", headers(0), R"({"lookup":)" + lookup + R"(,"blob":"sealed"})",
                                 "application/json");
        auto claimed = via.Post("/api/sync/claim", {{"x-vp-device", device(d)}}, R"({"lookup":)" + lookup + "}",
                                "application/json");
        auto joined = via.Post("/api/sync/join", headers(d), R"({"name":"Windows PC"})", "application/json");
        if (!paired || paired->status != 200 || !claimed || claimed->status != 200 || !joined || joined->status != 200)
            throw std::runtime_error("join failed");
        deviceSecrets_[static_cast<std::size_t>(d)] = json::parse(joined->body)["device_secret"].get<std::string>();
    }

    bool pullAll(int d, httplib::Client& client, std::atomic<std::int64_t>& rows)
    {
        std::string since = "0";
        for (;;) {
            auto res = client.Get(("/api/sync/pull?since=" + since + "&limit=500").c_str(), headers(d));
            if (!res || res->status != 200)
                return false;
            const auto body = json::parse(res->body);
            const auto& list = body["rows"];
            rows += static_cast<std::int64_t>(list.size());
            if (!list.empty())
                since = std::to_string(list.back()["s"].get<std::int64_t>());
            if (!body["more"].get<bool>())
                return true;
        }
    }

    // Runs `exchange` for every device at the same time, each on a kept-alive connection of its
    // own to its process, adding the rows it moves to `rows`; false from any of them throws
    // `failure`.
    std::int64_t onAllDevicesAtOnce(
        const char* failure,
        const std::function<bool(int d, httplib::Client& client, std::atomic<std::int64_t>& rows)>& exchange)
    {
        std::atomic<std::int64_t> rows{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (int d = 0; d < kDevices; ++d)
            threads.emplace_back([&, d] {
                httplib::Client client("127.0.0.1", portOf(d));
                client.set_keep_alive(true);
                client.set_read_timeout(120, 0);
                if (!exchange(d, client, rows))
                    failed = true;
            });
        for (auto& t : threads)
            t.join();
        if (failed)
            throw std::runtime_error(failure);
        return rows;
    }

    std::string folder_;
    std::string database_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
    std::string shop_;
    std::string bearer_;
    std::vector<std::string> deviceSecrets_; // each device's own, from create or join
};

void report(benchmark::State& state, std::int64_t rows, double seconds, std::int64_t bareRows, double bareSeconds)
{
    const double rate = static_cast<double>(rows) / seconds;
    const double bare = static_cast<double>(bareRows) / bareSeconds;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows_per_s"] = rate;
    state.counters["bare_rows_per_s"] = bare;
    state.counters["ratio"] = rate / bare;
    state.SetLabel(std::string(storageName(static_cast<int>(state.range(0)))) + ", "
                   + std::to_string(state.range(1)) + (state.range(1) == 1 ? " process" : " processes"));
}

void BM_PushTenDevices(benchmark::State& state)
{
    BenchServer server(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::int64_t rows = 0;
    double seconds = 0;
    int round = 0;
    for (auto _ : state) {
        const auto start = Steady::now();
        rows += server.pushFromAllDevices(round++);
        seconds += secondsSince(start);
    }
    BareStorage bare(server.database());
    bare.addShop("bare-shop");
    const auto start = Steady::now();
    bare.insert("bare-shop", 1, rows);
    report(state, rows, seconds, rows, secondsSince(start));
}
BENCHMARK(BM_PushTenDevices)
    ->Args({kSqlite, 1})
    ->Args({kPostgres, 1})
    ->Args({kPostgres, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_PullTenDevices(benchmark::State& state)
{
    BenchServer server(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    server.pushFromAllDevices(0); // 50,000 rows in the shop
    // Fresh statistics, as a running database has, so no plan scans the whole table.
    BareStorage bare(server.database());
    bare.run("ANALYZE");
    std::int64_t rows = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Steady::now();
        rows += server.pullToAllDevices();
        seconds += secondsSince(start);
    }
    // The same pages read straight from the storage, once per device.
    std::int64_t bareRows = 0;
    const auto start = Steady::now();
    for (int d = 0; d < kDevices; ++d)
        bareRows += bare.readPages(server.shop());
    report(state, rows, seconds, bareRows, secondsSince(start));
}
BENCHMARK(BM_PullTenDevices)
    ->Args({kSqlite, 1})
    ->Args({kPostgres, 1})
    ->Args({kPostgres, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A new device pulls a shop of 200,000 rows, written by the bare loop (fill_rows_per_s); the
// bare figure beside the pull is the same pages read straight from the storage.
void BM_NewDevicePullsLargeShop(benchmark::State& state)
{
    BenchServer server(static_cast<int>(state.range(0)), 1);
    BareStorage bare(server.database());
    const auto fillStart = Steady::now();
    bare.insert(server.shop(), 1, kLargeShopRows);
    const double fillSeconds = secondsSince(fillStart);
    bare.run("ANALYZE");

    std::int64_t rows = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Steady::now();
        rows += server.pullToNewDevice();
        seconds += secondsSince(start);
    }
    if (rows != kLargeShopRows * static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("the new device did not get every row");
    const auto readStart = Steady::now();
    const std::int64_t bareRows = bare.readPages(server.shop());
    report(state, rows, seconds, bareRows, secondsSince(readStart));
    state.counters["pull_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["fill_rows_per_s"] = kLargeShopRows / fillSeconds;
}
BENCHMARK(BM_NewDevicePullsLargeShop)
    ->Args({kSqlite, 1})
    ->Args({kPostgres, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
