// A customer's packages section on a shop with two years of history (100,000 orders of 50,000
// customers, two lines each; 5,000 other customers with a package that a fifth of the orders
// draw on): one customer with 10 packages and 500 orders, none cancelled, that drew on them. What the section
// reads through its providers (every package's balance, sale order and uses) on the calling
// thread, against the same statements run with bare SQLite in the same run; the same read with
// the section's ordering and its cards' texts; and the live history from a first watch to its
// value through the database worker.

#include "bench_shop.h"
#include "bench_support.h"
#include "customers/package_contents.h"
#include "customers/package_providers.h"
#include "customers/ui/customer_package_card_model.h"
#include "customers/ui/customer_packages_section.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"
#include "shell/country_currency.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QGuiApplication>

#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;
constexpr int kCustomerPackages = 10; // the section's customer
// Has to stay a multiple of kCustomerPackages. With 500 and 10, each package gets 50 orders; with
// 505, the last five orders would be numbered into package 10, which belongs to another customer.
constexpr int kCustomerOrders = 500;  // of that customer, each drawing on one of them
// Holders are spaced nine customers apart, so the last one is customer 1 + 4,999 * 9 = 44,992,
// still below kCustomerCount. Raising this number or lowering that one can push holders past the
// generated customers.
constexpr int kOtherPackages = 5'000; // one each for other customers
constexpr double kSectionGoalMs = 30.0;
constexpr std::int64_t kDay = 86'400;

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;
std::map<std::string, double> gMedianMs;
// Filled by BM_LoadHistory alone; it stays 0 in the summary when a filter leaves that benchmark
// out.
std::size_t gUses = 0;
// The moment the generated dates are counted back from. BM_SectionContent sets its clock to the
// same value, so the packages have the same age in every iteration.
std::int64_t gNowMs = 0;
const std::string kCustomerId = numbered("customer", 0);

// Runs parallel to kGarmentTypes: one index, taken modulo 5, picks the name here and the type id
// there, so both arrays need the same five entries in the same order.
const char* const kItems[] = {"Shirt", "Trousers", "Native attire (two-piece)", "Duvet", "Bedsheet"};
const char* const kGarmentTypes[] = {"gt-shirt", "gt-trousers", "gt-native", "gt-duvet", "gt-bedsheet"};

// Three kinds of allowance in one package: 30 of a single type, 20 shared between two types, and
// 40 of anything except duvets. A duvet line therefore matches none of the three.
std::string contents()
{
    vp::customers::PackageAllowance shirts;
    shirts.items = {"gt-shirt"};
    shirts.count = 30;
    vp::customers::PackageAllowance pair;
    pair.items = {"gt-trousers", "gt-native"};
    pair.count = 20;
    vp::customers::PackageAllowance any;
    any.any = true;
    any.count = 40;
    any.except = {"gt-duvet"};
    return vp::customers::encodePackageContents({shirts, pair, any});
}

