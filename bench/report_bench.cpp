// The Reports tab on a shop with two years of history: 100,000 orders of 50,000 customers, about
// three lines and 1.3 payments each, with refunds, cancellations, package sales, fees and weighed
// lines among them. A year's report and the owed summary, each read on the calling thread against
// the same SQL run with bare SQLite in the same run; and a year's report from a new key to its
// value through the database worker, as the page gets it.

#include "backoffice/owed_and_waiting.h"
#include "backoffice/report_data.h"
#include "backoffice/report_periods.h"
#include "backoffice/report_providers.h"
#include "backoffice/report_queries.h"
#include "bench_shop.h"
#include "bench_support.h"
#include "database/tables/all_tables.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"
#include "shell/current_user.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;
using vp::backoffice::ReportRange;

constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;
// The two goals are used only for the wording of the summary: printSummary sets the medians
// against them, and no benchmark stops or fails on a miss.
constexpr double kReportGoalMs = 100.0;
constexpr double kOwedGoalMs = 50.0;
// In seconds, because generate writes every time in whole seconds; gNowMs and the ends of a
// ReportRange are in milliseconds.
constexpr std::int64_t kDay = 86'400;

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;
// Medians in milliseconds under the keys "report", "report raw", "owed", "owed raw" and "live". A
// benchmark and printSummary must use the same key, or the line drops out of the summary.
std::map<std::string, double> gMedianMs;
// Read from the clock once, in prepareDatabase, so that the generated history and the year that is
// reported end at the same moment. Until then it is 0, and yearRange would give a year ending in
// 1970.
std::int64_t gNowMs = 0;
int gLines = 0;
int gPayments = 0;
// The last report loaded by BM_LoadReport, kept so that the summary can give its orders and
// points; it stays empty when that benchmark is filtered out.
vp::backoffice::ReportData gReport;
std::size_t gOwed = 0;
std::size_t gWaiting = 0;
std::map<std::string, double> gEachQueryMs;

const char* const kStaff[] = {"staff-0", "staff-1", "staff-2", "staff-3", "staff-4"};
const char* const kItems[] = {"Shirt", "Trousers", "Native attire (two-piece)", "Duvet", "Bedsheet", "Suit", "Gown"};
const char* const kServices[] = {"Wash & Iron", "Dry Clean", "Iron Only"};
// Picked by order number modulo 4, so cash, listed twice, is the first method of half the orders.
const char* const kMethods[] = {"cash", "cash", "pos", "transfer"};
// Picked by order number modulo 10: seven walk-ins, two pickups and one delivery in every ten
// orders.
const char* const kTypes[] = {"walkin", "walkin", "walkin", "walkin", "walkin", "walkin", "walkin",
                              "pickup", "pickup", "delivery"};

// The year up to today, as the "Pick dates" chip gives it.
ReportRange yearRange()
{
    const QDate today = vp::backoffice::localDay(vp::sql::DateTime::fromMs(gNowMs));
    // Both end days count: 364 days back and today make the 365 days named in the summary.
    return vp::backoffice::reportRangeOfDays(today.addDays(-364), today);
}

