#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vp::counter::ui {

// "How many " + item + "?": one empty number field with the cursor and a filled "Add" button.
// "Add" or Enter closes it with the number typed (parseQuantity: a whole number from 1 up);
// anything else typed, Escape or a click outside give none. Opened at once (open(),
// window-modal over `parent`), deleted when it closes; `done` is called once.
QDialog* showQuantityDialog(QWidget* parent, const std::string& itemName,
                            std::function<void(std::optional<std::int64_t>)> done);

} // namespace vp::counter::ui
