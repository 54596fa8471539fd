// The two jobs that follow the whole activity log: the prune at every sign-in and the last
// reminders, re-read on every log write while the Reminders screen is open. Each is timed over
// a log of 100k and 1M entries spread over two years, right after one new entry was written,
// once reading the whole log and once reading only what came since its previous run.

#include "bench_shop.h"
#include "bench_support.h"

#include "orders/collection_reminders.h"
#include "shell/activity_log.h"
#include "shell/activity_prune.h"

#include <QCoreApplication>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace vp::bench;

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::map<std::string, double> gMedianMs;

// One shop database per log size, made on first use and kept for the run.
vp::sql::Connection& shopWithLog(int rows)
{
    static std::map<int, std::unique_ptr<vp::sql::Connection>> shops;
    auto& c = shops[rows];
    if (c)
        return *c;
    const std::string file = newShopDatabase(gScratchRoot, "log" + std::to_string(rows), gSqliteTempFolder);
    c = vp::sql::Connection::open(file, vp::systemClock());
    const std::int64_t nowS = vp::systemClock().nowMs() / 1000;
    // One in ten a sign-in or sign-out, one in ten a reminder for one of 5000 orders; dated
    // evenly over the 731 days the prune keeps.
    c->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO activity_log (id, created_at, updated_at, action, order_id, details) "
               "SELECT 'e' || i, ?2 - (i * 63158400) / ?1, ?2 - (i * 63158400) / ?1, "
               "CASE i % 10 WHEN 0 THEN 'sign_in' WHEN 5 THEN 'reminder' ELSE 'refund' END, "
               "'order-' || (i % 5000), 'entry ' || i FROM n",
               {std::int64_t(rows), nowS});
    return *c;
}

void writeOne(vp::sql::Connection& c, std::string_view action)
{
    vp::shell::logActivity(c, action, "new entry", std::string("order-1"));
}

template <class Job>
void timeAfterEachWrite(benchmark::State& state, const std::string& key, std::string_view action, Job job)
{
    auto& c = shopWithLog(static_cast<int>(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        writeOne(c, action);
        const auto start = SteadyClock::now();
        job(c);
        addTime(state, times, secondsSince(start));
    }
    keepMedian(state, gMedianMs, key + "/" + std::to_string(state.range(0)), times);
}

void BM_PruneWholeLog(benchmark::State& state)
{
    timeAfterEachWrite(state, "pruneWholeLog", vp::shell::action::kSignIn,
                       [](vp::sql::Connection& c) { benchmark::DoNotOptimize(vp::shell::pruneActivityLog(c)); });
}

void BM_PruneSinceLastRun(benchmark::State& state)
{
    vp::shell::ActivityPruneMemory memory;
    vp::shell::pruneActivityLogSince(shopWithLog(static_cast<int>(state.range(0))), memory); // the first sign-in
    timeAfterEachWrite(state, "pruneSinceLastRun", vp::shell::action::kSignIn, [&](vp::sql::Connection& c) {
        benchmark::DoNotOptimize(vp::shell::pruneActivityLogSince(c, memory));
    });
}

void BM_LastRemindersWholeLog(benchmark::State& state)
{
    timeAfterEachWrite(state, "lastRemindersWholeLog", vp::shell::action::kReminder, [](vp::sql::Connection& c) {
        benchmark::DoNotOptimize(vp::orders::selectLastReminders(c).size());
    });
}

void BM_LastRemindersSinceLastRun(benchmark::State& state)
{
    vp::orders::LastRemindersSince since;
    since.refresh(shopWithLog(static_cast<int>(state.range(0)))); // the screen's first read
    timeAfterEachWrite(state, "lastRemindersSinceLastRun", vp::shell::action::kReminder,
                       [&](vp::sql::Connection& c) { benchmark::DoNotOptimize(since.refresh(c).size()); });
}

BENCHMARK(BM_PruneWholeLog)->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PruneSinceLastRun)->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LastRemindersWholeLog)->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LastRemindersSinceLastRun)->Arg(100'000)->Arg(1'000'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void printSummary(std::ostream& out)
{
    out << "\nactivity log, median ms after one new entry:\n";
    for (const auto& [key, ms] : gMedianMs)
        out << "  " << key << ": " << ms << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, nullptr, printSummary);
}
