#pragma once

// Time for the sync server, injectable so that pairing expiry and last-seen times can be tested
// without waiting.

#include <chrono>
#include <cstdint>

namespace vp::syncserver {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch.
    virtual std::int64_t nowMs() const = 0;
};

class SystemClock final : public Clock {
public:
    std::int64_t nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

} // namespace vp::syncserver
