#pragma once

#include "shell/ui/screen_registry.h"
#include "sync/sync_controller.h"

#include <string>

namespace vp::sync::ui {

// The second line of More's "Sync" entry for a phase.
std::string syncMoreLine(SyncPhase phase);

// The Sync page (owners) and its More entry, whose second line follows the sync phase.
void registerSyncScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::sync::ui
