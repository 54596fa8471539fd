#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::orders::ui {

// The orders' part of the program: the tag scanner around the home shell.
void registerOrderScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::orders::ui
