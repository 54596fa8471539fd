#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::pricing::ui {

// The "Prices & services" page and its More entry, the first of the menu, for managers and
// owners.
void registerPricingScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::pricing::ui
