// Backups on a shop with years of history (100,000 orders of 50,000 customers): "Back up now"
// as the program runs it, through the database worker, against a bare VACUUM INTO followed by
// zlib at level 6 in the same run; how long the UI thread goes without running its events
// meanwhile; the check a restore makes before staging; and the plan of the due reminders over
// 5,000 open orders.

#include "backoffice/backup_job.h"
#include "backoffice/backups.h"
#include "backoffice/due_reminders.h"
#include "backoffice/restore.h"
#include "bench_shop.h"
#include "bench_support.h"
#include "database/app_database.h"
#include "database/tables/users.h"
#include "shell/staff.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimeZone>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

namespace {

using namespace vp::bench;
namespace fs = std::filesystem;

constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;
constexpr int kOpenOrderCount = 5'000;
constexpr double kBackupRatioGoal = 1.3;
// A strict limit, unlike the ratio: a longest gap of exactly 50 ms counts as missed.
constexpr double kUiBlockGoalMs = 50.0;
constexpr double kPlanGoalMs = 5.0;

// Both scratch paths are filled by runBenchmarksInScratch before prepare runs; the shop's paths
// below are derived from them there.
std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gShopFolder;
std::string gDatabaseFile;
vp::db::User gOwner;
std::map<std::string, double> gMedianMs;
// This and the query wait are the worst values over all iterations, not medians, so a single slow
// moment decides them.
double gLongestUiGapMs = 0;
double gLongestQueryWaitMs = 0;
double gGenerationSeconds = 0;

// Fills customers and orders in one transaction, because committing each of the 150,000 inserts
// alone would be far slower; insertCustomers relies on its caller for this. A failed statement
// throws out of here before the COMMIT.
void generate(sqlite3* db, std::int64_t nowSeconds)
{
    constexpr std::int64_t kDay = 86'400;
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    insertCustomers(db, kCustomerCount, nowSeconds);
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                           "due_at, subtotal, total, paid, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The statement clears its bindings after each run, so every pass has to bind all twelve
    // columns again.
    for (int i = 0; i < kOrderCount; ++i) {
        // Orders lie 300 seconds apart, starting 365 days back. The last offset is 99,999 * 300 =
        // 29,999,700 s, about 347 days, so it stays below the 360-day wrap and the newest order is
        // about 18 days old. With many more orders the dates would start again from the oldest.
        const std::int64_t at = nowSeconds - 365 * kDay + (i * 300) % (360 * kDay);
        // Order i = 3 gets number 4, customer-000021 and "received", since 3 % 20 is 3. One in
        // twenty, 5,000 in all, is received, and one in five has notes. As 7 shares no factor with
        // 50,000, each customer gets exactly two orders, i and i + 50,000.
        order.text(1, numbered("order", i))
            .integer(2, at)
            .integer(3, at)
            .text(4, std::to_string(i + 1))
            .text(5, numbered("customer", (i * 7) % kCustomerCount))
            .text(6, i % 20 == 3 ? "received" : "collected")
            .integer(7, at)
            .integer(8, at + 2 * kDay)
            .integer(9, 12'000)
            .integer(10, 12'000)
            .integer(11, 6'000)
            .text(12, i % 5 == 0 ? "Starch the collars, no bleach on the white shirts" : "")
            .run();
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// Called once, before the first benchmark; an exception here ends the program with exit code 1.
// Its connection closes on return, so each benchmark opens the finished file for itself.
void prepare()
{
    // Must name the same folder that newShopDatabase builds from the root and "shop", because
    // BM_BackupNow opens the database through this path.
    gShopFolder = gScratchRoot + "/shop";
    gDatabaseFile = newShopDatabase(gScratchRoot, "shop", gSqliteTempFolder);
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    const auto start = SteadyClock::now();
    generate(c->handle(), vp::systemClock().nowMs() / 1000);
    gGenerationSeconds = secondsSince(start);
    gOwner = vp::shell::addStaff(*c, "Ada", "hash", "salt", "owner");
    // Both target folders must exist beforehand: gzopen creates a file but not its folder, and
    // BM_RestoreCheck lists the drive folder.
    fs::create_directories(gScratchRoot + "/drive");
    fs::create_directories(gScratchRoot + "/bare");
}

// The baseline: VACUUM INTO on a connection of this thread, then zlib's own gzip writer.
void BM_BareVacuumIntoAndGzip(benchmark::State& state)
{
    std::vector<double> times;
    sqlite3* db = nullptr;
    check(db, sqlite3_open(gDatabaseFile.c_str(), &db));
    for (auto _ : state) {
        const std::string snapshot = gSqliteTempFolder + "/bare-snapshot.sqlite";
        const std::string target = gScratchRoot + "/bare/bare.sqlite.gz";
        // VACUUM INTO refuses a target that already has content, so a leftover snapshot must go
        // first; this is done before the clock starts.
        fs::remove(snapshot);
        const auto start = SteadyClock::now();
        sqlite3_stmt* st = nullptr;
        check(db, sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &st, nullptr));
        sqlite3_bind_text(st, 1, snapshot.c_str(), -1, SQLITE_TRANSIENT);
        // VACUUM returns no rows, so a single step has to end in SQLITE_DONE; anything else
        // throws.
        check(db, sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        FILE* in = std::fopen(snapshot.c_str(), "rb");
        gzFile out = gzopen(target.c_str(), "wb6");
        std::vector<char> buffer(256 * 1024);
        std::size_t got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            gzwrite(out, buffer.data(), static_cast<unsigned>(got));
        // Closing writes out what zlib still holds, so it belongs inside the timed part.
        gzclose(out);
        std::fclose(in);
        addTime(state, times, secondsSince(start));
        fs::remove(snapshot);
    }
    sqlite3_close(db);
    keepMedian(state, gMedianMs, "bare", times);
}
BENCHMARK(BM_BareVacuumIntoAndGzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// "Back up now" as the Backup screen runs it (snapshot and record on the database worker, the
// compression on the thread pool) while the UI thread keeps a 5 ms timer running; the longest
// gap between its ticks is how long the UI thread was held up. Every 20 ms a one-row query goes
// to the worker meanwhile: its longest round trip is how long a cashier's search would wait.
void BM_BackupNow(benchmark::State& state)
{
    std::vector<double> times;
    const vp::FixedPaths paths(gShopFolder, gSqliteTempFolder);
    // Opened once outside the loop, so the program's start is not part of the backup's time.
    vp::db::AppDatabase database(paths);
    const vp::backoffice::BackupPlace place{gSqliteTempFolder, QTimeZone::systemTimeZone()};
    const std::string folder = gScratchRoot + "/drive";
    for (auto _ : state) {
        QElapsedTimer gap;
        gap.start();
        double longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        // restart returns the whole milliseconds since the previous tick, so an unhindered thread
        // already reads about 5. The captured gap and longest are declared before the timer and so
        // outlive it.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, static_cast<double>(gap.restart()));
        });
        ticker.start();
        QTimer asker;
        asker.setInterval(20);
        QObject::connect(&asker, &QTimer::timeout, [&] {
            // Captured by value below, because the answer arrives after this handler has returned.
            // The continuation runs on the UI thread, so the figure covers the wait for the
            // worker, the query and the way back.
            const auto asked = SteadyClock::now();
            database.run([](vp::sql::Connection& c) { return c.query("SELECT 1").size(); })
                .then(QCoreApplication::instance(), [asked](QFuture<std::size_t>) {
                    gLongestQueryWaitMs = std::max(gLongestQueryWaitMs, secondsSince(asked) * 1000.0);
                });
        });
        asker.start();
        const auto start = SteadyClock::now();
        // awaitFuture keeps running the event loop on this thread, which is what lets both timers
        // fire during the backup; a plain blocking wait would record no ticks.
        awaitFuture(vp::backoffice::runBackupJob(
            database,
            [&folder, place](vp::sql::Connection& c) { return std::optional(vp::backoffice::planBackup(c, folder, place)); },
            place));
        addTime(state, times, secondsSince(start));
        ticker.stop();
        asker.stop();
        gLongestUiGapMs = std::max(gLongestUiGapMs, longest);
    }
    keepMedian(state, gMedianMs, "backupNow", times);
}
BENCHMARK(BM_BackupNow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What a restore does before it asks: the backup decompressed whole beside the database and
// checked (integrity, version, tables).
void BM_RestoreCheck(benchmark::State& state)
{
    std::vector<double> times;
    std::string backup;
    // Keeps whichever entry the listing gives last, in no set order; the backups all come from the
    // same database, so any of them will do.
    for (const auto& e : fs::directory_iterator(gScratchRoot + "/drive"))
        backup = e.path().string();
    // Happens when a filter leaves BM_BackupNow out. In a full run it is registered earlier and so
    // runs first. Returning here keeps no median, and the summary then omits its line.
    if (backup.empty()) {
        state.SkipWithError("no backup to restore: run BM_BackupNow first");
        return;
    }
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        vp::backoffice::prepareRestore(backup, gShopFolder);
        addTime(state, times, secondsSince(start));
        // Dropped after the time is taken, so the cleanup is not counted and the next run starts
        // without a prepared copy.
        vp::backoffice::dropPreparedRestore(gShopFolder);
    }
    keepMedian(state, gMedianMs, "restoreCheck", times);
}
BENCHMARK(BM_RestoreCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlanReminders(benchmark::State& state)
{
    std::vector<double> times;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const std::int64_t now = vp::systemClock().nowMs();
    std::vector<vp::backoffice::ReminderOrder> orders;
    // Times step by 15 minutes and repeat every 400 orders: i = 0 is 25 hours past, i = 100 is now
    // and i = 399 is 74 hours 45 minutes ahead. The list and now are fixed before the loop, so
    // each run plans the same work.
    for (int i = 0; i < kOpenOrderCount; ++i)
        orders.push_back({"Customer " + std::to_string(i), now + (i % 400 - 100) * 15LL * 60'000, std::to_string(i)});
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        auto plan = vp::backoffice::planReminders(orders, now, 8, zone);
        // Keeps the compiler from dropping a plan that nothing reads.
        benchmark::DoNotOptimize(plan);
        addTime(state, times, secondsSince(start));
    }
    keepMedian(state, gMedianMs, "plan", times);
}
BENCHMARK(BM_PlanReminders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Prints just the figures whose benchmarks ran, as a filter may leave some out.
void printSummary(std::ostream& out)
{
    out << "\nBackups on " << kOrderCount << " orders of " << kCustomerCount << " customers (generated in "
        << fixed(gGenerationSeconds, 1) << " s), database " << fixed(fs::file_size(gDatabaseFile) / 1e6, 1)
        << " MB:\n";
    const auto bare = gMedianMs.find("bare");
    const auto ours = gMedianMs.find("backupNow");
    // The ratio needs both medians and a baseline above zero. The two waiting times are inside
    // this block as well, so they appear only when the baseline ran too.
    if (bare != gMedianMs.end() && ours != gMedianMs.end() && bare->second > 0) {
        const double ratio = ours->second / bare->second;
        out << "  backupNow: " << fixed(ours->second, 1) << " ms; bare VACUUM INTO + zlib 6 " << fixed(bare->second, 1)
            << " ms; ratio " << fixed(ratio, 2) << goalAtMost(ratio, kBackupRatioGoal) << "\n";
        out << "  longest the UI thread waited during it: " << fixed(gLongestUiGapMs, 1) << " ms"
            << goalBelow(gLongestUiGapMs, kUiBlockGoalMs, "ms") << "\n";
        out << "  longest a one-row query waited for the worker during it: " << fixed(gLongestQueryWaitMs, 1)
            << " ms\n";
    }
    if (const auto it = gMedianMs.find("restoreCheck"); it != gMedianMs.end())
        out << "  restore check (decompress whole, integrity check): " << fixed(it->second, 1) << " ms\n";
    if (const auto it = gMedianMs.find("plan"); it != gMedianMs.end())
        out << "  planReminders of " << kOpenOrderCount << " open orders: " << fixed(it->second, 3) << " ms"
            << goalBelow(it->second, kPlanGoalMs, "ms") << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before any benchmark runs: the timers, awaitFuture and the continuations sent to
    // the application instance depend on it.
    QCoreApplication app(argc, argv);
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepare, printSummary);
}
