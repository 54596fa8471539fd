#pragma once

// Counts one kind of request per client address in fixed windows of time, so that one address
// cannot create shops, try codes or guess bearers without end.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vp::syncserver {

class AddressCounter {
public:
    // At most `limit` counted requests per address in each window of `windowMs`.
    AddressCounter(std::size_t limit, std::int64_t windowMs);

    // Counts one request; false (and not counted) when the address already used its limit.
    bool take(const std::string& address, std::int64_t nowMs);
    // True when the address used its limit in the current window.
    bool exhausted(const std::string& address, std::int64_t nowMs);
    // Counts one request even past the limit.
    void add(const std::string& address, std::int64_t nowMs);

private:
    struct Window {
        std::int64_t start = 0;
        std::size_t count = 0;
    };
    Window& current(const std::string& address, std::int64_t nowMs);

    std::size_t limit_;
    std::int64_t windowMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

} // namespace vp::syncserver
