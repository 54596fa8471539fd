#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::counter::ui {

// The Counter's screens: the Counter tab (before Reports), whose page starts a new order, and
// the NewOrder route.
void registerCounterScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::counter::ui
