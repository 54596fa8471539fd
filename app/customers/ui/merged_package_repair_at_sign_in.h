#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::customers::ui {

// Every sign-in starts a pass of the merged-package repair on the database's worker, not
// awaited: the cashier works on meanwhile, and an error reaches the program's error hook.
void addMergedPackageRepairAtSignIn(shell::ui::ScreenRegistry& registry);

} // namespace vp::customers::ui
