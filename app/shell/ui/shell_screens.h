#pragma once

#include "shell/ui/screen_registry.h"

namespace vp::shell::ui {

// The shell's tabs, More entries and pages. The tabs whose screens come with other parts of the
// program (Counter, Orders, Customers, Reports) show their title until then. Throws
// std::logic_error when the registry already holds them.
void registerShellScreens(ScreenRegistry& registry);

} // namespace vp::shell::ui
