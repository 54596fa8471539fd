#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::documents::ui {

// The documents' part of the program: the receipt and invoice buttons on an order's page (its
// OrderDocumentActions slot), and the "My signature" page with its More entry.
void registerDocumentScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::documents::ui
