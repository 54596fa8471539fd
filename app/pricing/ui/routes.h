#pragma once

// The slots of the pricing's screens that other features fill. Plain data: the Trash page
// itself is registered by registerTrashScreen.

#include <functional>

class QWidget;

namespace vp::shell::ui {
struct ScreenContext;
}

namespace vp::pricing::ui {

// Slot: a section the Trash shows after its own three (removed order lines, cancelled orders),
// made anew for each Trash page; the parent is the page's column. The sections follow in the
// order they were added.
struct TrashSections {
    using Contribution = std::function<QWidget*(const shell::ui::ScreenContext&, QWidget* parent)>;
};

} // namespace vp::pricing::ui
