// The stage counts and the stage chips' lists at 10,000, 100,000 and 1,000,000 orders (or the
// sizes given as arguments), on files made by the program's own start and filled as the orders
// list bench fills its shop, without statistics as a shop's file is. Each figure is a median
// of several runs on the calling thread, with the program's connection settings:
// - counted: a connection that keeps no counts, which counts every order each time;
// - kept: the program's connection, whose counts are kept from the writes;
// - a save followed by the counts, as the Orders tab's watch re-runs them after it;
// - the filling of the kept counts, then of the window of recent collections and the check
//   against the orders, step by step (the slowest step and the total);
// - each chip's list, with the counts kept and without.

#include "bench_shop.h"
#include "bench_support.h"
#include "database/stage_counts.h"
#include "orders/order_search.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;
using vp::sql::Connection;

constexpr int kRuns = 7;

double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = SteadyClock::now();
        work();
        times.push_back(secondsSince(start) * 1000);
    }
    return median(times);
}

void generate(sqlite3* db, int orders)
{
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    insertCustomers(db, std::max(1, orders / 2), 1'765'000'000);
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(orders - 1) +
        ") INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, due_at, "
        "collected_at, subtotal, total, paid, deleted_at) "
        "SELECT printf('order-%07d', i), at, at, printf('%04d', i + 1), printf('customer-%06d', (i * 7) % " +
        std::to_string(std::max(1, orders / 2)) +
        "), st, at, at + 172800, CASE WHEN st = 'collected' THEN at + 259200 + (i % 13) * 3600 + i % 3599 END, "
        "12000, 12000, 6000, CASE WHEN i % 50 = 7 THEN at + 86400 END FROM (SELECT i, 1700000000 + i * 30 AS at, "
        "CASE i % 20 WHEN 0 THEN 'cancelled' WHEN 1 THEN 'ready' WHEN 2 THEN 'ready' WHEN 3 THEN 'received' "
        "WHEN 4 THEN 'received' WHEN 5 THEN 'washing' ELSE 'collected' END AS st FROM n)";
    check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

struct Steps {
    int count = 0;
    double slowestMs = 0;
    double totalMs = 0;
};

Steps stepped(const std::function<bool()>& step)
{
    Steps out;
    for (bool done = false; !done;) {
        const auto start = SteadyClock::now();
        done = step();
        const double ms = secondsSince(start) * 1000;
        ++out.count;
        out.slowestMs = std::max(out.slowestMs, ms);
        out.totalMs += ms;
    }
    return out;
}

std::string stepsText(const Steps& s)
{
    return std::to_string(s.count) + " steps, slowest " + fixed(s.slowestMs, 2) + " ms, total " + fixed(s.totalMs, 1) +
           " ms";
}

const std::vector<std::optional<std::string>> kChips = {std::nullopt,         std::string("received"),
                                                        std::string("washing"), std::string("ready"),
                                                        std::string("collected"), std::string("cancelled")};

void chips(Connection& c, const char* label)
{
    for (const auto& status : kChips) {
        std::size_t rows = 0;
        const double ms = medianMs(kRuns, [&] { rows = vp::orders::searchOrders(c, status, "").size(); });
        std::cout << "    chip " << status.value_or("All") << " (" << label << ", " << rows << " rows): " << fixed(ms, 3)
                  << " ms\n";
    }
}

// A save as the watch sees it: one order moved to another stage, then the counts.
double saveThenCounts(Connection& c, int orders)
{
    int next = 0;
    return medianMs(kRuns, [&] {
        const std::string id = "order-" + [&] {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%07d", (next++ * 7919) % orders);
            return std::string(buf);
        }();
        c.write("UPDATE orders SET status = CASE status WHEN 'ready' THEN 'collected' ELSE 'ready' END WHERE id = ?",
                {id}, {"orders"});
        benchmark::DoNotOptimize(vp::orders::orderCountsByStatus(c).size());
    });
}

void measure(const std::string& root, const std::string& sqliteTemp, int orders)
{
    const std::string name = "shop-" + std::to_string(orders);
    const std::string file = newShopDatabase(root, name, sqliteTemp);
    {
        auto c = Connection::open(file, vp::systemClock());
        const auto start = SteadyClock::now();
        generate(c->handle(), orders);
        std::cout << "\n" << orders << " orders (generated in " << fixed(secondsSince(start), 1) << " s)\n";
    }
    auto c = Connection::open(file, vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    std::cout << "  counted every time (no kept counts):\n";
    std::cout << "    counts: " << fixed(medianMs(kRuns, [&] { benchmark::DoNotOptimize(vp::orders::orderCountsByStatus(*c).size()); }), 3)
              << " ms\n";
    std::cout << "    save then counts: " << fixed(saveThenCounts(*c, orders), 3) << " ms\n";
    chips(*c, "counted");

    vp::db::installStageCounts(*c);
    std::cout << "  kept counts:\n";
    std::cout << "    filling: " << stepsText(stepped([&] { return vp::db::fillStageCountsStep(*c); })) << "\n";
    std::cout << "    the window of recent collections, then the check against the orders: "
              << stepsText(stepped([&] { return vp::db::checkStageCountsStep(*c).finished; })) << "\n";
    std::cout << "    counts: " << fixed(medianMs(kRuns, [&] { benchmark::DoNotOptimize(vp::orders::orderCountsByStatus(*c).size()); }), 3)
              << " ms\n";
    std::cout << "    save then counts: " << fixed(saveThenCounts(*c, orders), 3) << " ms\n";
    chips(*c, "kept");
    std::cout.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::stoi(argv[i]));
    if (sizes.empty())
        sizes = {10'000, 100'000, 1'000'000};
    const Scratch scratch;
    for (const int n : sizes)
        measure(scratch.root, scratch.sqliteTemp, n);
    return 0;
}
