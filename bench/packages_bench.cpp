// The merged-package repair on a shop with two years of history (100,000 orders of 50,000
// customers, two lines each, 10,000 sold packages, none of them merged any more): the pass that
// every sign-in runs and that finds nothing to split, on the calling thread and through the
// database worker; and the split of one merged package used by 200 orders (600 lines: 161 of
// them move or split), against a bare SQLite transaction of the same writes in the same run.

#include "bench_shop.h"
#include "bench_support.h"
#include "customers/derived_id.h"
#include "customers/merged_package_repair.h"
#include "customers/merged_package_repair_job.h"
#include "database/app_database.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

constexpr int kOrderCount = 100'000;
// With owners at i * 5 and 10,000 packages, this makes one customer in five the holder of exactly
// one package: package 9,999 belongs to customer 49,995, the last multiple of five. Changing one
// of the two counts alone breaks that match.
constexpr int kCustomerCount = 50'000;
constexpr int kSoldPackages = 10'000;
constexpr int kPairOrders = 200;       // orders drawing on the merged package
// 75 orders of two lines of 2 pieces are 300 of the 301 carried pieces, so one piece is left over
// and forces a line to be split. The expected count on the older package follows as 2 * 75 + 10 +
// 1 = 161 lines.
constexpr int kMovedOrders = 75;       // whose two clothes lines go back whole
constexpr int kMovedPickups = 10;      // pickup lines that go back
constexpr int kSplitRuns = 30;
constexpr double kPassGoalMs = 10.0;
constexpr std::int64_t kDay = 86'400;
// Customer 1 is not a multiple of five, so generate gives it no package and its generated orders
// draw on none. The pairs are therefore the only packages this customer holds.
const std::string kPairCustomer = numbered("customer", 1);

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;
// Medians under the keys "pass", "worker", "split" and "raw". The benchmarks write them and
// printSummary looks them up by the same literals, so a key has to change in both places.
std::map<std::string, double> gMedianMs;
// Seconds, read once before the shop is generated. The pairs take their dates from it too, so they
// keep the same distances however long the run lasts.
std::int64_t gNow = 0;
int gPairs = 0; // merged pairs made so far, each under a prefix of its own
// The count from the latest split run, kept for the summary. It stays 0 when the split benchmark
// is not run.
std::int64_t gLinesOnOlder = 0;

