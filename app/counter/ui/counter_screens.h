#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::counter::ui {

// The Counter's screens: the Counter tab's page, which starts a new order.
void registerCounterScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::counter::ui