// Fills the empty shop, with `now` in seconds. Every choice follows from the order number i by
// remainders, with nothing random, so two runs get the same mix of orders and differ only in their
// times. Changing one remainder can shift which cases fall together on one order.
void generate(sqlite3* db, std::int64_t now)
{
    // One transaction around all the inserts; without it SQLite would commit each row by itself,
    // and generating would take far longer.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    insertCustomers(db, kCustomerCount, now);
    SqlStatement user(db, "INSERT INTO users (id, created_at, updated_at, name, role, pin_hash, pin_salt)"
                          " VALUES (?1, ?2, ?2, ?3, ?4, 'x', 'y')");
    // The staff date from 800 days ago, before the first order at 730 days. staff-0 is the owner,
    // whom owner() later looks up by that id; 1 and 2 are managers, 3 and 4 cashiers.
    for (int s = 0; s < 5; ++s)
        user.text(1, kStaff[s])
            .integer(2, now - 800 * kDay)
            .text(3, "Staff " + std::to_string(s))
            .text(4, s == 0 ? "owner" : s < 3 ? "manager" : "cashier")
            .run();

    // ?2 is used three times, so an order is created, updated and received at the same second.
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at,"
                           " due_at, subtotal, discount, total, paid, order_type, ready_at, collected_at, cancelled_at)"
                           " VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?2, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    SqlStatement line(db, "INSERT INTO order_items (id, created_at, updated_at, order_id, item_name, service_name, qty,"
                          " unit_price, tag_no, weight_kg, kind, customer_package_id)"
                          " VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    SqlStatement payment(db, "INSERT INTO payments (id, created_at, updated_at, order_id, method, amount, received_by)"
                             " VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?6)");
    // Writes one payment, a refund being a negative amount. The running gPayments makes each id
    // unique. `i` only chooses who received it, so callers pass i + 1 or i + 2 to give an order's
    // second payment to another member of staff.
    const auto addPayment = [&](std::int64_t at, const std::string& orderId, const char* method, std::int64_t amount,
                                int i) {
        payment.text(1, numbered("payment", gPayments++)).integer(2, at).text(3, orderId).text(4, method).integer(5, amount);
        // One payment in twenty from before there were staff users.
        if (i % 20 == 7)
            payment.null(6);
        else
            payment.text(6, kStaff[i % 5]);
        payment.run();
    };

    for (int i = 0; i < kOrderCount; ++i) {
        const std::string id = numbered("order", i);
        // One after another over the two years up to an hour ago, as a shop takes them in, at
        // uneven times of day.
        const std::int64_t at = now - 730 * kDay + static_cast<std::int64_t>(i) * (730 * kDay - 3600) / kOrderCount +
                                (static_cast<std::int64_t>(i) * 7919) % 600;
        const std::int64_t age = now - at;

        // Two to four lines: clothes, now and then weighed, drawn from a package, a fee or a package sold.
        const int lines = 2 + i % 3;
        std::int64_t subtotal = 0;
        for (int l = 0; l < lines; ++l) {
            // Varies the item, service, quantity (1 to 4) and unit price (500 to 2,000 in steps of
            // 250) from line to line. It is not unique: the fourth line of one order has the same
            // k as the first line of the next, so ids come from gLines instead.
            const int k = i * 3 + l;
            std::string kind;
            std::int64_t qty = 1 + k % 4;
            std::int64_t unitPrice = 500 + 250 * (k % 7);
            std::optional<double> kg;
            bool covered = false;
            // The first case that fits wins, so a fee or a package sold comes before weighing, and
            // weighing before package cover. Order 11 shows the last two: its four lines have k 33
            // to 36, the third (35 % 6 == 5) is weighed and charged, and the other three are
            // covered at price 0.
            if (l == 2 && i % 10 == 0) {
                kind = "pickup";
                qty = 1;
                unitPrice = 1000;
            } else if (l == 2 && i % 15 == 1) {
                kind = "delivery";
                qty = 1;
                unitPrice = 1500;
            } else if (l == 0 && i % 50 == 3) {
                kind = "package";
                qty = 1;
                unitPrice = 20000;
            } else if (k % 6 == 5) {
                // k is odd here, so the weight is one of 1.6, 2.3, 3.0 or 3.7 kg. With the uneven
                // price of 333 most line amounts are not whole and have to be rounded.
                kg = 1.25 + (k % 8) * 0.35;
                qty = 1;
                unitPrice = 333;
            } else if (i % 20 == 11) {
                covered = true;
                unitPrice = 0;
            }
            // The statement is used again for every line, so each parameter is bound each time,
            // with null where there is no value; nothing then rests on what the line before left
            // bound.
            line.text(1, numbered("line", gLines++))
                .integer(2, at)
                .text(3, id)
                .text(4, kind.empty() ? kItems[k % 7] : kind == "package" ? "Family package" : kind)
                .text(5, kind.empty() ? kServices[k % 3] : "")
                .integer(6, qty)
                .integer(7, unitPrice)
                .text(8, std::to_string(i + 1) + "-" + std::to_string(l + 1));
            if (kg)
                line.real(9, *kg);
            else
                line.null(9);
            if (kind.empty())
                line.null(10);
            else
                line.text(10, kind);
            if (covered)
                line.text(11, numbered("package", i));
            else
                line.null(11);
            line.run();
            // A weighed line costs price times weight, rounded to the nearest whole unit: 333 x
            // 2.3 = 765.9 gives 766. The others cost price times quantity, which is 0 for a
            // covered line.
            subtotal += kg ? static_cast<std::int64_t>(unitPrice * *kg + 0.5) : unitPrice * qty;
        }
        const std::int64_t discount = i % 12 == 0 ? 200 : 0;
        const std::int64_t total = subtotal - discount;

        // One in twenty cancelled (its deposit refunded); the young ones still in the shop; one in
        // a hundred ready and waiting; the rest collected. One in fifty is left partly unpaid.
        const bool cancelled = i % 20 == 0;
        std::string status = "collected";
        std::optional<std::int64_t> readyAt, collectedAt, cancelledAt;
        if (cancelled) {
            status = "cancelled";
            cancelledAt = at + 5 * 3600;
        } else if (age < 2 * kDay) {
            status = "received";
        } else if (i % 100 == 1) {
            status = "ready";
            readyAt = at + kDay + (i % 48) * 3600;
        } else {
            readyAt = at + kDay + (i % 48) * 3600;
            // Collected zero to four days after it was ready, which can be as late as 167 hours
            // after it came in (24 + 47 + 96). For recent orders that may lie ahead of now, so it
            // is held at now.
            collectedAt = *readyAt + (i % 5) * kDay;
            if (*collectedAt > now)
                collectedAt = now;
        }
        const bool partlyUnpaid = !cancelled && i % 50 == 4;
        // Must equal the sum of the payments added below. A cancelled order comes to 0 because its
        // refund takes back exactly the deposit.
        const std::int64_t paid = cancelled ? 0 : partlyUnpaid ? total / 2 : total;

        order.text(1, id)
            .integer(2, at)
            .text(3, std::to_string(i + 1))
            .text(4, numbered("customer", (i * 7) % kCustomerCount))
            .text(5, status)
            .integer(6, at + 2 * kDay)
            .integer(7, subtotal)
            .integer(8, discount)
            .integer(9, total)
            .integer(10, paid)
            .text(11, kTypes[i % 10]);
        // Parameters 12 to 14 are ready_at, collected_at and cancelled_at; a time that the order's
        // status does not have is stored as null.
        for (int col = 12; col <= 14; ++col) {
            const auto& v = col == 12 ? readyAt : col == 13 ? collectedAt : cancelledAt;
            if (v)
                order.integer(col, *v);
            else
                order.null(col);
        }
        order.run();

        // About 1.3 payments an order: a deposit, and for three in ten a second payment (for a
        // cancelled order, the refund of its deposit).
        const char* method = kMethods[i % 4];
        // Has to come first, since a cancelled order (i % 20 == 0) would also pass the i % 10 < 3
        // test. Together the two make three orders in ten with two payments, which gives the 1.3
        // on average.
        if (cancelled) {
            addPayment(at, id, method, total / 2, i);
            addPayment(*cancelledAt, id, method, -(total / 2), i + 1);
        } else if (i % 10 < 3 && !partlyUnpaid) {
            addPayment(at, id, method, total / 2, i);
            // The rest is total - total / 2, not a second half, so that odd totals add up: 999 is
            // paid as 499 and 500. It is paid on collection, or a day after the order came in if
            // it was not collected, by the next method in the list.
            addPayment(collectedAt.value_or(at + kDay), id, kMethods[(i + 1) % 4], total - total / 2, i + 2);
        } else if (paid > 0) {
            addPayment(at, id, method, paid, i);
        }
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// Builds the one shop that all the benchmarks here read, so it must have run before any of them.
// Only generate is timed, not the creation of the database.
void prepareDatabase()
{
    gNowMs = vp::systemClock().nowMs();
    gDatabaseFile = newShopDatabase(gScratchRoot, "shop", gSqliteTempFolder);
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    const auto start = SteadyClock::now();
    generate(c->handle(), gNowMs / 1000);
    gGenerationSeconds = secondsSince(start);
}

// The user in whose name the reports are loaded; empty if the row is missing, which BM_LiveReport
// does not allow for as it takes the value directly.
std::optional<vp::db::User> owner(vp::sql::Connection& c)
{
    return c.selectOne<vp::db::User>("WHERE id = ?", {std::string(kStaff[0])});
}

// Opening, settings and the lookup of the user stay outside the timing; each run times just one
// whole loadReport on a connection that is already open.
void BM_LoadReport(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    const auto actor = owner(*c);
    const auto range = yearRange();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        gReport = vp::backoffice::loadReport(*c, actor, range);
        addTime(state, times, secondsSince(start));
        benchmark::DoNotOptimize(gReport.series.data());
    }
    keepMedian(state, gMedianMs, "report", times);
    state.counters["orders"] = static_cast<double>(gReport.orders);
    state.counters["points"] = static_cast<double>(gReport.series.size());
}

// A bare SQLite connection on the shop, with the page cache the program's connection has.
sqlite3* openRaw()
{
    // The caller closes the connection. Read-only, since it is there only to compare reads. A
    // negative cache_size counts in KiB, so this is 32 MiB.
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(gDatabaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    check(db, sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr));
    return db;
}

// The same nine statements as bare SQLite, prepared once, every column of every row read.
void BM_RawReport(benchmark::State& state)
{
    sqlite3* db = openRaw();
    const auto range = yearRange();
    // The SQL and its arguments come from reportQueries itself, so the comparison follows when a
    // report statement changes. The list must live to the end, where its names label the times.
    const auto queries = vp::backoffice::reportQueries(range);
    std::vector<sqlite3_stmt*> statements;
    for (const auto& q : queries) {
        sqlite3_stmt* st = nullptr;
        check(db, sqlite3_prepare_v3(db, q.sql->c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr));
        for (std::size_t i = 0; i < q.args.size(); ++i) {
            // SQLite numbers parameters from 1, the list from 0. Only whole numbers and text are
            // bound; an argument of another type would stay null and need a branch of its own.
            const int pos = static_cast<int>(i + 1);
            if (const auto* n = std::get_if<std::int64_t>(&q.args[i]))
                sqlite3_bind_int64(st, pos, *n);
            else if (const auto* s = std::get_if<std::string>(&q.args[i]))
                sqlite3_bind_text(st, pos, s->c_str(), -1, SQLITE_TRANSIENT);
        }
        statements.push_back(st);
    }
    std::vector<double> times;
    // One list of times for each statement, at the same index as in `statements` and `queries`,
    // beside the time of the whole run.
    std::vector<std::vector<double>> each(statements.size());
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        std::size_t rows = 0;
        for (std::size_t i = 0; i < statements.size(); ++i) {
            const auto one = SteadyClock::now();
            rows += readEveryRow(statements[i]);
            each[i].push_back(secondsSince(one) * 1e3);
        }
        benchmark::DoNotOptimize(rows);
        addTime(state, times, secondsSince(start));
    }
    // Statements go before the connection: sqlite3_close refuses to close while any are left.
    for (auto* st : statements)
        sqlite3_finalize(st);
    sqlite3_close(db);
    keepMedian(state, gMedianMs, "report raw", times);
    // Where the time goes, statement by statement.
    for (std::size_t i = 0; i < queries.size(); ++i)
        gEachQueryMs[std::string(queries[i].name)] = median(each[i]);
}