void generate(sqlite3* db, std::int64_t now)
{
    // All rows go into one transaction; without it SQLite would commit each of the more than
    // 300,000 inserts on its own. Customers come first because packages and orders name them.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    insertCustomers(db, kCustomerCount, now);
    SqlStatement package(db, "INSERT INTO customer_packages (id, created_at, updated_at, customer_id, name, price, "
                             "starts_at, ends_at, contents, pickups, deliveries, closed_at, replaces_id) VALUES "
                             "(?1, ?2, ?2, ?3, 'Family', 20000, ?2, ?4, ?5, 4, 4, ?6, ?7)");
    for (int i = 0; i < kSoldPackages; ++i) {
        // Packages start 6,000 seconds apart: number 0 began 700 days ago and number 9,999 about
        // 5.6 days ago. With a term of 30 days most have run out and the youngest are still
        // running, as in a shop in use.
        const std::int64_t start = now - 700 * kDay + static_cast<std::int64_t>(i) * 6000;
        package.text(1, numbered("package", i))
            .integer(2, start)
            .text(3, numbered("customer", (i * 5) % kCustomerCount))
            .integer(4, start + 30 * kDay)
            .text(5, R"([{"items":["gt-shirt"],"count":20},{"items":[],"count":10,"any":true,"except":[]}])");
        // Every tenth replaced an older one in a version that merged: split long ago, or sold
        // again and closed since.
        if (i % 10 == 9)
            package.integer(6, start + 10 * kDay).text(7, numbered("package", i - 1));
        else
            package.null(6).null(7);
        package.run();
    }
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                           "due_at, subtotal, total, paid) VALUES (?1, ?2, ?2, ?3, ?4, 'collected', ?2, ?5, 3000, 3000, 3000)");
    SqlStatement line(db, "INSERT INTO order_items (id, created_at, updated_at, order_id, garment_type_id, item_name, "
                          "service_name, qty, unit_price, tag_no, customer_package_id) "
                          "VALUES (?1, ?2, ?2, ?3, 'gt-shirt', 'Shirt', 'Wash & Iron', 2, 1500, ?4, ?5)");
    for (int i = 0; i < kOrderCount; ++i) {
        const std::string id = numbered("order", i);
        // Orders come 631 seconds apart over 728 days, and from order 99,682 on the remainder
        // wraps round to the start of the period. The latest possible time is just under two days
        // ago, so the due date two days later is not in the future.
        const std::int64_t at = now - 730 * kDay + (static_cast<std::int64_t>(i) * 631) % (728 * kDay);
        // The remainder runs from 0 to 49,998, so customers 1 to 49,999 are used and customer 0
        // gets no order. As 7 shares no factor with 49,999, the orders spread evenly: two per
        // customer, and a third for customers 1 and 8.
        const int customer = 1 + (i * 7) % (kCustomerCount - 1);
        order.text(1, id).integer(2, at).text(3, std::to_string(i + 1)).text(4, numbered("customer", customer))
            .integer(5, at + 2 * kDay).run();
        for (int l = 0; l < 2; ++l) {
            line.text(1, numbered("line", 2 * i + l)).integer(2, at).text(3, id)
                .text(4, std::to_string(i + 1) + "-" + std::to_string(2 * l + 1) + " to " + std::to_string(2 * l + 2));
            // Customers with a package draw on it with their first line.
            if (l == 0 && customer % 5 == 0 && customer / 5 < kSoldPackages)
                line.text(5, numbered("package", customer / 5));
            else
                line.null(5);
            line.run();
        }
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

void prepareDatabase()
{
    gNow = vp::systemClock().nowMs() / 1000;
    gDatabaseFile = newShopDatabase(gScratchRoot, "shop", gSqliteTempFolder);
    // This connection lasts only for the generation. The benchmarks open their own on the same
    // file, so its path has to be set before any of them runs.
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    const auto start = SteadyClock::now();
    generate(c->handle(), gNow);
    gGenerationSeconds = secondsSince(start);
}

// ---------------------------------------------------------------------------------------------
// The pass with nothing to split

void BM_RepairPassNothingToSplit(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    std::vector<double> times;
    // The library may call this function several times with growing iteration counts until the
    // minimum time is reached. Opening the connection stays outside the loop and the list of times
    // starts empty on each call.
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto splits = vp::customers::repairMergedPackages(*c);
        const double seconds = secondsSince(start);
        // A pass that split something would have timed other work, and it would have changed the
        // file that the later benchmarks share, so the run is given up rather than reported.
        if (splits != 0) {
            state.SkipWithError("the shop holds a merged package");
            break;
        }
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "pass", times);
}

// As a sign-in starts it: from the start to the pass's end on this thread, through the worker.
void BM_RepairPassThroughTheWorker(benchmark::State& state)
{
    // The folder repeats the "shop" given to newShopDatabase in prepareDatabase. The two must stay
    // equal for the worker to open the generated database.
    const vp::FixedPaths paths(gScratchRoot + "/shop", gSqliteTempFolder);
    auto database = std::make_shared<vp::db::AppDatabase>(paths);
    // The database opens with its first job; a sign-in finds it open.
    awaitFuture(database->run([](vp::sql::Connection&) { return 0; }));
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        // The time covers handing the job over, the pass itself and waiting for its result here,
        // so the difference from the direct pass is the cost of going through the worker.
        const auto splits = awaitFuture(vp::customers::runMergedPackageRepair(database));
        const double seconds = secondsSince(start);
        if (splits != 0) {
            state.SkipWithError("the shop holds a merged package");
            break;
        }
        addTime(state, times, seconds);
    }
    // The loop is left by break on an error, so this also runs then. The split benchmarks open the
    // same file afterwards.
    database->closeDatabase();
    keepMedian(state, gMedianMs, "worker", times);
}

