#pragma once

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/state/container.h"

#include <memory>

namespace vp {

// The platform services the host registers at start. Tests leave them empty and override the
// providers below instead.
struct PlatformServices {
    std::shared_ptr<const Paths> paths;
    std::shared_ptr<const Clock> clock;
};
PlatformServices& platformServices();

// The per-user folders; fails until the host has registered them.
extern const state::Provider<std::shared_ptr<const Paths>> pathsProvider;
// The clock of all logic; the system's unless a test puts its own.
extern const state::Provider<std::shared_ptr<const Clock>> clockProvider;

} // namespace vp