void BM_LoadOwedAndWaiting(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    const auto actor = owner(*c);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto owed = vp::backoffice::loadOwedAndWaiting(*c, actor);
        addTime(state, times, secondsSince(start));
        // The sizes are taken after the time is recorded, so they cost the measurement nothing.
        gOwed = owed.owedOrders.size();
        gWaiting = owed.waitingOrders.size();
    }
    keepMedian(state, gMedianMs, "owed", times);
    state.counters["owed"] = static_cast<double>(gOwed);
    state.counters["waiting"] = static_cast<double>(gWaiting);
}

// The two selects of the owed summary as bare SQLite, every column of every row read.
void BM_RawOwedAndWaiting(benchmark::State& state)
{
    sqlite3* db = openRaw();
    // Column lists and tails are taken from the program's own tables and constants, so that both
    // sides read the same rows and columns.
    const std::string head = "SELECT " + vp::db::Order::table().selectList("orders") + ", " +
                             vp::db::Customer::table().selectList("customers") +
                             " FROM orders JOIN customers ON customers.id = orders.customer_id ";
    SqlStatement owed(db, head + vp::backoffice::kOwedOrdersTail);
    SqlStatement waiting(db, head + vp::backoffice::kWaitingOrdersTail);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        std::size_t cells = 0;
        const auto readAll = [&cells](sqlite3_stmt* st) {
            // Asking for text makes SQLite fetch every value, and turn the numbers into text as
            // well; DoNotOptimize keeps the compiler from dropping reads whose result is not used.
            for (int col = 0; col < sqlite3_column_count(st); ++col)
                benchmark::DoNotOptimize(sqlite3_column_text(st, col));
            ++cells;
        };
        owed.text(1, "cancelled").eachRow(readAll);
        // The limit is worked out afresh on each run, in seconds because ready_at is stored in
        // seconds.
        waiting.text(1, "ready").integer(2, vp::systemClock().nowMs() / 1000 - vp::backoffice::kWaitingAfterSeconds).eachRow(readAll);
        benchmark::DoNotOptimize(cells);
        addTime(state, times, secondsSince(start));
    }
    sqlite3_close(db);
    keepMedian(state, gMedianMs, "owed raw", times);
}