// ---------------------------------------------------------------------------------------------
// The split of one package used by 200 orders

// The ids of one merged pair and its rows, under a prefix of its own.
struct Pair {
    // All ids are built from this prefix, so both sides of a comparison can name a row without
    // querying for it. For "pair0", order 5 has the id "pair0-order-5", the number "pair0/1005"
    // and the lines "pair0-line-5-0" to "pair0-line-5-2", the last being the pickup.
    std::string prefix;
    std::string older() const { return prefix + "-o"; }
    std::string newer() const { return prefix + "-p"; }
    std::string order(int i) const { return prefix + "-order-" + std::to_string(i); }
    std::string number(int i) const { return prefix + "/" + std::to_string(1000 + i); }
    std::string line(int i, int l) const { return prefix + "-line-" + std::to_string(i) + "-" + std::to_string(l); }
    // Orders arrive an hour apart, starting ten days after the newer package began, so order i is
    // also the i-th in time and "the first 75 orders" has one meaning. The last one comes 199
    // hours after the first.
    std::int64_t receivedAt(int i) const { return gNow - 300 * kDay + i * 3600; }
};

// 200 orders of two shirt lines of 2 pieces and one pickup. The newer package carried 301
// pieces and 20 pickups: the lines of the first 75 orders go back whole, the next order's first
// line gives one piece, and the first 10 pickups go back.
Pair addMergedPair(sqlite3* db)
{
    // The counter goes up with each pair and is shared by both split benchmarks, so ids do not
    // collide although the pairs of earlier runs stay in the database.
    Pair pair{"pair" + std::to_string(gPairs++)};
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    SqlStatement package(db, "INSERT INTO customer_packages (id, created_at, updated_at, customer_id, name, price, "
                             "starts_at, ends_at, contents, pickups, deliveries, closed_at, replaces_id) VALUES "
                             "(?1, ?2, ?2, ?3, 'Family', 20000, ?2, ?4, ?5, ?6, 0, ?7, ?8)");
    package.text(1, pair.older()).integer(2, gNow - 400 * kDay).text(3, kPairCustomer).integer(4, gNow - 300 * kDay)
        .text(5, R"([{"items":["gt-shirt"],"count":50}])").integer(6, 20).integer(7, gNow - 310 * kDay).null(8).run();
    package.text(1, pair.newer()).integer(2, gNow - 310 * kDay).text(3, kPairCustomer).integer(4, gNow + 30 * kDay)
        .text(5, R"([{"items":["gt-shirt"],"count":499,"carried":301}])").integer(6, 210).null(7)
        .text(8, pair.older()).run();
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                           "due_at, subtotal, total, paid) VALUES (?1, ?2, ?2, ?3, ?4, 'collected', ?2, ?5, 0, 0, 0)");
    SqlStatement line(db, "INSERT INTO order_items (id, created_at, updated_at, order_id, garment_type_id, item_name, "
                          "service_name, qty, unit_price, tag_no, kind, customer_package_id) "
                          "VALUES (?1, ?2, ?2, ?3, ?4, ?5, 'Wash & Iron', ?6, 0, ?7, ?8, ?9)");
    // The orders use 200 * 4 = 800 pieces. Once 301 have moved to the older package, 499 remain on
    // the newer one, which is the count its contents state; likewise 10 of the 200 pickup lines
    // move and 190 stay.
    for (int i = 0; i < kPairOrders; ++i) {
        const std::int64_t at = pair.receivedAt(i);
        order.text(1, pair.order(i)).integer(2, at).text(3, pair.number(i)).text(4, kPairCustomer)
            .integer(5, at + 2 * kDay).run();
        for (int l = 0; l < 2; ++l)
            line.text(1, pair.line(i, l)).integer(2, at).text(3, pair.order(i)).text(4, "gt-shirt").text(5, "Shirt")
                .integer(6, 2).text(7, pair.number(i) + "-" + std::to_string(2 * l + 1) + " to " + std::to_string(2 * l + 2))
                .null(8).text(9, pair.newer()).run();
        // A pickup has no garment type and an empty tag, and its kind is set where the clothes
        // lines have NULL. Parameters 4 and 8 switch between NULL and text, so both are bound for
        // each row.
        line.text(1, pair.line(i, 2)).integer(2, at).text(3, pair.order(i)).null(4).text(5, "Pickup").integer(6, 1)
            .text(7, "").text(8, "pickup").text(9, pair.newer()).run();
    }
    // The transaction has to end here: the caller starts another on the same connection, and
    // SQLite does not nest BEGIN.
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    return pair;
}

