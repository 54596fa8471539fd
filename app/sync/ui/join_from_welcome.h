#pragma once

// Joining a shop's sync from the first-run set-up page, in place of setting up a new shop.

#include "platform/state/container.h"
#include "shell/ui/screen_registry.h"

#include <QFuture>

#include <functional>
#include <string>

namespace vp::shell::ui {
class SetupScreen;
}

namespace vp::sync::ui {

inline constexpr const char* kJoinShopSyncButton = "Join my shop's sync";
inline constexpr const char* kShopHasStaffMessage =
    "This shop already has staff. The owner can join another shop from More → Sync.";

// Joins with a code, keeping none of this device's records; fails with SyncError as the join
// does. The program's is the controller's joinShop.
using JoinShopAction = std::function<QFuture<void>(const std::string& code)>;

// The set-up page's "Join my shop's sync": asks for the code; a text that is blank after
// trimming, a cancel, or a page that went meanwhile start nothing. Only while the shop has no
// staff (set-up is never a way into a shop that has them). The page is busy and shows the
// joining view while the join runs; a SyncError then shows its message on the page, any other
// failure goes to the error hook, and the page leaves its joining state while it is still there.
// The program's successful join brings the staff, and the gate leaves set-up for the lock screen.
void joinShopFromWelcome(state::Container& container, shell::ui::SetupScreen* page, JoinShopAction join);

// The set-up page's button (after the other ways in) and its joining view, which shows the
// controller's trouble while sync tries again.
void registerJoinFromWelcome(shell::ui::ScreenRegistry& registry);

} // namespace vp::sync::ui
