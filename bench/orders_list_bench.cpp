// The Orders tab on a shop with years of history (100,000 orders of 50,000 customers): one
// keystroke of the search, from the new text to the list painted with its rows, through the
// search provider, the database worker and back; the query alone for each kind of text and
// each stage chip; and the counts by stage. Each against the same statement run with bare
// SQLite on the calling thread. Every query runs twice: on a file with ANALYZE statistics and on
// an identical one without any, as a shop's file is (the program never analyzes), since the
// planner picks its indexes differently without them.

#include "bench_shop.h"
#include "bench_support.h"
#include "database/database_providers.h"
#include "orders/order_search.h"
#include "orders/ui/order_list_tile.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"
#include "shell/country_currency.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;
constexpr double kKeystrokeGoalMs = 50.0;
constexpr double kFullListGoalMs = 16.0;
constexpr double kNoMatchGoalMs = 100.0;

std::string gScratchRoot;
std::string gSqliteTempFolder;
// The same generated shop twice: [0] analyzed, [1] without statistics.
std::string gDatabaseFiles[2];
const char* const kStatsLabel[2] = {"analyzed", "no stats"};
double gGenerationSeconds = 0;
std::map<std::string, double> gMedianMs;
std::map<std::string, std::size_t> gRows;

std::string orderNumber(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

// Most of a shop's history is collected; a few orders are cancelled and a few removed.
const char* statusOf(int i)
{
    switch (i % 20) {
    case 0:
        return "cancelled";
    case 1:
    case 2:
        return "ready";
    case 3:
    case 4:
        return "received";
    case 5:
        return "washing";
    default:
        return "collected";
    }
}

void generate(sqlite3* db, std::int64_t nowSeconds, bool analyze)
{
    constexpr std::int64_t kDay = 86'400;
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    insertCustomers(db, kCustomerCount, nowSeconds);
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                           "due_at, collected_at, subtotal, total, paid, deleted_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kOrderCount; ++i) {
        const std::int64_t at = nowSeconds - 365 * kDay + (i * 300) % (360 * kDay);
        const char* status = statusOf(i);
        order.text(1, numbered("order", i))
            .integer(2, at)
            .integer(3, at)
            .text(4, orderNumber(i + 1))
            .text(5, numbered("customer", (i * 7) % kCustomerCount))
            .text(6, status)
            .integer(7, at)
            .integer(8, at + 2 * kDay);
        if (std::string(status) == "collected")
            order.integer(9, at + 3 * kDay + (i % 13) * 3600);
        else
            order.null(9);
        order.integer(10, 12'000).integer(11, 12'000).integer(12, 6'000);
        if (i % 50 == 7)
            order.integer(13, at + kDay);
        else
            order.null(13);
        order.run();
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    if (analyze)
        check(db, sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr));
}

// The shop folder of each variant, as the keystroke's paths provider names it.
std::string shopFolderName(int stats) { return stats == 0 ? "shop" : "shop-nostats"; }

void prepareDatabase()
{
    const std::int64_t now = vp::sql::DateTime::fromMs(vp::systemClock().nowMs()).seconds();
    for (int stats = 0; stats < 2; ++stats) {
        gDatabaseFiles[stats] = newShopDatabase(gScratchRoot, shopFolderName(stats), gSqliteTempFolder);
        auto c = vp::sql::Connection::open(gDatabaseFiles[stats], vp::systemClock());
        const auto start = SteadyClock::now();
        generate(c->handle(), now, stats == 0);
        if (stats == 0)
            gGenerationSeconds = secondsSince(start);
    }
}

std::string variantKey(const std::string& key, int stats) { return key + " | " + kStatsLabel[stats]; }

struct Search {
    const char* key;
    std::optional<std::string> status;
    std::string text;
};

// What a cashier types or picks: texts that fill the 300 rows, find a few, or find nothing.
const std::vector<Search> kSearches = {
    {"all orders (no chip, no text)", std::nullopt, ""},
    {"chip Ready", std::string("ready"), ""},
    {"chip Collected (by collection time)", std::string("collected"), ""},
    {"chip Cancelled", std::string("cancelled"), ""},
    {"chip Washing", std::string("washing"), ""},
    {"name filling 300 rows", std::nullopt, "customer 1"},
    {"order number", std::nullopt, "4242"},
    {"phone digits", std::nullopt, "0803 004 21"},
    {"scanned tag", std::nullopt, "VP:4242-3"},
    {"text matching nothing (full scan)", std::nullopt, "zzzz"},
};

void BM_SearchQuery(benchmark::State& state)
{
    const Search& search = kSearches[static_cast<std::size_t>(state.range(0))];
    const int stats = static_cast<int>(state.range(1));
    auto c = vp::sql::Connection::open(gDatabaseFiles[stats], vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    std::vector<double> times;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto found = vp::orders::searchOrders(*c, search.status, search.text);
        const double seconds = secondsSince(start);
        rows = found.size();
        benchmark::DoNotOptimize(found.data());
        addTime(state, times, seconds);
    }
    const std::string key = variantKey(search.key, stats);
    keepMedian(state, gMedianMs, key, times);
    gRows[key] = rows;
    state.SetLabel(key);
    state.counters["rows"] = static_cast<double>(rows);
}

// The plain form of the same search: the join tested row by row, the customer's name and phone
// read for every order. The baseline the ratio is taken against.
void BM_RawJoinSearch(benchmark::State& state)
{
    const Search& search = kSearches[static_cast<std::size_t>(state.range(0))];
    const int stats = static_cast<int>(state.range(1));
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(gDatabaseFiles[stats].c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    std::string sql = "SELECT orders.*, customers.* FROM orders JOIN customers ON customers.id = orders.customer_id "
                      "WHERE orders.deleted_at IS NULL";
    sql += search.status ? " AND orders.status = ?1" : " AND orders.status <> 'cancelled'";
    if (!search.text.empty())
        sql += " AND (orders.number LIKE ?2 OR LOWER(customers.name) LIKE ?2 OR customers.phone LIKE ?3)";
    sql += search.status && *search.status == "collected" ? " ORDER BY orders.collected_at DESC"
                                                          : " ORDER BY orders.received_at DESC";
    sql += " LIMIT 300";
    sqlite3_stmt* st = nullptr;
    check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr));
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        if (search.status)
            sqlite3_bind_text(st, 1, search.status->c_str(), -1, SQLITE_TRANSIENT);
        const std::string pattern = "%" + search.text + "%";
        sqlite3_bind_text(st, 2, pattern.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, pattern.c_str(), -1, SQLITE_TRANSIENT);
        benchmark::DoNotOptimize(readEveryRow(st));
        addTime(state, times, secondsSince(start));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    const std::string key = variantKey(search.key, stats);
    gMedianMs["raw " + key] = median(times);
    state.SetLabel(key);
}