std::int64_t linesOn(sqlite3* db, const std::string& packageId)
{
    SqlStatement count(db, "SELECT COUNT(*) FROM order_items WHERE customer_package_id = ?");
    // COUNT(*) gives a row even when nothing matches, so a package without lines yields "0" and
    // the conversion has a number to read.
    return std::stoll(count.text(1, packageId).firstText());
}

void BM_SplitPackageOf200Orders(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    std::vector<double> times;
    for (auto _ : state) {
        // Each iteration needs a fresh pair because a split uses it up. Building it and counting
        // the lines afterwards both stay outside the timed part.
        const Pair pair = addMergedPair(c->handle());
        const auto start = SteadyClock::now();
        const bool split = vp::customers::splitMergedPackage(*c, pair.newer());
        const double seconds = secondsSince(start);
        gLinesOnOlder = linesOn(c->handle(), pair.older());
        // Both split benchmarks demand the same 161 lines on the older package. If the repair came
        // to move another number, the comparison with the bare writes would no longer be of equal
        // work, so it stops.
        if (!split || gLinesOnOlder != 2 * kMovedOrders + kMovedPickups + 1) {
            state.SkipWithError("the split did not move what the bare writes do");
            break;
        }
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "split", times);
    state.counters["lines_to_older"] = static_cast<double>(gLinesOnOlder);
}