// Takes seconds, not milliseconds. The running order number n goes through three ranges: 0 to 9
// are the sale orders of the customer's packages, 10 to 509 the orders that drew on them, and 510
// upwards everyone else's.
void generate(sqlite3* db, std::int64_t now)
{
    // One transaction around all the inserts; otherwise SQLite would commit each row by itself,
    // which is far slower on a file.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    insertCustomers(db, kCustomerCount, now);
    // Numbered parameters let one value fill several columns: ?2 is the created, updated and
    // received time, ?7 both the subtotal and the total.
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                           "due_at, subtotal, total, paid) VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?2, ?6, ?7, ?7, ?8)");
    SqlStatement line(db, "INSERT INTO order_items (id, created_at, updated_at, order_id, item_name, service_name, qty, "
                          "unit_price, tag_no, garment_type_id, customer_package_id, kind) "
                          "VALUES (?1, ?2, ?2, ?3, ?4, 'Wash & Iron', ?5, 1500, ?6, ?7, ?8, ?9)");
    SqlStatement package(db, "INSERT INTO customer_packages (id, created_at, updated_at, customer_id, name, price, "
                             "starts_at, ends_at, contents, pickups, deliveries, order_id, closed_at) "
                             "VALUES (?1, ?2, ?2, ?3, ?4, 25000, ?2, ?5, ?6, 4, 4, ?7, ?8)");
    const std::string packageContents = contents();
    int lines = 0;
    // Adds an order with its lines. The id, number, status, amounts and items all follow from i,
    // so the data is the same in every run apart from its dates, and i must not repeat. Order 14,
    // for example, totals 3000 + 500 * 5 = 5500 and has paid 0, because 14 divides by 7.
    const auto addOrder = [&](int i, const std::string& customer, std::int64_t at, const std::string& packageId,
                              bool mayBeCancelled = true) {
        const std::string id = numbered("order", i);
        const std::int64_t total = 3000 + 500 * (i % 9);
        order.text(1, id)
            .integer(2, at)
            .text(3, std::to_string(i + 1))
            .text(4, customer)
            .text(5, mayBeCancelled && i % 20 == 0 ? "cancelled" : "collected")
            .integer(6, at + 2 * kDay)
            .integer(7, total)
            .integer(8, i % 7 == 0 ? 0 : total)
            .run();
        // Two neighbouring entries of kItems, so an order never has the same item twice. Order 12
        // gets one native attire tagged 13-1 and two duvets tagged 13-2.
        for (int l = 0; l < 2; ++l) {
            line.text(1, numbered("line", lines++))
                .integer(2, at)
                .text(3, id)
                .text(4, kItems[(i + l) % 5])
                .integer(5, 1 + (i + l) % 3)
                .text(6, std::to_string(i + 1) + "-" + std::to_string(l + 1))
                .text(7, kGarmentTypes[(i + l) % 5]);
            // Every parameter is bound for every line, NULL included, because a SQLite binding
            // outlasts a reset and the former line's package could otherwise carry over.
            if (packageId.empty())
                line.null(8);
            else
                line.text(8, packageId);
            // Garment lines have a NULL kind; only the pickup line below names one.
            line.null(9).run();
        }
        // Now and then the package pays for a pickup too.
        if (!packageId.empty() && i % 4 == 0)
            line.text(1, numbered("line", lines++))
                .integer(2, at)
                .text(3, id)
                .text(4, "Pickup")
                .integer(5, 1)
                .text(6, std::to_string(i + 1) + "-p")
                .null(7)
                .text(8, packageId)
                .text(9, "pickup")
                .run();
    };
    // A package runs for 30 days from its start, and a closed one is closed on day 10. The insert
    // never sets replaces_id, so no package here is recorded as the replacement of a closed one.
    const auto addPackage = [&](const std::string& id, const std::string& customer, std::int64_t at,
                                const std::string& saleOrder, bool closed) {
        package.text(1, id).integer(2, at).text(3, customer).text(4, "Family").integer(5, at + 30 * kDay);
        package.text(6, packageContents).text(7, saleOrder);
        if (closed)
            package.integer(8, at + 10 * kDay);
        else
            package.null(8);
        package.run();
    };

    int n = 0;
    // The section's customer: ten packages over the last 300 days, each sold on an order of its
    // own, two of them cancelled; 500 orders that drew on them, 50 each.
    for (int p = 0; p < kCustomerPackages; ++p, ++n) {
        // The starts are 30 days apart, so each package begins as the one before it ends: the
        // first 300 days ago, the last 30 days ago.
        const std::int64_t at = now - 300 * kDay + p * 30 * kDay;
        // The empty package id makes this an ordinary order: it sells the package and draws on
        // none.
        addOrder(n, kCustomerId, at, "");
        addPackage(numbered("package", p), kCustomerId, at, numbered("order", n), p == 2 || p == 5);
    }
    for (int i = 0; i < kCustomerOrders; ++i, ++n) {
        // 500 / 10 = 50 orders for each package, so i from 0 to 49 gives package 0 and 499 gives
        // package 9.
        const int p = i / (kCustomerOrders / kCustomerPackages);
        // Twelve hours apart from one hour after the package's start. The fiftieth comes 49 * 12 +
        // 1 = 589 hours in, inside the package's 720. None may be cancelled, since cancelled
        // orders don't count as uses.
        addOrder(n, kCustomerId, now - 300 * kDay + p * 30 * kDay + 3600 + (i % 50) * 12 * 3600,
                 numbered("package", p), /*mayBeCancelled=*/false);
    }
    for (int p = 0; p < kOtherPackages; ++p)
        addPackage(numbered("package", kCustomerPackages + p), numbered("customer", 1 + p * 9), now - 400 * kDay,
                   "", false);
    // Everyone else over the two years; a fifth of the orders of the package holders draw on theirs.
    for (; n < kOrderCount; ++n) {
        // Gives 1 to 49,999 and never 0, so the section's customer gets no further orders.
        const int customer = 1 + (n * 7) % (kCustomerCount - 1);
        // Reverses the 1 + p * 9 used when the packages were added. Order 630 goes to customer
        // 4,411; 4,410 / 9 = 490 is a valid holder and 630 divides by 5, so its lines draw on
        // package 10 + 490 = 500. The two formulas must change together.
        const bool holder = (customer - 1) % 9 == 0 && (customer - 1) / 9 < kOtherPackages;
        // Steps of 631 seconds spread the orders over 728 days from 730 days ago. The newest is
        // thus at least two days old, and no due date lies in the future.
        addOrder(n, numbered("customer", customer), now - 730 * kDay + (static_cast<std::int64_t>(n) * 631) % (728 * kDay),
                 holder && n % 5 == 0 ? numbered("package", kCustomerPackages + (customer - 1) / 9) : "");
    }
    // No ANALYZE follows, so this step gives the query planner no statistics.
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// Only generate() is timed, not the creation or opening of the file. The benchmarks read
// gDatabaseFile and gNowMs, so this has to run before them.
void prepareDatabase()
{
    gNowMs = vp::systemClock().nowMs();
    gDatabaseFile = newShopDatabase(gScratchRoot, "shop", gSqliteTempFolder);
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    const auto start = SteadyClock::now();
    generate(c->handle(), gNowMs / 1000);
    gGenerationSeconds = secondsSince(start);
}

