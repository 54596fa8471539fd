// The largest price-list file the import takes: 100 service columns and 20,000 item rows, as
// many prices as fit in the 1 MB cap (the first 22 columns of every row, one digit each). Both
// the reading (live list read, file parsed and planned) and the apply run as jobs on the one
// database worker, and every order save waits behind them; this measures how long each holds it,
// for a shop taking the file in three steps: the list added to a new shop (100 services, 20,000
// items, 440,000 prices), every price changed, and every price taken off by a file of names only.

#include "bench_shop.h"
#include "bench_support.h"
#include "database/tables/users.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "pricing/price_list_import.h"
#include "pricing/price_list_queries.h"
#include "shell/country_currency.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

constexpr std::size_t kServiceColumns = vp::pricing::kMaxPriceListServiceColumns;
constexpr std::size_t kItemRows = vp::pricing::kMaxPriceListItemRows;
constexpr std::size_t kPricedColumns = 22;

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::map<std::string, std::vector<double>> gMs;
std::map<std::string, double> gCounts;

// Item names "I00001"…; prices in the first kPricedColumns columns, each the one digit `digit`,
// none when digit is 0 (a row of the name alone: every price of the item is taken off).
std::string largestFile(char digit)
{
    std::string out = "\xEF\xBB\xBFItem";
    for (std::size_t s = 1; s <= kServiceColumns; ++s) {
        char header[16];
        std::snprintf(header, sizeof header, ",S%03zu", s);
        out += header;
    }
    out += "\n";
    for (std::size_t i = 1; i <= kItemRows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "I%05zu", i);
        out += name;
        if (digit != '0')
            for (std::size_t s = 0; s < kPricedColumns; ++s) {
                out += ',';
                out += digit;
            }
        out += '\n';
    }
    if (out.size() > static_cast<std::size_t>(vp::pricing::kMaxPriceListFileBytes))
        throw std::runtime_error("the file is over the import's limit: " + std::to_string(out.size()) + " bytes");
    return out;
}

vp::shell::SpeedOptions expressAtHalf()
{
    return {vp::shell::SpeedOption{"express", "Express", 50, std::nullopt, std::nullopt, false}};
}

// One step: the reading job and the apply job, each timed as the worker would run it.
void importStep(vp::sql::Connection& c, const vp::db::User& manager, const std::string& step, const std::string& file,
                std::int64_t expectedChanges, std::int64_t expectedRemovals)
{
    auto start = SteadyClock::now();
    const auto reading =
        vp::pricing::readPriceListFile(file, vp::pricing::readGarmentTypes(c, vp::pricing::GarmentTypeFilter{false, false}),
                                       vp::pricing::readServices(c),
                                       vp::pricing::priceMapOf(vp::pricing::readActivePrices(c)));
    gMs[step + " read"].push_back(secondsSince(start) * 1e3);
    if (!reading.plan)
        throw std::runtime_error(step + ": " + reading.refusal);
    const auto& plan = *reading.plan;
    if (plan.rows.size() != kItemRows || plan.serviceColumns.size() != kServiceColumns ||
        plan.changedPrices != expectedChanges || plan.removedPrices != expectedRemovals)
        throw std::runtime_error(step + ": the plan is not the one expected (" + std::to_string(plan.changedPrices) +
                                 " set, " + std::to_string(plan.removedPrices) + " removed)");
    (void)c.takeNotices();

    start = SteadyClock::now();
    const auto refusal = vp::pricing::applyPriceListImport(c, plan, expressAtHalf(), manager, false);
    gMs[step + " apply"].push_back(secondsSince(start) * 1e3);
    if (refusal)
        throw std::runtime_error(step + ": " + *refusal);
    (void)c.takeNotices();
}

void BM_LargestFile(benchmark::State& state)
{
    const std::string added = largestFile('7');
    const std::string changed = largestFile('8');
    const std::string emptied = largestFile('0');
    gCounts["file bytes"] = static_cast<double>(changed.size());
    const auto prices = static_cast<std::int64_t>(kItemRows * kPricedColumns);
    int round = 0;
    try {
        for (auto _ : state) {
            const std::string file =
                newShopDatabase(gScratchRoot, "shop-" + std::to_string(round++), gSqliteTempFolder);
            auto c = vp::sql::Connection::open(file, vp::systemClock());
            const auto manager = c->insertReturning(vp::db::UsersCompanion::insert("Bisi", "manager", "h", "s"));
            const auto start = SteadyClock::now();
            importStep(*c, manager, "add", added, prices, 0);
            importStep(*c, manager, "change", changed, prices, 0);
            importStep(*c, manager, "empty", emptied, 0, prices);
            state.SetIterationTime(secondsSince(start));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    for (const auto& [key, ms] : gMs)
        state.counters[key + " ms"] = median(ms);
}

BENCHMARK(BM_LargestFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians of " << (gMs.empty() ? 0 : gMs.begin()->second.size()) << " shops)\n";
    out << "  file of " << kServiceColumns << " service columns x " << kItemRows << " item rows, "
        << kPricedColumns << " prices a row: " << fixed(gCounts["file bytes"] / 1024.0, 0) << " KiB (limit "
        << vp::pricing::kMaxPriceListFileBytes / 1024 << " KiB)\n";
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"add", "added to a new shop (100 services, 20,000 items, 440,000 prices)"},
        {"change", "every price changed"},
        {"empty", "every price taken off"},
    };
    for (const auto& [step, what] : steps) {
        const auto read = gMs.find(step + " read");
        const auto apply = gMs.find(step + " apply");
        if (read == gMs.end() || apply == gMs.end())
            continue;
        out << "  " << what << ": the worker is held " << fixed(median(read->second), 0)
            << " ms reading and planning, then " << fixed(median(apply->second), 0) << " ms by the apply (longest "
            << fixed(percentile(apply->second, 100), 0) << " ms)\n";
    }
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    vp::shell::setCurrentCountry(vp::shell::findCountry(std::string("NG")));
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, nullptr, printSummary);
}
