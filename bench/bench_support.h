#pragma once

// What the benchmark programs share: a scratch folder for the run, timing and summary helpers,
// and a prepared SQLite statement for the bare baselines they measure against.

#include <QTemporaryDir>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::bench {

using SteadyClock = std::chrono::steady_clock;

inline double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The sample below which `percent` per cent of them lie (the largest for 100).
inline double percentile(std::vector<double> v, int percent)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * static_cast<std::size_t>(percent) / 100)];
}

// One timed run: its seconds are the iteration's manual time and its milliseconds a sample.
inline void addTime(benchmark::State& state, std::vector<double>& timesMs, double seconds)
{
    state.SetIterationTime(seconds);
    timesMs.push_back(seconds * 1e3);
}

// The median of the samples kept under `key` for the summary, and shown as the run's median_ms.
inline void keepMedian(benchmark::State& state, std::map<std::string, double>& mediansMs, const std::string& key,
                       const std::vector<double>& timesMs)
{
    mediansMs[key] = median(timesMs);
    state.counters["median_ms"] = mediansMs[key];
}

// The value with a fixed number of decimals, for the summary lines.
inline std::string fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The limit as a summary writes it: "16", "1.5".
inline std::string limitText(double limit)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", limit);
    return buf;
}

// "  (goal < 16 ms met)" or "  (goal < 16 ms MISSED)": a figure that must stay under its limit.
inline std::string goalBelow(double value, double limit, const std::string& unit)
{
    return "  (goal < " + limitText(limit) + " " + unit + (value < limit ? " met)" : " MISSED)");
}

// "  (goal <= 2 met)" or "  (goal <= 2 MISSED)": a ratio that may reach its limit, not pass it.
inline std::string goalAtMost(double ratio, double limit)
{
    return "  (goal <= " + limitText(limit) + (ratio <= limit ? " met)" : " MISSED)");
}

// "  what: 1.234 ms; bare SQLite 0.789 ms; ratio 1.56  (goal <= 2 met)", from the medians kept
// under `ours` and `raw`; nothing when either is missing.
inline void printAgainstRaw(std::ostream& out, const std::map<std::string, double>& mediansMs, const std::string& what,
                            const std::string& ours, const std::string& raw)
{
    const auto a = mediansMs.find(ours);
    const auto b = mediansMs.find(raw);
    if (a == mediansMs.end() || b == mediansMs.end() || b->second <= 0)
        return;
    const double ratio = a->second / b->second;
    out << "  " << what << ": " << fixed(a->second, 3) << " ms; bare SQLite " << fixed(b->second, 3) << " ms; ratio "
        << fixed(ratio, 2) << goalAtMost(ratio, 2) << "\n";
}

// "order-000042": generated ids that sort in the order they were made.
inline std::string numbered(const char* prefix, int n)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s-%06d", prefix, n);
    return buf;
}

inline void check(sqlite3* db, int rc, int expected = SQLITE_OK)
{
    if (rc != expected)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

// One prepared statement of a bare-SQLite baseline, reset after every run.
class SqlStatement {
public:
    SqlStatement(sqlite3* db, const char* sql) : db_(db)
    {
        check(db_, sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr));
    }
    SqlStatement(sqlite3* db, const std::string& sql) : SqlStatement(db, sql.c_str()) {}
    ~SqlStatement() { sqlite3_finalize(st_); }
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    SqlStatement& text(int i, const std::string& v)
    {
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    SqlStatement& integer(int i, std::int64_t v)
    {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    SqlStatement& real(int i, double v)
    {
        sqlite3_bind_double(st_, i, v);
        return *this;
    }
    SqlStatement& null(int i)
    {
        sqlite3_bind_null(st_, i);
        return *this;
    }
    // Steps to the end; returns how many rows it passed (none for a write).
    int run()
    {
        int rows = 0;
        int rc;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW)
            ++rows;
        check(db_, rc, SQLITE_DONE);
        reset();
        return rows;
    }
    // The first column of the first row as text; "" when there is no row.
    std::string firstText()
    {
        const int rc = sqlite3_step(st_);
        std::string out;
        if (rc == SQLITE_ROW) {
            const auto* p = sqlite3_column_text(st_, 0);
            out.assign(p ? reinterpret_cast<const char*>(p) : "", static_cast<std::size_t>(sqlite3_column_bytes(st_, 0)));
        } else {
            check(db_, rc, SQLITE_DONE);
        }
        reset();
        return out;
    }
    // Calls onRow with the statement for each row of the result.
    template <class F>
    void eachRow(F&& onRow)
    {
        int rc;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW)
            onRow(st_);
        check(db_, rc, SQLITE_DONE);
        reset();
    }

private:
    void reset()
    {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// Screens are drawn off screen unless the caller has chosen a platform; called before the
// application is made.
inline void drawOffscreenUnlessChosen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The scratch folder of one benchmark run: the databases go under `root`, SQLite's own
// temporary files under `sqliteTemp`. Removed when the run ends.
class Scratch {
public:
    Scratch()
    {
        if (!dir_.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        root = dir_.path().toStdString();
        sqliteTemp = root + "/sqlite-temp";
        std::filesystem::create_directories(sqliteTemp);
    }

    std::string root;
    std::string sqliteTemp;

private:
    QTemporaryDir dir_;
};

// Steps `st` to its end reading every column of every row as text, then resets it (its bindings
// stay); how many rows it gave.
inline std::size_t readEveryRow(sqlite3_stmt* st)
{
    std::size_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int col = 0; col < sqlite3_column_count(st); ++col)
            benchmark::DoNotOptimize(sqlite3_column_text(st, col));
        ++rows;
    }
    sqlite3_reset(st);
    return rows;
}

// Reads the benchmark options, builds the run's data with `prepare` (none: nothing to build),
// runs the benchmarks and prints the summary. Returns the program's exit code.
inline int runBenchmarks(int& argc, char** argv, const std::function<void()>& prepare,
                         const std::function<void(std::ostream&)>& printSummary)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare) {
        try {
            prepare();
        } catch (const std::exception& e) {
            std::cerr << "cannot prepare the data: " << e.what() << "\n";
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    if (printSummary)
        printSummary(std::cout);
    benchmark::Shutdown();
    return 0;
}

// Makes the run's scratch folder, hands its two paths to `root` and `sqliteTemp`, and runs the
// benchmarks as runBenchmarks does; the folder is removed when they are done.
inline int runBenchmarksInScratch(int& argc, char** argv, std::string& root, std::string& sqliteTemp,
                                  const std::function<void()>& prepare,
                                  const std::function<void(std::ostream&)>& printSummary)
{
    const Scratch scratch;
    root = scratch.root;
    sqliteTemp = scratch.sqliteTemp;
    return runBenchmarks(argc, argv, prepare, printSummary);
}

// Customers "customer-000000" … named "Customer <n>" with phones 0803 followed by n, made 400
// days before `nowSeconds`; inside the caller's transaction.
inline void insertCustomers(sqlite3* db, int count, std::int64_t nowSeconds)
{
    constexpr std::int64_t kDay = 86'400;
    SqlStatement customer(db, "INSERT INTO customers (id, created_at, updated_at, name, phone) VALUES (?, ?, ?, ?, ?)");
    char phone[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(phone, sizeof phone, "0803%07d", i);
        customer.text(1, numbered("customer", i))
            .integer(2, nowSeconds - 400 * kDay)
            .integer(3, nowSeconds - 400 * kDay)
            .text(4, "Customer " + std::to_string(i))
            .text(5, phone)
            .run();
    }
}

} // namespace vp::bench
