// Finding the order of a scanned garment tag on a shop with years of history: one lookup by
// order number among 100,000 orders of 50,000 customers, with the code read first as the
// scanner listener hands it over.

#include "bench_shop.h"
#include "bench_support.h"
#include "orders/tag_codes.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;

// The order numbers as the device makes them: at least 4 digits, then as many as needed.
std::string orderNumber(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

void generate(sqlite3* db, std::int64_t nowSeconds)
{
    constexpr std::int64_t kDay = 86'400;
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    insertCustomers(db, kCustomerCount, nowSeconds);
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                     "due_at, subtotal, total, paid, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kOrderCount; ++i) {
        const std::int64_t at = nowSeconds - 365 * kDay + (i * 300) % (360 * kDay);
        order.text(1, numbered("order", i))
            .integer(2, at)
            .integer(3, at)
            .text(4, orderNumber(i + 1))
            .text(5, numbered("customer", i % kCustomerCount))
            .text(6, i % 7 == 0 ? "collected" : "received")
            .integer(7, at)
            .integer(8, at + 2 * kDay)
            .integer(9, 12'000)
            .integer(10, 12'000)
            .integer(11, 6'000);
        // Some removed orders, so the lookup must pass them by.
        if (i % 50 == 0)
            order.integer(12, at + kDay);
        else
            order.null(12);
        order.run();
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    check(db, sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr));
}

void prepareDatabase()
{
    gDatabaseFile = newShopDatabase(gScratchRoot, "shop", gSqliteTempFolder);
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    const auto start = SteadyClock::now();
    generate(c->handle(), vp::sql::DateTime::fromMs(vp::systemClock().nowMs()).seconds());
    gGenerationSeconds = secondsSince(start);
}

std::map<std::string, double> gMedianMs;

// A scan of a live order spread over the whole history, read and looked up as the scanner's
// callback would.
void BM_FindOrderByTag(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        n = (n + 7'919) % kOrderCount;
        if (n % 50 == 0)
            ++n; // a removed one
        const std::string scanned = "VP:" + orderNumber(n + 1) + "-3";
        const auto start = SteadyClock::now();
        const auto code = vp::orders::parseTagCode(scanned);
        const auto row = code ? vp::orders::findOrderByTag(*c, vp::orders::orderNumberOfTag(*code)) : std::nullopt;
        const double seconds = secondsSince(start);
        if (!row || row->order.number != orderNumber(n + 1) || row->customer.id != numbered("customer", n % kCustomerCount)) {
            state.SkipWithError("the scanned order was not found with its customer");
            return;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1e3);
    }
    gMedianMs["find"] = median(times);
    state.counters["median_ms"] = gMedianMs["find"];
}

BENCHMARK(BM_FindOrderByTag)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders, " << kCustomerCount << " customers in "
        << fixed(gGenerationSeconds, 1) << " s\n";
    const auto find = gMedianMs.find("find");
    if (find != gMedianMs.end())
        out << "  order of a scanned tag: " << fixed(find->second, 4) << " ms"
            << (find->second < 1 ? "  (goal < 1 ms met)" : "  (goal < 1 ms MISSED)") << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    const vp::bench::Scratch scratch;
    gScratchRoot = scratch.root;
    gSqliteTempFolder = scratch.sqliteTemp;

    return vp::bench::runBenchmarks(argc, argv, prepareDatabase, printSummary);
}