void BM_CountsByStatus(benchmark::State& state)
{
    const int stats = static_cast<int>(state.range(0));
    auto c = vp::sql::Connection::open(gDatabaseFiles[stats], vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto counts = vp::orders::orderCountsByStatus(*c);
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(counts.size());
        addTime(state, times, seconds);
    }
    const std::string key = variantKey("counts", stats);
    keepMedian(state, gMedianMs, key, times);
    state.SetLabel(key);
}

// What a cashier types into the Orders tab, a character at a time from the second on.
const std::vector<std::string> kTyped = {"cu", "cus", "customer 4", "customer 42", "42", "424", "4242", "0803 0042",
                                         "0803 00421", "zz", "zzz"};

// One keystroke: the new text's provider member is watched, its query runs on the worker, the
// rows come back to this thread, go into the list's model and the list paints them. The
// member is released afterwards, so every keystroke pays for a query of its own.
void BM_Keystroke(benchmark::State& state)
{
    const int stats = static_cast<int>(state.range(0));
    const vp::FixedPaths paths(gScratchRoot + "/" + shopFolderName(stats), gSqliteTempFolder);
    vp::state::Container container;
    usePaths(container, paths);
    const vp::shell::ui::ScreenRegistry screens;
    vp::orders::ui::OrderListView list({container, {}, screens, {}});
    list.resize(800, 600);
    list.show();
    QCoreApplication::processEvents();
    std::vector<double> times;
    std::size_t rows = 0;
    try {
        const bool typed = typeKeystrokes(
            state, container, kTyped,
            [](const std::string& text) -> const auto& { return vp::orders::orderSearchProvider({text, std::nullopt}); },
            [&](const auto& orders) {
                list.setRows(orders);
                list.doItemsLayout();
                list.viewport()->repaint();
            },
            [&] { return static_cast<std::size_t>(list.model()->rowCount()); }, times, rows);
        if (!typed)
            return;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    container.dispose();
    const std::string key = variantKey("keystroke", stats);
    keepMedian(state, gMedianMs, key, times);
    gMedianMs["slowest " + key] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    state.SetLabel(key);
    state.counters["rows"] = times.empty() ? 0 : static_cast<double>(rows) / static_cast<double>(times.size());
}

// The second argument (the first of the counts and the keystroke): 0 analyzed, 1 no statistics.
BENCHMARK(BM_SearchQuery)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(kSearches.size()) - 1, 1), {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_RawJoinSearch)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(kSearches.size()) - 1, 1), {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_CountsByStatus)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Keystroke)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders, " << kCustomerCount << " customers in "
        << fixed(gGenerationSeconds, 1) << " s (twice: analyzed, and without statistics)\n";
    for (int stats = 0; stats < 2; ++stats) {
        out << " " << (stats == 0 ? "with ANALYZE statistics" : "without statistics, as a shop's file") << ":\n";
        for (const auto& s : kSearches) {
            const std::string key = variantKey(s.key, stats);
            const auto found = gMedianMs.find(key);
            if (found == gMedianMs.end())
                continue;
            // A text that finds fewer than a full list reads every order, as one that finds nothing.
            const double goal = gRows[key] < 300 ? kNoMatchGoalMs : kFullListGoalMs;
            out << "  query, " << s.key << " (" << gRows[key] << " rows): " << fixed(found->second, 3) << " ms"
                << goalBelow(found->second, goal, "ms");
            const auto raw = gMedianMs.find("raw " + key);
            if (raw != gMedianMs.end() && raw->second > 0)
                out << "; plain join " << fixed(raw->second, 3) << " ms; ratio "
                    << fixed(found->second / raw->second, 2);
            out << "\n";
        }
        if (const auto counts = gMedianMs.find(variantKey("counts", stats)); counts != gMedianMs.end())
            out << "  counts by status: " << fixed(counts->second, 3) << " ms"
                << goalBelow(counts->second, kFullListGoalMs, "ms") << "\n";
        const std::string keystrokeKey = variantKey("keystroke", stats);
        if (const auto keystroke = gMedianMs.find(keystrokeKey); keystroke != gMedianMs.end())
            out << "  search keystroke, text to painted list: " << fixed(keystroke->second, 3) << " ms"
                << goalBelow(keystroke->second, kKeystrokeGoalMs, "ms")
                << "; slowest " << fixed(gMedianMs["slowest " + keystrokeKey], 3) << " ms\n";
    }
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    vp::shell::setCurrentCountry(vp::shell::findCountry(std::string("NG")));
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
