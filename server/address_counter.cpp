#include "address_counter.h"

namespace vp::syncserver {

namespace {

// Past this many addresses the ended windows are dropped, so a flood from many addresses
// cannot grow the table without end.
constexpr std::size_t kPruneAbove = 10000;

} // namespace

AddressCounter::AddressCounter(std::size_t limit, std::int64_t windowMs)
    : limit_(limit), windowMs_(windowMs > 0 ? windowMs : 1)
{
}

AddressCounter::Window& AddressCounter::current(const std::string& address, std::int64_t nowMs)
{
    if (windows_.size() > kPruneAbove) {
        for (auto it = windows_.begin(); it != windows_.end();) {
            if (nowMs - it->second.start >= windowMs_ || nowMs < it->second.start)
                it = windows_.erase(it);
            else
                ++it;
        }
    }
    auto& window = windows_[address];
    // A clock set back starts a new window too.
    if (window.count == 0 || nowMs - window.start >= windowMs_ || nowMs < window.start) {
        window.start = nowMs;
        window.count = 0;
    }
    return window;
}

bool AddressCounter::take(const std::string& address, std::int64_t nowMs)
{
    std::lock_guard lock(mutex_);
    auto& window = current(address, nowMs);
    if (window.count >= limit_)
        return false;
    ++window.count;
    return true;
}

bool AddressCounter::exhausted(const std::string& address, std::int64_t nowMs)
{
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(address);
    if (it == windows_.end())
        return false;
    return current(address, nowMs).count >= limit_;
}

void AddressCounter::add(const std::string& address, std::int64_t nowMs)
{
    std::lock_guard lock(mutex_);
    ++current(address, nowMs).count;
}

} // namespace vp::syncserver
