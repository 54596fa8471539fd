#pragma once

// What the benchmark programs share: a scratch folder for the run, timing and summary helpers,
// and a prepared SQLite statement for the bare baselines they measure against.

#include <QTemporaryDir>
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

// The value with a fixed number of decimals, for the summary lines.
inline std::string fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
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
    SqlStatement& null(int i)
    {
        sqlite3_bind_null(st_, i);
        return *this;
    }
    void run()
    {
        check(db_, sqlite3_step(st_), SQLITE_DONE);
        reset();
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

} // namespace vp::bench