// A new range of the live report, from the first watch to its value on this thread: the job on
// the database worker and the trip back included.
void BM_LiveReport(benchmark::State& state)
{
    const vp::FixedPaths paths(gScratchRoot + "/shop", gSqliteTempFolder);
    vp::state::Container container;
    usePaths(container, paths);
    {
        auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
        const auto actor = owner(*c);
        container.read(vp::shell::currentUserProvider)->setSignedInUser(*actor);
    }
    const auto range = yearRange();
    std::vector<double> times;
    std::int64_t shift = 0;
    for (auto _ : state) {
        // Each run a key of its own, as a new range picked on the screen.
        const ReportRange key{range.start, vp::sql::DateTime::fromMs(range.end.ms + 1000 * shift++)};
        const auto start = SteadyClock::now();
        const auto answer = awaitFirstAnswer(container, start, vp::backoffice::reportProvider(key),
                                             [](const vp::backoffice::ReportData& r) {
                                                 benchmark::DoNotOptimize(r.series.size());
                                             });
        if (!answer.error.empty()) {
            state.SkipWithError(answer.error.c_str());
            // After SkipWithError the loop has to be left by hand; the library does not end it.
            break;
        }
        addTime(state, times, answer.seconds);
    }
    container.dispose();
    keepMedian(state, gMedianMs, "live", times);
}

