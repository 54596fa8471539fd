// Reading orders and packages on a shop with years of history: the loaded view of one large
// order against the same selects through bare SQLite, and the packages a regular customer can
// still draw on.

#include "bench_shop.h"
#include "bench_support.h"
#include "customers/package_balance.h"
#include "database/app_database.h"
#include "database/tables/customer_packages.h"
#include "database/tables/customers.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "database/tables/payments.h"
#include "orders/order_details.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sql/connection.h"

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
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

// Fills a scratch database once, then times three reads over it, each on a connection of its own,
// and prints their medians. The constants shape the generated rows and also serve as the counts
// the reads are checked against, so a load that comes back short is reported as an error and not
// as a fast time. Results meet in gMedianMs: the typed load stores its median first, and the raw
// run divides that by its own. The benchmarks open gDatabaseFile, so prepareDatabase has to finish
// before they start.
constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;
constexpr int kPackageCount = 10;
// Order i draws on package i % 10, so 500 orders put 50 on each package. At two lines an order
// that makes 100 drawing lines per package before the big order adds its own.
constexpr int kRegularOrders = 500; // orders of the regular customer that draw on the packages
constexpr int kBigOrderLines = 50;
// The raw select of the used packages has three placeholders written out in its text, so a change
// here needs the same change there.
constexpr int kBigOrderPackages = 3;
constexpr int kLinesPerOtherOrder = 2;

// Has to equal the id of customer 0, because generate hands the other orders to customers from 1
// upward and the raw selects look this one up by its text.
const std::string kRegular = "customer-000000";
const std::string kBigOrder = "order-big";

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;

// Both generate and the raw benchmark build package ids here, so the ids looked up are the ids
// that were written.
std::string packageId(int n)
{
    return numbered("package", n);
}