// What the section's providers read: the history, every package with its uses.
void BM_LoadHistory(benchmark::State& state)
{
    // Opened once outside the loop, so the measured time holds the reads but not the opening of
    // the file.
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto history = vp::customers::loadCustomerPackageHistory(*c, kCustomerId);
        // The time is taken before the uses are counted, so the counting isn't measured. gUses
        // starts from 0 in each iteration, or it would add up over all of them.
        const double seconds = secondsSince(start);
        gUses = 0;
        for (const auto& entry : history)
            gUses += entry.usage.size();
        benchmark::DoNotOptimize(history.data());
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "load", times);
    state.counters["uses"] = static_cast<double>(gUses);
}

// The same reads and what the section makes of them: its order and every card's texts.
void BM_SectionContent(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    const vp::ManualClock clock(gNowMs);
    const vp::customers::GarmentTypeNames names = {{"gt-shirt", "Shirt"},     {"gt-trousers", "Trousers"},
                                                   {"gt-native", "Native"},   {"gt-duvet", "Duvet"},
                                                   {"gt-bedsheet", "Bedsheet"}};
    // Keyed by garment type id like the names, but holding a status: one type of the contents is
    // hidden, so the cards are also built with such a type.
    const vp::customers::GarmentTypeNames statuses = {{"gt-native", "hidden"}};
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto ordered = vp::customers::ui::packagesInSectionOrder(
            vp::customers::loadCustomerPackageHistory(*c, kCustomerId), clock);
        // Summing the size of each card's usedOn list makes the result depend on every card, so
        // the compiler can't drop the work of building them.
        std::size_t links = 0;
        for (const auto& entry : ordered)
            links += vp::customers::ui::buildPackageCardModel(entry.view, entry.usage, names, statuses, true, clock)
                         .usedOn.size();
        benchmark::DoNotOptimize(links);
        addTime(state, times, secondsSince(start));
    }
    keepMedian(state, gMedianMs, "section", times);
}

