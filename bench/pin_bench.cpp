// What signing in costs: one PIN check at the production hash strength. The lock screen runs it
// off the UI thread from the fourth digit on, so it must stay well under the 300 ms a cashier
// would notice after the last digit.

#include "shell/staff.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PinCheck(benchmark::State& state)
{
    const auto credentials = vp::shell::makePinCredentials("482913", vp::shell::kPinHashIterations);
    vp::db::User user;
    user.pinHash = credentials.hash;
    user.pinSalt = credentials.salt;
    bool matched = false;
    for (auto _ : state) {
        matched = vp::shell::pinMatches(user, "482913");
        benchmark::DoNotOptimize(matched);
    }
    if (!matched)
        state.SkipWithError("the right PIN did not match");
}
BENCHMARK(BM_PinCheck)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