// The shop's history, written in one transaction with prepared inserts. The regular customer
// has ten live packages and 500 orders drawing on them; the big order draws on three of them.
void generate(sqlite3* db, std::int64_t nowSeconds)
{
    constexpr std::int64_t kDay = 86'400;
    // One transaction covers some 350,000 inserts; outside it SQLite would commit after every
    // statement. IMMEDIATE takes the write lock now and not at the first insert.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));

    insertCustomers(db, kCustomerCount, nowSeconds);

    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                     "due_at, subtotal, total, paid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Reuses one prepared statement for the history and the big order. An order is due two days
    // after it came in, and numbers divisible by 7 are collected while the rest are received. None
    // is cancelled, so the status filter in the raw uses select removes nothing here.
    auto addOrder = [&](const std::string& id, int number, const std::string& customerId, std::int64_t at) {
        order.text(1, id)
            .integer(2, at)
            .integer(3, at)
            .text(4, numbered("N", number).substr(2))
            .text(5, customerId)
            .text(6, number % 7 == 0 ? "collected" : "received")
            .integer(7, at)
            .integer(8, at + 2 * kDay)
            .integer(9, 12'000)
            .integer(10, 12'000)
            .integer(11, 6'000)
            .run();
    };
    SqlStatement item(db, "INSERT INTO order_items (id, created_at, updated_at, order_id, garment_type_id, item_name, "
                    "service_name, qty, unit_price, tag_no, customer_package_id) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int itemNumber = 0;
    // The package comes as a pointer so that null can mean a paid line: with a package the price
    // is 0, without one it is 1,500. The running number keeps ids unique across orders and varies
    // the rows: n = 4 gives trousers with quantity 2, n = 5 a shirt with quantity 3.
    auto addItem = [&](const std::string& orderId, std::int64_t at, const std::string* package) {
        const int n = itemNumber++;
        item.text(1, numbered("item", n))
            .integer(2, at)
            .integer(3, at)
            .text(4, orderId)
            .text(5, n % 2 ? "shirt" : "trousers")
            .text(6, n % 2 ? "Shirt" : "Trousers")
            .text(7, "Wash & iron")
            .integer(8, 1 + n % 3)
            .integer(9, package ? 0 : 1'500)
            .text(10, std::to_string(n));
        // The statement is reused for every line, so a line without a package binds null outright
        // and does not depend on what the line before it left in this slot.
        if (package)
            item.text(11, *package);
        else
            item.null(11);
        item.run();
    };

    // The orders the packages were sold on come first, so each package can name its own.
    const std::int64_t start = nowSeconds - 30 * kDay;
    // Stops one short of kOrderCount because the big order follows as number 100,000. The loop
    // hands out numbers 1 to 99,999, so no number repeats.
    for (int i = 0; i < kOrderCount - 1; ++i) {
        const bool regular = i < kRegularOrders;
        const std::string id = numbered("order", i);
        // Orders lie 300 seconds apart, starting a year back. The last, i = 99,998, falls
        // 29,999,400 seconds in, below the 31,104,000 of 360 days, so the remainder does not wrap
        // at this count. The product is a plain int and would overflow past about 7.1 million
        // orders.
        const std::int64_t at = nowSeconds - 365 * kDay + (i * 300) % (360 * kDay);
        // The customer index runs from 1 to 49,999 and then starts again at 1, so customer 0 gets
        // no order by this path and keeps exactly the 500 orders and the big one.
        addOrder(id, i + 1, regular ? kRegular : numbered("customer", 1 + i % (kCustomerCount - 1)),
                 regular ? start + i * 60 : at);
        for (int l = 0; l < kLinesPerOtherOrder; ++l) {
            const std::string package = packageId(i % kPackageCount);
            addItem(id, regular ? start + i * 60 : at, regular ? &package : nullptr);
        }
    }

    SqlStatement pkg(db, "INSERT INTO customer_packages (id, created_at, updated_at, customer_id, name, price, "
                   "starts_at, ends_at, contents, pickups, deliveries, order_id) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Package p starts at the same second as order p and names it as the order it was sold on. It
    // ends 60 days from now, so it is still running. Its use stays far below the 2,000 allowed:
    // 100 lines of at most 3 pieces make 300, and the big order adds at most 30 more.
    for (int p = 0; p < kPackageCount; ++p)
        pkg.text(1, packageId(p))
            .integer(2, start + p * 60)
            .integer(3, start + p * 60)
            .text(4, kRegular)
            .text(5, "Family " + std::to_string(p))
            .integer(6, 50'000)
            .integer(7, start + p * 60)
            .integer(8, nowSeconds + 60 * kDay)
            .text(9, R"([{"items":["shirt"],"count":2000},{"items":[],"count":2000,"any":true}])")
            .integer(10, 20)
            .integer(11, 20)
            .text(12, numbered("order", p))
            .run();

    const std::int64_t bigAt = nowSeconds - kDay;
    addOrder(kBigOrder, kOrderCount, kRegular, bigAt);
    // The first 30 lines draw on packages 0, 1 and 2 in turn, ten lines each, and the other 20 are
    // paid lines. The package id is worked out for all 50 lines, but its address is passed on just
    // for l below 30.
    for (int l = 0; l < kBigOrderLines; ++l) {
        const std::string package = packageId(l % kBigOrderPackages);
        addItem(kBigOrder, bigAt, l < 30 ? &package : nullptr);
    }

    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    // Gathers statistics once the tables are full, so the query planner chooses indexes by the
    // real row counts. Run before the inserts, it would describe nearly empty tables.
    check(db, sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr));
}

// The file is made by the application's own start (schema, indexes, seed), then filled.
void prepareDatabase()
{
    gDatabaseFile = filledShopDatabase(gScratchRoot, gSqliteTempFolder, generate, gGenerationSeconds);
}

// Takes something from each integer, floating-point and text column that rawSelect reads, texts by
// their length, so that the reading feeds a result.
std::int64_t gSink = 0;

// Runs one select to the end, reading every column as the typed layer would.
int rawSelect(sqlite3* db, const std::string& sql, const std::vector<std::string>& args)
{
    int rows = 0;
    sqlite3_stmt* st = nullptr;
    // Prepares anew on every call, so the raw time includes parsing and planning each select as
    // well as stepping through it.
    check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr));
    // SQLITE_STATIC means SQLite keeps pointers into args and makes no copy, so the strings must
    // outlive the stepping. Lists built in the call itself do, because temporaries last until the
    // call returns.
    for (std::size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), args[i].data(), static_cast<int>(args[i].size()),
                          SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rows;
        const int n = sqlite3_column_count(st);
        for (int col = 0; col < n; ++col) {
            // The type has to be asked before the value is read, since a converting read would
            // leave the reported type undefined. Nulls and blobs fall to the default and add
            // nothing.
            switch (sqlite3_column_type(st, col)) {
            case SQLITE_INTEGER: gSink += sqlite3_column_int64(st, col); break;
            case SQLITE_FLOAT: gSink += static_cast<std::int64_t>(sqlite3_column_double(st, col)); break;
            case SQLITE_TEXT: {
                // Copies the text into a string, and takes its length from SQLite so that a zero
                // byte inside does not cut it short.
                const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                                       static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
                gSink += static_cast<std::int64_t>(text.size());
                break;
            }
            default: break;
            }
        }
    }
    // Finalized before rc is judged, so the statement is released even when check leaves by an
    // exception. A loop that ended in an error holds that error in rc, not SQLITE_DONE.
    sqlite3_finalize(st);
    check(db, rc, SQLITE_DONE);
    return rows;
}

template <class R>
std::string selectOf(const std::string& tail)
{
    // The tail is pasted into the SQL as it stands, so values belong in placeholders and not in
    // the tail.
    return "SELECT " + R::table().selectList() + " FROM " + std::string(R::table().name) + " " + tail;
}

// The selects the loaded view of the big order makes, in its order, with nothing between them
// and SQLite: the order with its customer, its lines and payments, the packages it draws on,
// the customer's packages with their uses and sale orders, the garment names.
void rawOrderDetails(sqlite3* db, const std::vector<std::string>& customerPackages,
                     const std::vector<std::string>& usedPackages)
{
    // The test for a null kind is needed because NULL <> 'package' is not true in SQL: without it,
    // lines that have no kind would drop out of the sums. The statics here are built on the first
    // call and reused afterwards.
    static const std::string kUses =
        "SELECT i.kind, i.garment_type_id, SUM(i.qty) FROM order_items i JOIN orders o ON o.id = i.order_id"
        " WHERE i.customer_package_id = ? AND i.deleted_at IS NULL AND o.deleted_at IS NULL"
        " AND o.status <> ? AND (i.kind IS NULL OR i.kind <> ?)"
        " GROUP BY i.kind, i.garment_type_id ORDER BY i.kind, i.garment_type_id";
    static const std::string kJoined = "SELECT " + vp::db::Order::table().selectList("orders") + ", " +
                                       vp::db::Customer::table().selectList("customers") +
                                       " FROM orders JOIN customers ON customers.id = orders.customer_id"
                                       " WHERE orders.id = ? LIMIT 1";
    static const std::string kLines =
        selectOf<vp::db::OrderItem>("WHERE order_id = ? AND deleted_at IS NULL ORDER BY created_at, rowid");
    static const std::string kPayments = selectOf<vp::db::Payment>("WHERE order_id = ? ORDER BY created_at, rowid");
    static const std::string kUsed =
        selectOf<vp::db::CustomerPackage>("WHERE id IN (?, ?, ?) ORDER BY created_at, rowid");
    static const std::string kCustomerPackages = selectOf<vp::db::CustomerPackage>(
        "WHERE customer_id = ? AND deleted_at IS NULL ORDER BY starts_at DESC, id DESC");
    static const std::string kSaleOrder = selectOf<vp::db::Order>("WHERE id = ?");

    // Two selects per package. One run therefore makes 5 selects up front, 20 for the ten owned
    // packages, 1 for the garment names and 6 for the three used ones, 32 in all.
    auto packageView = [&](const std::string& id, int n) {
        rawSelect(db, kUses, {id, "cancelled", "package"});
        rawSelect(db, kSaleOrder, {numbered("order", n)});
    };
    rawSelect(db, kJoined, {kBigOrder});
    const int lines = rawSelect(db, kLines, {kBigOrder});
    rawSelect(db, kPayments, {kBigOrder});
    const int used = rawSelect(db, kUsed, usedPackages);
    const int owned = rawSelect(db, kCustomerPackages, {kRegular});
    // A wrong id or a short database would make the selects quick and the ratio meaningless, so
    // the counts must be 50, 3 and 10. The exception is caught in the benchmark, which reports it
    // as an error.
    if (lines != kBigOrderLines || used != kBigOrderPackages || owned != kPackageCount)
        throw std::runtime_error("the raw selects did not find the big order whole");
    for (std::size_t p = 0; p < customerPackages.size(); ++p)
        packageView(customerPackages[p], static_cast<int>(p));
    rawSelect(db, "SELECT id, name FROM garment_types", {});
    for (std::size_t p = 0; p < usedPackages.size(); ++p)
        packageView(usedPackages[p], static_cast<int>(p));
}

std::map<std::string, double> gMedianMs;

void BM_LoadOrderDetails(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto details = vp::orders::loadOrderDetails(*c, kBigOrder);
        const double seconds = secondsSince(start);
        // Checked after the clock has been read, so the check costs no measured time. The early
        // return leaves the loop before a median is kept for this run.
        if (!details || details->items.size() != kBigOrderLines ||
            details->customerPackages.size() != kBigOrderPackages || details->packageLines.size() != kPackageCount) {
            state.SkipWithError("the big order was not loaded whole");
            return;
        }
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "details", times);
}

void BM_RawOrderDetailsSelects(benchmark::State& state)
{
    sqlite3* db = nullptr;
    // NOMUTEX drops SQLite's own locking on the connection, which therefore has to stay on this
    // one thread. A failed open can still hand back a handle, hence the close on that path too.
    if (sqlite3_open_v2(gDatabaseFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        state.SkipWithError("cannot open the database file");
        return;
    }
    std::vector<std::string> customerPackages;
    // Listed from the newest to the oldest, the order that sorting by starts_at descending gives,
    // because package p starts p minutes after package 0.
    for (int p = kPackageCount - 1; p >= 0; --p)
        customerPackages.push_back(packageId(p));
    std::vector<std::string> used;
    for (int p = 0; p < kBigOrderPackages; ++p)
        used.push_back(packageId(p));
    std::vector<double> times;
    try {
        for (auto _ : state) {
            const auto start = SteadyClock::now();
            rawOrderDetails(db, customerPackages, used);
            addTime(state, times, secondsSince(start));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    // Reached after an exception as well, since the catch above falls through to here.
    sqlite3_close_v2(db);
    keepMedian(state, gMedianMs, "raw", times);
    // The count is asked first because indexing a missing key would insert a zero, and the summary
    // would then print a typed time that was not measured.
    if (gMedianMs.count("details") && gMedianMs["raw"] > 0)
        state.counters["typed_over_raw"] = gMedianMs["details"] / gMedianMs["raw"];
}

void BM_ActiveCustomerPackages(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto packages = vp::customers::activeCustomerPackages(*c, kRegular);
        const double seconds = secondsSince(start);
        // All ten must come back: they have begun, end 60 days after the data was made and have
        // allowance left.
        if (packages.size() != kPackageCount) {
            state.SkipWithError("not every package of the regular customer is active");
            return;
        }
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "packages", times);
}

// The view first, so the raw run can set the ratio against it.
BENCHMARK(BM_LoadOrderDetails)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
// UseManualTime makes the library count the seconds a benchmark reports, so work outside the clock
// readings does not enter its figures.
BENCHMARK(BM_RawOrderDetailsSelects)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ActiveCustomerPackages)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders, " << kCustomerCount << " customers in "
        << fixed(gGenerationSeconds, 1) << " s\n";
    // Looks keys up without inserting. A benchmark that was filtered out or failed has no entry,
    // and its line is left out.
    const auto details = gMedianMs.find("details");
    const auto raw = gMedianMs.find("raw");
    if (details != gMedianMs.end()) {
        out << "  order details, " << kBigOrderLines << " lines on " << kBigOrderPackages << " packages: "
            << fixed(details->second, 3) << " ms" << goalBelow(details->second, 5, "ms") << "\n";
        if (raw != gMedianMs.end() && raw->second > 0) {
            const double ratio = details->second / raw->second;
            out << "  the same selects through bare SQLite: " << fixed(raw->second, 3) << " ms, ratio "
                << fixed(ratio, 2) << goalAtMost(ratio, 2) << "\n";
        }
    }
    const auto packages = gMedianMs.find("packages");
    if (packages != gMedianMs.end())
        out << "  active packages of a customer with " << kPackageCount << " packages on " << kRegularOrders
            << " orders: " << fixed(packages->second, 3) << " ms"
            << goalBelow(packages->second, 10, "ms") << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // The application object is made before the benchmarks run and outlives them, as Qt code that
    // needs an event loop expects.
    QCoreApplication app(argc, argv);
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