// The statements of the load as bare SQLite, prepared once, every column of every row read.
void BM_RawStatements(benchmark::State& state)
{
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(gDatabaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    // Shared by the balance and the usage statement, so both count the same lines. The NULL test
    // is needed because in SQL NULL <> 'package' is not true: without it every garment line, whose
    // kind is NULL, would drop out.
    const std::string used = " FROM order_items i JOIN orders o ON o.id = i.order_id"
                             " WHERE i.customer_package_id = ?1 AND i.deleted_at IS NULL AND o.deleted_at IS NULL"
                             " AND o.status <> 'cancelled' AND (i.kind IS NULL OR i.kind <> 'package')";
    // The three named columns come first so the callback can read them at positions 0 to 2,
    // whatever the order of the table's columns; the star then reads the whole row.
    SqlStatement packages(db, "SELECT id, order_id, closed_at, * FROM customer_packages WHERE customer_id = ?1"
                              " AND deleted_at IS NULL"
                              " ORDER BY starts_at DESC, id DESC");
    sqlite3_stmt* balance = nullptr;
    sqlite3_stmt* sale = nullptr;
    sqlite3_stmt* replaced = nullptr;
    sqlite3_stmt* usage = nullptr;
    check(db, sqlite3_prepare_v3(db,
                                 ("SELECT i.kind, i.garment_type_id, SUM(i.qty)" + used +
                                  " GROUP BY i.kind, i.garment_type_id ORDER BY i.kind, i.garment_type_id")
                                     .c_str(),
                                 -1, SQLITE_PREPARE_PERSISTENT, &balance, nullptr));
    check(db, sqlite3_prepare_v3(db, "SELECT * FROM orders WHERE id = ?1", -1, SQLITE_PREPARE_PERSISTENT, &sale, nullptr));
    check(db, sqlite3_prepare_v3(db, "SELECT 1 FROM customer_packages WHERE replaces_id = ?1 AND closed_at IS NULL LIMIT 1",
                                 -1, SQLITE_PREPARE_PERSISTENT, &replaced, nullptr));
    // One row for each order, kind and item. For this customer that is 500 * 2 garment rows plus
    // 125 pickups, 1,125 over the ten packages. The smallest rowids settle the order of rows
    // received at the same second.
    check(db, sqlite3_prepare_v3(db,
                                 ("SELECT o.id, o.number, o.received_at, i.kind, i.item_name, SUM(i.qty)" + used +
                                  " GROUP BY o.id, i.kind, i.item_name ORDER BY o.received_at, MIN(o.rowid), MIN(i.rowid)")
                                     .c_str(),
                                 -1, SQLITE_PREPARE_PERSISTENT, &usage, nullptr));
    struct Row {
        // Copies, because SQLite's text pointers last only until the next step, while these ids
        // are used after the package rows have been read.
        std::string id, orderId;
        bool closed;
    };
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        std::vector<Row> rows;
        packages.text(1, kCustomerId).eachRow([&](sqlite3_stmt* st) {
            for (int col = 0; col < sqlite3_column_count(st); ++col)
                benchmark::DoNotOptimize(sqlite3_column_text(st, col));
            const auto text = [st](int col) {
                // A NULL column comes back as a null pointer, which can't be made into a string,
                // so it becomes an empty one.
                const auto* p = sqlite3_column_text(st, col);
                return std::string(p ? reinterpret_cast<const char*>(p) : "");
            };
            rows.push_back({text(0), text(1), sqlite3_column_type(st, 2) != SQLITE_NULL});
        });
        std::size_t read = 0;
        for (const auto& r : rows) {
            // The replacement lookup runs for closed packages only; the null entry is skipped for
            // the others. Ten packages, two of them closed, make 3 * 10 + 2 = 32 runs after the
            // package list.
            for (auto* st : {balance, sale, usage, r.closed ? replaced : nullptr}) {
                if (!st)
                    continue;
                // The sale statement looks up an order; the other three take the package id.
                const std::string& key = st == sale ? r.orderId : r.id;
                // SQLite accepts a new binding only on a statement that has been reset, so the
                // loop relies on readEveryRow leaving it reset.
                sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                read += readEveryRow(st);
            }
        }
        benchmark::DoNotOptimize(read);
        addTime(state, times, secondsSince(start));
    }
    for (auto* st : {balance, sale, replaced, usage})
        sqlite3_finalize(st);
    sqlite3_close(db);
    keepMedian(state, gMedianMs, "raw", times);
}

