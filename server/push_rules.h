#pragma once

// What a pushed row does to the version the server holds: the newer version time wins (a tie
// goes to the pusher), and a pusher that replaces a version it never saw from another device
// is told of it. The same on every storage.

#include <cstdint>
#include <string>

namespace vp::syncserver {

enum class Resolution {
    replace,             // the pushed version is stored
    replaceWithConflict, // stored, but another device's edit it did not know is gone
    keepStored,          // the stored version is newer and stays
};

// `pushedU` and `basedOn` (the pusher's `b`) against the stored version `storedU` written by
// `storedBy`.
inline Resolution resolvePush(std::int64_t pushedU, std::int64_t basedOn, std::int64_t storedU,
                              const std::string& storedBy, const std::string& pusher)
{
    if (pushedU < storedU)
        return Resolution::keepStored;
    if (storedBy != pusher && storedU != basedOn)
        return Resolution::replaceWithConflict;
    return Resolution::replace;
}

} // namespace vp::syncserver
