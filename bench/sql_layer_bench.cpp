// The SQL layer as the shop feels it: a large write through the typed layer against the same
// write through bare SQLite, the cost of one job's trip through the worker, and the wait for a
// brand-new database to become usable.

#include "bench_support.h"
#include "database/app_database.h"
#include "database/tables/customers.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"
#include "platform/uuid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

// Both bulk benchmarks use this as the row count, as the number the check after the clock expects
// to find, and as the items processed per iteration. The generated phone numbers hold seven digits
// of the index, so it can grow to ten million before they change length.
constexpr int kCustomerCount = 10'000;
// Passed to Iterations(), so the library does not choose the count itself and the percentiles rest
// on exactly this many samples.
constexpr int kRoundTrips = 2'000;

// Set by main for the whole run. SQLite's temporary folder is process-wide and set once, so
// it must outlive every database the run opens.
std::string gScratchRoot;
std::string gSqliteTempFolder;

// A folder of its own for one iteration, so no iteration sees another's file or WAL.
class RunFolder {
public:
    // The counter is shared by the benchmarks in the process, giving run-1, run-2 and so on, so a
    // name is not reused even when an earlier folder could not be removed. It has no lock: folders
    // are made on the main thread only.
    RunFolder()
    {
        static int counter = 0;
        path_ = gScratchRoot + "/run-" + std::to_string(++counter);
        std::filesystem::create_directories(path_);
    }
    // Databases must be closed before this runs, so each benchmark declares its folder ahead of
    // the connection or database it holds. The error_code overload keeps a failed removal from
    // throwing out of a destructor.
    ~RunFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still used it.
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct CustomerInput {
    std::string name;
    std::string phone;
    std::optional<std::string> email;
};

// Made once, before any timing, so both sides of the comparison start from the same strings.
const std::vector<CustomerInput>& customerInputs()
{
    // The static is filled on the first call only. Both benchmarks make that call ahead of their
    // loops, so building the strings never falls inside a timed stretch.
    static const std::vector<CustomerInput> inputs = [] {
        static const char* const surnames[] = {"Adeyemi", "Okafor", "Bello", "Eze", "Ibrahim",
                                               "Okonkwo", "Balogun", "Nwosu", "Lawal", "Chukwu"};
        std::vector<CustomerInput> out;
        out.reserve(kCustomerCount);
        // Four fixed digits, seven from the index and the terminator take 12 of the 16 bytes:
        // index 42 gives 08030000042.
        char phone[16];
        for (int i = 0; i < kCustomerCount; ++i) {
            CustomerInput in;
            in.name = "Customer " + std::to_string(i) + " " + surnames[i % 10];
            std::snprintf(phone, sizeof phone, "0803%07d", i);
            in.phone = phone;
            // Indices 0, 3, 6 up to 9999 get an address, 3,334 of the 10,000, so both shapes of
            // row, with and without the column, are written in one run.
            if (i % 3 == 0)
                in.email = "customer" + std::to_string(i) + "@example.com";
            out.push_back(std::move(in));
        }
        return out;
    }();
    return inputs;
}

// The settings the worker gives every file it opens, so both sides pay the same commit cost.
constexpr const char* kOpeningPragmas[] = {
    "PRAGMA busy_timeout = 5000",
    "PRAGMA journal_mode = WAL",
    "PRAGMA synchronous = FULL",
};

// Runs the event loop until the future's continuation has run on this (the UI) thread.
template <class T>
void awaitOnUiThread(QFuture<T> future, QObject* context)
{
    // The continuation writes these locals by reference. That holds because the function does not
    // leave before done is set, and needs no lock because the continuation runs on the thread of
    // context, which is the one looping here.
    bool done = false;
    std::exception_ptr error;
    auto continued = future.then(context, [&done, &error](QFuture<T> f) {
        try {
            f.waitForFinished(); // rethrows the job's exception
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    });
    Q_UNUSED(continued);
    // WaitForMoreEvents sleeps until something arrives instead of spinning. Other events can wake
    // it too, hence the loop on the flag.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
}

// Returns -1 when the statement cannot be prepared or stepped, which can never equal the expected
// count, so callers need no separate error path. Finalizing a null statement does nothing.
std::int64_t countCustomers(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    std::int64_t n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM \"customers\"", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

void BM_BulkInsertTyped(benchmark::State& state)
{
    const auto& inputs = customerInputs();
    for (auto _ : state) {
        RunFolder folder;
        double seconds = 0;
        std::int64_t stored = 0;
        try {
            auto c = vp::sql::Connection::open(folder.file("bench.sqlite"), vp::systemClock());
            for (const char* pragma : kOpeningPragmas)
                c->execute(pragma);
            c->execute(vp::db::Customer::table().createSql());

            // Started after the schema exists and read once transaction() has returned, so the
            // figure covers building the companions, inserting them and the whole transaction
            // call.
            const auto start = SteadyClock::now();
            c->transaction([&] {
                for (const auto& in : inputs) {
                    vp::db::CustomersCompanion row;
                    row.name = in.name;
                    row.phone = in.phone;
                    if (in.email)
                        row.email = *in.email;
                    c->insert(row);
                }
            });
            seconds = secondsSince(start);
            // Counted through the raw handle after the clock has been read, so the check costs the
            // measurement nothing.
            stored = countCustomers(c->handle());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        if (stored != kCustomerCount) {
            state.SkipWithError("the typed insert did not store every customer");
            break;
        }
        state.SetIterationTime(seconds);
    }
    // The library divides this by the manual time to give rows per second; three iterations count
    // as 30,000 items.
    state.SetItemsProcessed(state.iterations() * kCustomerCount);
}

// The same rows, columns and generated values, written with nothing between the caller and
// SQLite but prepared statements.
void BM_BulkInsertRaw(benchmark::State& state)
{
    const auto& inputs = customerInputs();
    const vp::Clock& clock = vp::systemClock();
    // Two statements are needed because a missing email is left out of the column list instead of
    // being bound as null, matching the typed side, which sets the field only when there is a
    // value.
    static const char* const kInsertWithEmail =
        "INSERT INTO \"customers\" (\"id\", \"created_at\", \"updated_at\", \"name\", \"phone\", "
        "\"email\") VALUES (?, ?, ?, ?, ?, ?)";
    static const char* const kInsertWithoutEmail =
        "INSERT INTO \"customers\" (\"id\", \"created_at\", \"updated_at\", \"name\", \"phone\") "
        "VALUES (?, ?, ?, ?, ?)";

    for (auto _ : state) {
        RunFolder folder;
        sqlite3* db = nullptr;
        const std::string path = folder.file("bench.sqlite");
        if (sqlite3_open_v2(path.c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails, and it still has to be
            // closed. Closing a null handle is harmless.
            sqlite3_close_v2(db);
            state.SkipWithError("cannot open the raw database file");
            break;
        }
        // From here on each step runs only while ok holds, so the first failure skips the rest and
        // falls through to the shared clean-up below.
        bool ok = true;
        for (const char* pragma : kOpeningPragmas)
            ok = ok && sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = ok && sqlite3_exec(db, vp::db::Customer::table().createSql().c_str(), nullptr, nullptr,
                                nullptr) == SQLITE_OK;

        double seconds = 0;
        if (ok) {
            // The raw clock includes BEGIN, preparing both statements, the rows, finalizing and
            // COMMIT, so the raw side is charged for its set-up as well as its inserts.
            const auto start = SteadyClock::now();
            sqlite3_stmt* withEmail = nullptr;
            sqlite3_stmt* withoutEmail = nullptr;
            ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v3(db, kInsertWithEmail, -1, SQLITE_PREPARE_PERSISTENT, &withEmail,
                                    nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v3(db, kInsertWithoutEmail, -1, SQLITE_PREPARE_PERSISTENT,
                                    &withoutEmail, nullptr) == SQLITE_OK;
            for (std::size_t i = 0; ok && i < inputs.size(); ++i) {
                const auto& in = inputs[i];
                sqlite3_stmt* st = in.email ? withEmail : withoutEmail;
                // The id and both timestamps are made per row inside the timed loop. Preparing
                // them beforehand would spare the raw side work and inflate the ratio.
                const std::string id = vp::uuidV7(clock.nowMs());
                const std::int64_t createdAt = vp::sql::DateTime::fromMs(clock.nowMs()).seconds();
                const std::int64_t updatedAt = vp::sql::DateTime::fromMs(clock.nowMs()).seconds();
                // SQLITE_STATIC makes SQLite keep the pointer without copying, so the string must
                // live until the step is done. The id lives to the end of this loop body, and the
                // input strings for the whole program.
                sqlite3_bind_text(st, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
                sqlite3_bind_int64(st, 2, createdAt);
                sqlite3_bind_int64(st, 3, updatedAt);
                sqlite3_bind_text(st, 4, in.name.data(), static_cast<int>(in.name.size()), SQLITE_STATIC);
                sqlite3_bind_text(st, 5, in.phone.data(), static_cast<int>(in.phone.size()), SQLITE_STATIC);
                if (in.email)
                    sqlite3_bind_text(st, 6, in.email->data(), static_cast<int>(in.email->size()),
                                      SQLITE_STATIC);
                // An INSERT without RETURNING yields SQLITE_DONE when it succeeds. The reset
                // follows in either case, since a statement must be reset before it can be bound
                // again for a later row.
                ok = sqlite3_step(st) == SQLITE_DONE;
                sqlite3_reset(st);
            }
            sqlite3_finalize(withEmail);
            sqlite3_finalize(withoutEmail);
            // After a failed row COMMIT is skipped, and closing the connection rolls the open
            // transaction back.
            ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
            seconds = secondsSince(start);
        }
        const std::int64_t stored = ok ? countCustomers(db) : -1;
        // Copied before the close, because the text returned by sqlite3_errmsg belongs to the
        // connection.
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        if (!ok) {
            state.SkipWithError(("raw insert failed: " + message).c_str());
            break;
        }
        if (stored != kCustomerCount) {
            state.SkipWithError("the raw insert did not store every customer");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kCustomerCount);
}

// One trivial job from the UI thread to the worker and its continuation back on the UI thread.
// Each iteration is one round trip; the percentiles come from every trip of the run.
void BM_JobRoundTrip(benchmark::State& state)
{
    RunFolder folder;
    const std::string file = folder.file("roundtrip.sqlite");
    vp::sql::OpenSpec spec;
    spec.temporaryFolder = [] { return gSqliteTempFolder; };
    // The path is captured by value, so the callable stays valid wherever the moved spec ends up.
    spec.databaseFile = [file] { return file; };
    spec.migration.onCreate = [](vp::sql::Connection& c) {
        c.execute(vp::db::Customer::table().createSql());
    };
    vp::sql::Database db(std::move(spec));
    // Receiver for the continuations: giving it to then() is what brings them to this thread.
    // Declared after db, it is destroyed first.
    QObject context;

    try {
        // The first job opens the file; the trips measured below find it open.
        awaitOnUiThread(db.run([](vp::sql::Connection&) { return 1; }), &context);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }

    std::vector<double> trips;
    // Room for all the trips up front, so that no reallocation falls between two of them.
    trips.reserve(static_cast<std::size_t>(state.max_iterations));
    int sum = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        bool done = false;
        auto continued = db.run([](vp::sql::Connection&) { return 1; })
                             .then(&context, [&](QFuture<int> f) {
                                 // result() rethrows what the job threw. Catching it here still
                                 // lets done be set, without which the wait below would never end.
                                 try {
                                     sum += f.result();
                                 } catch (...) {
                                     // counted below as a result that never came back
                                 }
                                 done = true;
                             });
        Q_UNUSED(continued);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        trips.push_back(seconds);
    }
    // Each job returns 1, so the sum equals the number of trips only if every result arrived.
    if (sum != static_cast<int>(trips.size())) {
        state.SkipWithError("a job's result did not come back");
        return;
    }
    // With no trips, size() - 1 would wrap around in the percentile index.
    if (trips.empty())
        return;
    std::sort(trips.begin(), trips.end());
    auto percentileUs = [&](double p) {
        // Rounds to the nearest position in the sorted list. For 2,000 trips the median is index
        // 1000, p90 is 1799 (1799.1 + 0.5, truncated) and p99 is 1979.
        const auto i = static_cast<std::size_t>(p * static_cast<double>(trips.size() - 1) + 0.5);
        return trips[i] * 1e6;
    };
    state.counters["median_us"] = percentileUs(0.5);
    state.counters["p90_us"] = percentileUs(0.9);
    state.counters["p99_us"] = percentileUs(0.99);
}

// A new shop's first start: the file created, the schema built and seeded, the opening steps
// run, until the first job has come back.
void BM_NewAppDatabase(benchmark::State& state)
{
    QObject context;
    for (auto _ : state) {
        RunFolder folder;
        const vp::FixedPaths paths(folder.path(), gSqliteTempFolder);
        double seconds = 0;
        std::int64_t services = 0;
        try {
            vp::db::AppDatabase db(paths);
            // The AppDatabase constructor has already returned, so the clock measures only from
            // posting the first job to its continuation here.
            const auto start = SteadyClock::now();
            awaitOnUiThread(db.run([](vp::sql::Connection&) {}), &context);
            seconds = secondsSince(start);
            // Untimed: proves the seed really ran, so the figure is for a prepared database.
            auto count = db.run([](vp::sql::Connection& c) {
                return c.query("SELECT count(*) FROM \"services\"").at(0).integer(0);
            });
            awaitOnUiThread(count, &context);
            services = count.result();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        if (services <= 0) {
            state.SkipWithError("the new database was not seeded");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(BM_BulkInsertTyped)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BulkInsertRaw)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Registered without repetitions, so it yields a single iteration run and no median aggregate; the
// reporter below accepts that form as well.
BENCHMARK(BM_JobRoundTrip)->Iterations(kRoundTrips)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewAppDatabase)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The console table as usual, plus the few figures that matter gathered for a summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // A reporter made here does not see --benchmark_color, so colour follows the terminal: a
    // log file or a pipe gets plain text.
    SummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred)
                continue;
            // The bare function name, without the suffixes such as /manual_time that the full name
            // carries, so printSummary can look it up by a plain string.
            const std::string name = r.run_name.function_name;
            // Repeated benchmarks contribute only their median aggregate and unrepeated ones their
            // only run; mean and deviation rows are passed over so that they cannot overwrite it.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!median && !single)
                continue;
            Figures& f = figures_[name];
            // The adjusted time is in the run's own unit and the multiplier is units per second,
            // so this goes through seconds to milliseconds: 250 us / 1e6 * 1e3 = 0.25 ms.
            f.ms = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
            for (const auto& [counter, value] : r.counters)
                f.counters[counter] = value.value;
        }
    }

    // Meaningful only after the run has filled figures_. A benchmark that was filtered out or
    // failed has no entry and prints as not measured.
    void printSummary(std::ostream& out) const
    {
        out << "\nSummary (medians)\n";
        const Figures* typed = find("BM_BulkInsertTyped");
        const Figures* raw = find("BM_BulkInsertRaw");
        if (typed && raw) {
            const double ratio = typed->ms / raw->ms;
            out << "  bulk insert " << kCustomerCount << " customers: typed " << fixed(typed->ms, 1)
                << " ms, raw " << fixed(raw->ms, 1) << " ms, ratio " << fixed(ratio, 2)
                << goalAtMost(ratio, 1.5) << "\n";
        } else {
            out << "  bulk insert: not measured\n";
        }
        const Figures* trip = find("BM_JobRoundTrip");
        // The three percentile counters are set together, so finding the median means the at()
        // calls for p90 and p99 cannot throw.
        if (trip && trip->counters.count("median_us")) {
            const double median = trip->counters.at("median_us");
            out << "  job round trip (UI -> worker -> UI), " << kRoundTrips << " trips: median "
                << fixed(median, 1) << " us, p90 " << fixed(trip->counters.at("p90_us"), 1)
                << " us, p99 " << fixed(trip->counters.at("p99_us"), 1) << " us"
                << goalBelow(median, 100, "us") << "\n";
        } else {
            out << "  job round trip: not measured\n";
        }
        const Figures* fresh = find("BM_NewAppDatabase");
        if (fresh)
            out << "  new database created, seeded and prepared until the first job: "
                << fixed(fresh->ms, 1) << " ms\n";
        else
            out << "  new database: not measured\n";
        out.flush();
    }

private:
    struct Figures {
        double ms = 0;
        std::map<std::string, double> counters;
    };

    const Figures* find(const std::string& name) const
    {
        auto it = figures_.find(name);
        return it == figures_.end() ? nullptr : &it->second;
    }

    std::map<std::string, Figures> figures_;
};

} // namespace

int main(int argc, char** argv)
{
    // The worker hands results back through the event loop, so it has to exist before any job.
    QCoreApplication app(argc, argv);

    // Lives until main returns, after the benchmarks have closed their databases, which is what
    // the temporary folder set once for SQLite requires.
    const vp::bench::Scratch scratch;
    gScratchRoot = scratch.root;
    gSqliteTempFolder = scratch.sqliteTemp;

    // Initialize takes the library's own flags out of argv, so whatever is left over is a mistyped
    // option and ends the run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary(std::cout);
    benchmark::Shutdown();
    return 0;
}