// The section's first watch of the history to its value on this thread: the job on the database
// worker and the trip back included. Nothing else watches it, so every run reads it afresh.
void BM_LiveHistory(benchmark::State& state)
{
    // Must be the folder name prepareDatabase gave to newShopDatabase, so the provider opens the
    // generated file. Declared before the container, it also outlives it.
    const vp::FixedPaths paths(gScratchRoot + "/shop", gSqliteTempFolder);
    vp::state::Container container;
    usePaths(container, paths);
    std::vector<double> times;
    for (auto _ : state) {
        // Taken before the provider is built and watched, then handed on, so both count towards
        // the answer's seconds.
        const auto start = SteadyClock::now();
        const auto answer = awaitFirstAnswer(
            container, start, vp::customers::customerPackageHistoryProvider(kCustomerId),
            [](const std::vector<vp::customers::CustomerPackageHistoryEntry>& h) { benchmark::DoNotOptimize(h.size()); });
        if (!answer.error.empty()) {
            // SkipWithError doesn't leave the loop by itself. After the break the container is
            // still disposed below.
            state.SkipWithError(answer.error.c_str());
            break;
        }
        addTime(state, times, answer.seconds);
    }
    container.dispose();
    keepMedian(state, gMedianMs, "live", times);
}

// All four report the time they measured themselves, which keeps the counting and bookkeeping
// inside the loops out of the results.
BENCHMARK(BM_LoadHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SectionContent)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawStatements)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LiveHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Looks each median up with find, so a benchmark that was filtered out loses its line instead of
// showing as 0 ms.
void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders of " << kCustomerCount << " customers in "
        << fixed(gGenerationSeconds, 1) << " s; the customer's " << kCustomerPackages << " packages were used on "
        << gUses << " orders\n";
    if (const auto load = gMedianMs.find("load"); load != gMedianMs.end())
        out << "  loadCustomerPackageHistory: " << fixed(load->second, 3) << " ms"
            << goalBelow(load->second, kSectionGoalMs, "ms") << "\n";
    printAgainstRaw(out, gMedianMs, "load against the same statements", "load", "raw");
    if (const auto section = gMedianMs.find("section"); section != gMedianMs.end())
        out << "  the section's content (load, order, card texts): " << fixed(section->second, 3) << " ms"
            << goalBelow(section->second, kSectionGoalMs, "ms") << "\n";
    if (const auto live = gMedianMs.find("live"); live != gMedianMs.end())
        out << "  live history, first watch to value through the worker: " << fixed(live->second, 3) << " ms"
            << goalBelow(live->second, kSectionGoalMs, "ms") << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, whose constructor chooses Qt's platform plugin.
    drawOffscreenUnlessChosen();
    QGuiApplication app(argc, argv);
    // Set before any benchmark builds the texts of the cards.
    vp::shell::setCurrentCountry(vp::shell::findCountry(std::string("NG")));
    // Both folder strings are still empty here; prepareDatabase needs them filled by the time it
    // is called back.
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
