// The home dashboard on a shop with two years of history (100,000 orders of 50,000 customers,
// about 1.3 payments an order, refunds and cancellations among them): the day's figures on
// screen after an order save commits, through the database worker, the figures' provider and
// the tiles; and the figures' one query alone, against the same statement run with bare SQLite
// on the calling thread.
#include "backoffice/today_stats.h"
#include "backoffice/ui/home_dashboard_tiles.h"
#include "bench_shop.h"
#include "bench_support.h"
#include "database/database_providers.h"
#include "kit/clamped_text.h"
#include "kit/figure_tile.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "platform/sql/connection.h"
#include "shell/country_currency.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTimeZone>

#include <atomic>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;
constexpr double kOnScreenGoalMs = 50.0;

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;
std::map<std::string, double> gMedianMs;

// Out of every 20 orders one each is cancelled, ready, received and washing and 16 are collected:
// 5,000 cancelled and 80,000 collected in all.
const char* statusOf(int i)
{
    switch (i % 20) {
    case 0:
        return "cancelled";
    case 1:
        return "ready";
    case 2:
        return "received";
    case 3:
        return "washing";
    default:
        return "collected";
    }
}

// Cycles by threes, so calling it with i + 1 for a balance gives another method than the order's
// deposit had.
const char* methodOf(int i)
{
    switch (i % 3) {
    case 0:
        return "cash";
    case 1:
        return "pos";
    default:
        return "transfer";
    }
}

