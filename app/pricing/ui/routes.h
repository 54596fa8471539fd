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

// Slot: the Packages tab of the "Prices & services" page. `makeBody` makes the tab's body for
// `parent` (the page's scrolling column) each time the page builds it; `add` is what the
// page's "Add package" button does. The page shows the button on that tab only while the
// shop sells packages, and only the first contribution counts.
struct PricesPackagesTab {
    struct Contribution {
        std::function<QWidget*(const shell::ui::ScreenContext&, QWidget* parent)> makeBody;
        std::function<void(const shell::ui::ScreenContext&, QWidget* page)> add;

        explicit operator bool() const { return makeBody && add; }
    };
};

} // namespace vp::pricing::ui
