#pragma once

#include "orders/line_edit_choices.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vp::orders::ui {

// What the change dialog was saved with.
struct EditedLine {
    std::optional<std::string> serviceId; // the chosen service (the line's own unless another was chosen)
    std::optional<std::string> speedId;   // none = normal
    std::string note;                     // as typed
    std::optional<std::int64_t> price;    // the price shown; none when none was shown

    friend bool operator==(const EditedLine&, const EditedLine&) = default;
};

// The change of a clothes line, opened at once (open(), window-modal over `parent`), 420 wide,
// deleted when it closes. Titled with the line's quantity and item; service chips when two or
// more services are offered, speed chips ("Normal", then each visible speed with a lightning
// mark) when the shop offers a speed, the note field (which has the focus) and the bold price of
// the choices, worked out again on every choice. A hidden speed the line has shows no chip
// chosen and is kept. "Save" gives `done` the choices; "Cancel", Escape or closing give none.
// `done` is called once.
QDialog* showEditItemDialog(QWidget* parent, LineEditOffer offer, std::function<void(std::optional<EditedLine>)> done);

} // namespace vp::orders::ui
