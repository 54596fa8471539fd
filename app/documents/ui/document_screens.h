#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::documents::ui {

// The documents' part of the program: what the order screens show of the customer documents.
void registerDocumentScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::documents::ui