// The same writes as bare SQLite statements, prepared once, in one BEGIN IMMEDIATE transaction.
void BM_RawSplitWrites(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    sqlite3* db = c->handle();
    // The statements are prepared before the loop, so the timed part holds binding, stepping and
    // the commit but no SQL parsing.
    SqlStatement move(db, "UPDATE order_items SET customer_package_id = ?1, updated_at = ?2 WHERE id = ?3");
    SqlStatement copy(db, "INSERT INTO order_items (id, created_at, updated_at, device_id, branch_id, order_id, "
                          "garment_type_id, service_id, item_name, service_name, qty, unit_price, weight_kg, tag_no, "
                          "notes, kind, customer_package_id, speed) VALUES (?1, ?2, ?2, NULL, NULL, ?3, 'gt-shirt', "
                          "NULL, 'Shirt', 'Wash & Iron', 1, 0, NULL, ?4, NULL, NULL, ?5, NULL)");
    SqlStatement keep(db, "UPDATE order_items SET qty = 1, tag_no = ?1, updated_at = ?2 WHERE id = ?3");
    SqlStatement newer(db, "UPDATE customer_packages SET contents = ?1, pickups = 190, deliveries = 0, "
                           "replaces_id = NULL, updated_at = ?2 WHERE id = ?3");
    SqlStatement older(db, "UPDATE customer_packages SET closed_at = NULL, ends_at = ?1, updated_at = ?2 WHERE id = ?3");
    SqlStatement log(db, "INSERT INTO activity_log (id, created_at, updated_at, action, order_id, details, user_id) "
                         "VALUES (?1, ?2, ?2, 'package', NULL, ?3, 'vostrapine')");
    std::vector<double> times;
    for (auto _ : state) {
        const Pair pair = addMergedPair(db);
        const std::int64_t now = vp::systemClock().nowMs() / 1000;
        const auto start = SteadyClock::now();
        check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
        // These 150 updates and the ten pickups below move whole lines by changing only their
        // package. With one copied line, one shortened line, two packages and the log entry, the
        // transaction writes 165 rows.
        for (int i = 0; i < kMovedOrders; ++i)
            for (int l = 0; l < 2; ++l)
                move.text(1, pair.older()).integer(2, now).text(3, pair.line(i, l)).run();
        for (int i = 0; i < kMovedPickups; ++i)
            move.text(1, pair.older()).integer(2, now).text(3, pair.line(i, 2)).run();
        // Index 75 is the first order that does not move whole. Its first line holds two pieces,
        // of which one is the last of the 301 carried.
        const std::string splitLine = pair.line(kMovedOrders, 0);
        // The piece that goes back becomes a new line of quantity 1 on the older package. For
        // pair0 the tag "pair0/1075-1 to 2" is divided: the copy takes "pair0/1075-1" and the line
        // that stays keeps "pair0/1075-2".
        copy.text(1, vp::customers::derivedId(splitLine + "/" + pair.older())).integer(2, now)
            .text(3, pair.order(kMovedOrders)).text(4, pair.number(kMovedOrders) + "-1").text(5, pair.older()).run();
        keep.text(1, pair.number(kMovedOrders) + "-2").integer(2, now).text(3, splitLine).run();
        // The contents are written without the carried part and the link to the older package is
        // cleared, so this pair no longer looks merged.
        newer.text(1, R"([{"items":["gt-shirt"],"count":499}])").integer(2, now).text(3, pair.newer()).run();
        // The older package is reopened with the end date addMergedPair gave the newer one. That
        // date was counted from gNow, so gNow is used here and not the time of this run.
        older.integer(1, gNow + 30 * kDay).integer(2, now).text(3, pair.older()).run();
        log.text(1, pair.prefix + "-log").integer(2, now)
            .text(3, "Split Customer 1's Family packages bought 1 Jan and 2 Feb back into two (an app version before "
                     "1.5 had merged them)")
            .run();
        check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
        // The clock is read after COMMIT, since committing is part of what a transaction costs.
        // The count that follows is not timed.
        addTime(state, times, secondsSince(start));
        if (linesOn(db, pair.older()) != 2 * kMovedOrders + kMovedPickups + 1) {
            state.SkipWithError("the bare writes moved another number of lines");
            break;
        }
    }
    keepMedian(state, gMedianMs, "raw", times);
}

// Benchmarks run in the order they are registered, so both passes meet the shop as generated,
// before the splits add 60 pairs with 12,000 orders.
BENCHMARK(BM_RepairPassNothingToSplit)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RepairPassThroughTheWorker)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
// The count is fixed because each iteration leaves a pair behind: a count chosen by the library
// would let the database grow by a different amount on each side.
BENCHMARK(BM_SplitPackageOf200Orders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSplitRuns);
BENCHMARK(BM_RawSplitWrites)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSplitRuns);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders of " << kCustomerCount << " customers with " << kSoldPackages
        << " sold packages in " << fixed(gGenerationSeconds, 1) << " s\n";
    // A benchmark left out by a filter has no median, and its line is then left out of the
    // summary.
    if (const auto pass = gMedianMs.find("pass"); pass != gMedianMs.end())
        out << "  repairMergedPackages with nothing to split: " << fixed(pass->second, 3) << " ms"
            << goalBelow(pass->second, kPassGoalMs, "ms") << "\n";
    if (const auto worker = gMedianMs.find("worker"); worker != gMedianMs.end())
        out << "  the same pass as a sign-in starts it, through the worker: " << fixed(worker->second, 3) << " ms"
            << goalBelow(worker->second, kPassGoalMs, "ms") << "\n";
    printAgainstRaw(out,
                    gMedianMs,
                    "splitMergedPackage of a package used by " + std::to_string(kPairOrders) + " orders (" +
                        std::to_string(gLinesOnOlder) + " lines to the older one) against the same writes",
                    "split", "raw");
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs an application object before an event loop can run on this thread, so it is made
    // first and lives until the benchmarks are done.
    QCoreApplication app(argc, argv);
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
