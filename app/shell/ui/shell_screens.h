#pragma once

#include "shell/ui/screen_registry.h"

namespace vp::shell::ui {

// The shell's tab (More), More entries and pages. The other parts of the program put their tabs
// before More. Throws
// std::logic_error when the registry already holds them.
void registerShellScreens(ScreenRegistry& registry);

} // namespace vp::shell::ui
