#pragma once

#include "orders/line_edit_choices.h"

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace vp::orders::ui {

// The confirmation of removing a line, opened at once (open(), window-modal over `parent`), 420
// wide, deleted when it closes: the title and text given, "Cancel" and a filled "Remove" in the
// error colour. "Remove" gives `done` true; "Cancel", Escape or closing give none. `done` is
// called once.
QDialog* showRemoveItemDialog(QWidget* parent, const RemoveLineTexts& texts, std::function<void(std::optional<bool>)> done);

} // namespace vp::orders::ui
