#pragma once

#include "platform/state/container.h"
#include "sync/ui/sync_screen.h"

namespace vp::sync::ui {

// The Sync page's work as the program does it: the container's shared controller for the
// status, runs, checks and shop changes, and the membership operations for the shop's other
// devices, each after the controller's running job has ended.
SyncScreenServices programSyncScreenServices(state::Container& container);

} // namespace vp::sync::ui
