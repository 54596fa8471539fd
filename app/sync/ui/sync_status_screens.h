#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::sync::ui {

// The sync status line on the home dashboard and in the orders list's app bar, and the program's
// controller made at start, so sync runs from the first moment, behind the lock screen too.
void registerSyncStatusScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::sync::ui
