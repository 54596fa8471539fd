#include "platform/platform_services.h"

#include <stdexcept>

namespace vp {

PlatformServices& platformServices()
{
    static PlatformServices services;
    return services;
}

const state::Provider<std::shared_ptr<const Paths>> pathsProvider([](auto&) {
    auto paths = platformServices().paths;
    if (!paths)
        throw std::runtime_error("The program's folders are not available");
    return paths;
});

const state::Provider<std::shared_ptr<const Clock>> clockProvider([](auto&) {
    if (auto clock = platformServices().clock)
        return clock;
    // The system clock lives for the whole process; the empty deleter keeps it that way.
    return std::shared_ptr<const Clock>(&systemClock(), [](const Clock*) {});
});

} // namespace vp