// Two years of orders up to now, the last of them today; a deposit on most, a balance paid on a
// third, a refund on the cancelled ones.
void generate(sqlite3* db, std::int64_t nowSeconds)
{
    constexpr std::int64_t kDay = 86'400;
    constexpr std::int64_t kSpan = 730 * kDay;
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    // Customers go in first because the orders refer to them by the ids numbered("customer", n),
    // which insertCustomers has to write in the same form.
    insertCustomers(db, kCustomerCount, nowSeconds);
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                           "due_at, subtotal, total, paid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SqlStatement payment(db, "INSERT INTO payments (id, created_at, updated_at, order_id, method, amount) "
                             "VALUES (?, ?, ?, ?, ?, ?)");
    // One counter serves deposits, balances and refunds alike, so payment ids stay unique across
    // the three.
    int payments = 0;
    const auto pay = [&](const std::string& orderId, std::int64_t at, const char* method, std::int64_t amount) {
        payment.text(1, numbered("payment", payments++))
            .integer(2, at)
            .integer(3, at)
            .text(4, orderId)
            .text(5, method)
            .integer(6, amount)
            .run();
    };
    for (int i = 0; i < kOrderCount; ++i) {
        // The division is a whole number, 63,072,000 / 100,000 = 630 seconds between orders, or
        // about 137 orders a day.
        const std::int64_t at = nowSeconds - kSpan + (kSpan / kOrderCount) * i;
        const std::string id = numbered("order", i);
        const char* status = statusOf(i);
        order.text(1, id)
            .integer(2, at)
            .integer(3, at)
            .text(4, std::to_string(i + 1))
            .text(5, numbered("customer", (i * 7) % kCustomerCount))
            .text(6, status)
            .integer(7, at)
            .integer(8, at + 2 * kDay)
            .integer(9, 12'000)
            .integer(10, 12'000)
            .integer(11, 6'000)
            .run();
        // Every order gets a deposit, three in ten a balance and one in twenty a refund: 100,000 +
        // 30,000 + 5,000 = 135,000 payments. An order whose number divides by 20 gets all three.
        pay(id, at, methodOf(i), 6'000);
        if (i % 10 < 3)
            pay(id, at + 3 * kDay, methodOf(i + 1), 6'000);
        // Made into a std::string so that the text is compared and not the pointers. The refund is
        // a negative amount, booked a day after the order.
        if (std::string(status) == "cancelled")
            pay(id, at + kDay, methodOf(i), -6'000);
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

void prepareDatabase()
{
    gDatabaseFile = filledShopDatabase(gScratchRoot, gSqliteTempFolder, generate, gGenerationSeconds);
}

// The day's limits depend on the present time and on the machine's time zone, so they are worked
// out when a benchmark starts and not kept from an earlier one.
vp::backoffice::TodayBounds boundsNow()
{
    return vp::backoffice::todayBounds(vp::systemClock().nowMs(), QTimeZone::systemTimeZone());
}

void BM_TodayQuery(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    // The connection is opened directly here, not through the provider, so the settings have to be
    // applied by hand.
    vp::sql::applyConnectionSettings(*c);
    const auto bounds = boundsNow();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto stats = vp::backoffice::loadTodayStats(*c, bounds);
        // The time is taken before DoNotOptimize and addTime, which leaves only the load in the
        // sample.
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(stats.ordersToday);
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "query", times);
}

void BM_RawTodayQuery(benchmark::State& state)
{
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(gDatabaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* st = nullptr;
    // SQL text and arguments both come from the backoffice code, so a change to the statement
    // there reaches this comparison without an edit here.
    check(db, sqlite3_prepare_v2(db, vp::backoffice::todayStatsSql(), -1, &st, nullptr));
    const auto args = vp::backoffice::todayStatsArgs(boundsNow());
    for (std::size_t i = 0; i < args.size(); ++i) {
        // SQLite counts parameters from 1, so args[0] goes to position 1. The values are bound
        // once, as a reset keeps them for the next run.
        const int at = static_cast<int>(i + 1);
        if (const auto* n = std::get_if<std::int64_t>(&args[i]))
            sqlite3_bind_int64(st, at, *n);
        else if (const auto* t = std::get_if<std::string>(&args[i]))
            sqlite3_bind_text(st, at, t->c_str(), -1, SQLITE_TRANSIENT);
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        benchmark::DoNotOptimize(readEveryRow(st));
        addTime(state, times, secondsSince(start));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    gMedianMs["raw query"] = median(times);
}

// One order saved a run (the order and its deposit in one transaction, as the counter saves),
// timed from the commit on the worker to the tiles painted with the new count.
void BM_FiguresOnScreenAfterSave(benchmark::State& state)
{
    const vp::FixedPaths paths(gScratchRoot + "/shop", gSqliteTempFolder);
    vp::state::Container container;
    usePaths(container, paths);
    // The tiles need a tap handler; nothing is tapped here, so it does nothing.
    vp::backoffice::ui::TodayTiles tiles([](vp::backoffice::ui::TodayTileTap) {});
    tiles.resize(900, 400);
    tiles.show();
    // -1 means that no figures have arrived yet; 0 would not do, as it is a real count for a day
    // without orders.
    std::int64_t shown = -1;
    // repaint draws at once, and shown is set only after it. A wait loop that sees the new count
    // therefore knows that the tiles are already painted.
    auto sub = container.listen<vp::state::AsyncValue<vp::backoffice::TodayStats>>(
        vp::backoffice::todayStatsProvider, [&](const vp::state::AsyncValue<vp::backoffice::TodayStats>& v) {
            if (!v.hasValue())
                return;
            tiles.setStats(v.value());
            tiles.repaint();
            shown = v.value().ordersToday;
        });
    std::string failure;
    // A second listener for errors: without it a failing query would leave the wait loops below
    // waiting for a count that never comes.
    auto failed = container.listen<vp::state::AsyncValue<vp::backoffice::TodayStats>>(
        vp::backoffice::todayStatsProvider, [&](const vp::state::AsyncValue<vp::backoffice::TodayStats>& v) {
            if (v.hasError())
                failure = v.errorText();
        });
    // Waits for the first figures before any save, so that loading them is not timed and shown
    // holds a real count to add to. WaitForMoreEvents sleeps between events and does not spin.
    while (shown < 0 && failure.empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    auto database = container.read(vp::db::databaseProvider);
    std::vector<double> times;
    // Google Benchmark runs this function several times on the same file: ids go on from there.
    static int saved = 0;
    for (auto _ : state) {
        // Written on the worker and read here, hence atomic. The job shares ownership, so the
        // value outlives this loop pass if the function returns early.
        auto committed = std::make_shared<std::atomic<std::int64_t>>(0);
        // Each save adds exactly one order received now, so the figures are up to date once the
        // count is one higher.
        const std::int64_t expected = shown + 1;
        const int n = saved++;
        auto saving = database->run([committed, n](vp::sql::Connection& c) {
            c.transaction([&] {
                const std::int64_t now = c.now().seconds();
                const std::string id = numbered("bench-order", n);
                // The "bench-order" ids and the numbers starting with B keep these rows apart from
                // the generated orders, whose numbers are plain 1 to 100,000.
                c.execute("INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                          "due_at, subtotal, total, paid) VALUES (?, ?, ?, ?, ?, 'received', ?, ?, 5000, 5000, 2000)",
                          {id, now, now, "B" + std::to_string(n), numbered("customer", n % kCustomerCount), now,
                           now + 86'400});
                // Each table is marked inside the transaction, beside the statement that wrote to
                // it.
                c.markChanged("orders");
                c.execute("INSERT INTO payments (id, created_at, updated_at, order_id, method, amount) "
                          "VALUES (?, ?, ?, ?, 'cash', 2000)",
                          {numbered("bench-payment", n), now, now, id});
                c.markChanged("payments");
            });
            // Read once transaction has returned, so writing the rows and committing are left out
            // of the time. The clock's raw tick count is stored because it fits an atomic integer.
            committed->store(SteadyClock::now().time_since_epoch().count());
        });
        try {
            awaitFuture(saving);
            // waitForFinished rethrows an exception that the job left in the future, which is how
            // a failed save reaches the catch below.
            saving.waitForFinished();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        // Not entered when the figures have already arrived during the wait for the save.
        while (shown < expected && failure.empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto end = SteadyClock::now().time_since_epoch().count();
        // Both readings are ticks of the same steady clock. Their difference becomes a duration
        // and then seconds; with nanosecond ticks, 12,000,000 gives 0.012.
        const double seconds =
            std::chrono::duration<double>(SteadyClock::duration(end - committed->load())).count();
        addTime(state, times, seconds);
    }
    // The painting listener ends before the container is disposed of, so nothing draws on the
    // tiles during the teardown.
    sub.reset();
    container.dispose();
    keepMedian(state, gMedianMs, "on screen", times);
    // Kept beside the median because one slow refresh among many quick ones would not show in it.
    gMedianMs["slowest on screen"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

BENCHMARK(BM_TodayQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RawTodayQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
// Registered last, so the two query benchmarks are measured before this one starts adding orders.
BENCHMARK(BM_FiguresOnScreenAfterSave)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders, " << kCustomerCount << " customers in "
        << fixed(gGenerationSeconds, 1) << " s\n";
    printAgainstRaw(out, gMedianMs, "the day's figures, one query", "query", "raw query");
    if (const auto it = gMedianMs.find("on screen"); it != gMedianMs.end())
        out << "  figures on screen after an order save commits: " << fixed(it->second, 3) << " ms"
            << goalBelow(it->second, kOnScreenGoalMs, "ms") << "; slowest "
            << fixed(gMedianMs["slowest on screen"], 3) << " ms\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform plugin while it is being
    // constructed.
    drawOffscreenUnlessChosen();
    QApplication app(argc, argv);
    vp::shell::setCurrentCountry(vp::shell::findCountry(std::string("NG")));
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
