#pragma once

#include <cstdint>
#include <functional>

namespace vp {

// The one source of "now" for logic. Logic never reads the system time itself, so tests can
// pin or move time.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t nowMs() const = 0;
};

class SystemClock final : public Clock {
public:
    std::int64_t nowMs() const override;
};

const Clock& systemClock();

// A clock that reads whatever a test sets.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t ms = 0) : ms_(ms) {}
    std::int64_t nowMs() const override { return ms_; }
    void set(std::int64_t ms) { ms_ = ms; }
    void advance(std::int64_t ms) { ms_ += ms; }

private:
    std::int64_t ms_;
};

} // namespace vp