// Manual time means that the library counts the seconds given by addTime, not the whole loop, and
// MinTime is the least total of them. It may call a function several times to settle the number of
// runs, so the globals hold what the last call left.
BENCHMARK(BM_LoadReport)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawReport)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadOwedAndWaiting)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawOwedAndWaiting)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LiveReport)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Each line is printed only if its median is there, so a run with some benchmarks filtered out
// still gets a summary of the rest.
void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders of " << kCustomerCount << " customers with " << gLines
        << " lines and " << gPayments << " payments in " << fixed(gGenerationSeconds, 1) << " s; the year holds "
        << gReport.orders << " orders in " << gReport.series.size() << " points; " << gOwed << " owed, " << gWaiting
        << " waiting\n";
    if (const auto r = gMedianMs.find("report"); r != gMedianMs.end())
        out << "  loadReport of 365 days: " << fixed(r->second, 3) << " ms" << goalBelow(r->second, kReportGoalMs, "ms")
            << "\n";
    printAgainstRaw(out, gMedianMs, "loadReport against the same nine statements", "report", "report raw");
    if (!gEachQueryMs.empty()) {
        out << "  bare SQLite by statement:";
        for (const auto& [name, ms] : gEachQueryMs)
            out << " " << name << " " << fixed(ms, 1) << " ms;";
        out << "\n";
    }
    if (const auto o = gMedianMs.find("owed"); o != gMedianMs.end())
        out << "  loadOwedAndWaiting: " << fixed(o->second, 3) << " ms" << goalBelow(o->second, kOwedGoalMs, "ms")
            << "\n";
    printAgainstRaw(out, gMedianMs, "loadOwedAndWaiting against the same two selects", "owed", "owed raw");
    // Held to the same goal as loadReport, although it also includes the wait for the worker and
    // the way back.
    if (const auto l = gMedianMs.find("live"); l != gMedianMs.end())
        out << "  live report of 365 days, new key to value through the worker: " << fixed(l->second, 3) << " ms"
            << goalBelow(l->second, kReportGoalMs, "ms") << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Made before any benchmark, because Qt needs its application object before events can be
    // handled on this thread.
    QCoreApplication app(argc, argv);
    // The two folder strings are set nowhere else here, so prepareDatabase and the benchmarks rely
    // on this call to fill them first.
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
