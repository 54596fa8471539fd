// What the New order screen works out on every build of a large order: 50 lines repriced from
// the price list, the pieces drawn on the customer's 5 packages, the billed lines, the discount
// and totals, the text under each line and the ready-by time. All of it runs on the UI thread
// from memory, so a build must stay well under a frame.

#include "counter/counter_lines.h"
#include "counter/new_order_state.h"
#include "counter/package_allocation.h"
#include "counter/ready_by.h"
#include "platform/clock.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::bench;

constexpr int kLines = 50;
constexpr int kPackages = 5;
constexpr int kGarmentTypes = 40;

// Filled by addTime once per iteration and not cleared between runs of the benchmark function, so
// the summary covers the samples of all its runs.
std::vector<double> gSamplesMs;

std::string garmentId(int n)
{
    return "garment-" + std::to_string(n);
}

// Member order matters: inputs is constructed from clock, so clock has to be declared first. Dates
// below are taken from this clock, not the system's.
struct Order {
    ManualClock clock{1'765'700'000'000};
    counter::CounterInputs inputs{clock};
    counter::NewOrderScreenState state;
};

Order makeOrder()
{
    Order o;
    for (const char* id : {"wash", "dry", "press"}) {
        db::Service s{};
        s.id = id;
        s.name = id;
        s.turnaroundHours = 48;
        s.expressHours = 24;
        o.inputs.services.push_back(s);
    }
    for (int g = 0; g < kGarmentTypes; ++g) {
        for (const auto& s : o.inputs.services) {
            db::Price p{};
            p.garmentTypeId = garmentId(g);
            p.serviceId = s.id;
            p.normal = 500 + 50 * g;
            // Every garment and service pair gets a price, 40 x 3 = 120 entries, so each line made
            // below finds its own. Garment 0 costs 500 and garment 39 costs 2450.
            o.inputs.prices[{p.garmentTypeId, p.serviceId}] = p;
        }
        o.inputs.garmentTypeNames[garmentId(g)] = "Item " + std::to_string(g);
    }
    // The ids "express" and "same" are the values the lines below put in their speed, so they must
    // stay in step.
    o.inputs.speeds = {
        {"express", "Express", 50, std::nullopt, 8, false}, {"same", "Same day", 100, std::nullopt, 6, false}};
    o.inputs.settings = {{"open_hour", "8"}, {"close_hour", "19"}};
    for (int p = 0; p < kPackages; ++p) {
        customers::CustomerPackageView v;
        v.id = "package-" + std::to_string(p);
        v.name = "Package " + std::to_string(p);
        // Package 0 started five days before the clock's now and package 4 one day before; all end
        // 30 days after it, so all five are within their dates. The LL suffix is needed because 30
        // days in milliseconds does not fit a 32-bit int.
        v.startsAt = sql::DateTime::fromMs(o.clock.nowMs() - (kPackages - p) * 86'400'000LL);
        v.endsAt = sql::DateTime::fromMs(o.clock.nowMs() + 30 * 86'400'000LL);
        for (int a = 0; a < 4; ++a) {
            customers::PackageAllowance allowance;
            // Neighbouring allowances share a garment: package 0 covers 0-1, 1-2, 2-3 and 3-4, and
            // package 1 starts at 4-5. Allocation therefore has to choose between allowances, even
            // across packages. Garments from 21 up are named by no allowance and fall to the "any"
            // one.
            allowance.items = {garmentId(p * 4 + a), garmentId(p * 4 + a + 1)};
            allowance.count = 3;
            v.allowances.push_back(allowance);
            // left runs parallel to allowances, so each allowance pushed needs its own entry here,
            // in the same order.
            v.left.push_back(3);
        }
        customers::PackageAllowance any;
        any.any = true;
        any.count = 5;
        any.except = {garmentId(0)};
        v.allowances.push_back(any);
        v.left.push_back(5);
        v.pickups = v.pickupsLeft = p == 4 ? 1 : 0;
        if (p == 1)
            v.services = {"wash", "dry"};
        o.inputs.customerPackages.push_back(v);
    }
    o.state.customer = db::Customer{};
    o.state.customer->id = "customer-1";
    for (int l = 0; l < kLines; ++l) {
        orders::DraftLine line;
        line.garmentTypeId = garmentId(l % kGarmentTypes);
        line.serviceId = o.inputs.services[l % 3].id;
        line.itemName = "Item";
        line.serviceName = *line.serviceId;
        line.qty = 1 + l % 4;
        if (l % 5 == 0)
            line.speed = l % 10 == 0 ? "express" : "same";
        // The one line with a weight; its quantity drops from the 4 given above to 1.
        if (l == 7) {
            line.weightKg = 3.5;
            line.qty = 1;
        }
        o.state.lines.push_back(line);
    }
    o.state.orderType = "both";
    o.state.pickupFee = 1500;
    o.state.deliveryFee = 2000;
    o.state.discountPreset = pricing::DiscountPreset{"Regular", 10, std::nullopt};
    return o;
}

// One build's worth of work; the results go where the optimiser cannot drop them.
void build(Order& o)
{
    // Repricing changes the lines in place, so it comes before the steps that read them. The same
    // order is reused by every iteration.
    counter::repriceLines(o.state, o.inputs.prices, o.inputs.speeds);
    const auto usable = counter::usablePackages(o.state, o.inputs);
    const auto allocations = counter::allocatePackagePieces(o.state.lines, usable, o.clock);
    // allocations is indexed by line, so it must hold one entry for each line, in line order.
    for (std::size_t i = 0; i < o.state.lines.size(); ++i)
        benchmark::DoNotOptimize(counter::packageCoverageText(usable, o.state.lines[i], allocations[i], o.clock));
    benchmark::DoNotOptimize(counter::billableLines(o.state, o.inputs));
    benchmark::DoNotOptimize(counter::orderTotals(o.state, o.inputs));
    benchmark::DoNotOptimize(counter::computeDueDate(o.state, o.inputs));
}

void BM_CounterTotals(benchmark::State& state)
{
    Order o = makeOrder();
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        build(o);
        // secondsSince is evaluated before addTime is entered, so storing the sample is not part
        // of the time.
        addTime(state, gSamplesMs, secondsSince(start));
    }
    state.counters["billed_lines"] = static_cast<double>(counter::billableLines(o.state, o.inputs).size());
    state.counters["total"] = static_cast<double>(counter::orderTotal(o.state, o.inputs));
}

BENCHMARK(BM_CounterTotals)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void printSummary(std::ostream& out)
{
    // Empty when a filter on the command line left the benchmark out; there is no median to print
    // then.
    if (gSamplesMs.empty())
        return;
    const double middle = median(gSamplesMs);
    out << "\nSummary\n";
    out << "  totals of a " << kLines << "-line order over " << kPackages << " packages (reprice, allocation, "
        << "line texts, billed lines, discount, ready-by time): " << fixed(middle, 3) << " ms median, "
        << fixed(percentile(gSamplesMs, 99), 3) << " ms at the 99th percentile" << goalBelow(middle, 1, "ms") << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv, nullptr, printSummary);
}
