#pragma once
// The question asked when the cashier leaves the New order page with lines that would be lost.
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vp::counter::ui {

enum class LeaveChoice { discard, keepAsDraft, save };

// Opens the dialog over `parent` and returns at once. `done` gets the button pressed, or none
// when the dialog was closed without one. "Keep as draft" is offered for a new order only; the
// main button reads "Add to order" when items are being added, else "Save order".
QDialog* showLeaveDialog(QWidget* parent, const std::string& title, const std::string& text, bool addingItems,
                         std::function<void(std::optional<LeaveChoice>)> done);

} // namespace vp::counter::ui
