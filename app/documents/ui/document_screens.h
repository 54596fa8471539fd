#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::documents::ui {

// The documents' part of the program: the customer messages the order screens send.
void registerDocumentScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::documents::ui
