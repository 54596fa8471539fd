#pragma once

#include "database/tables/payments.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace vp::orders::ui {

// The confirmation of a cancellation, opened at once (open(), window-modal over `parent`), 420
// wide, deleted when it closes: "Why?" with one radio choice per reason ("Entered by mistake"
// chosen at the start, which has the focus), a "Reason" field only while "Other" is chosen, the
// money that is given back and what happens to the order. The filled "Cancel order" button, in
// the error colour, is disabled while "Other" has a blank text; it gives `done` the reason to
// store (trimmed). "Keep order", Escape or closing give none. `done` is called once.
QDialog* showCancelOrderDialog(QWidget* parent, const std::string& orderNumber,
                               const std::vector<db::Payment>& refundable,
                               std::function<void(std::optional<std::string>)> done);

} // namespace vp::orders::ui
