/*
 * Reads the system's wall clock, which can jump when the computer's time is changed.
 */
#include "platform/clock.h"

#include <chrono>

namespace vp {

std::int64_t SystemClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const Clock& systemClock()
{
    static const SystemClock clock;
    return clock;
}

} // namespace vp
