#pragma once

#include "database/tables/payments.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace vp::orders::ui {

// The payment to give back and why, as confirmed in the refund dialog.
struct RefundEntry {
    std::string paymentId;
    std::string reason; // trimmed, never empty
    friend bool operator==(const RefundEntry&, const RefundEntry&) = default;
};

// The refund dialog, opened at once (open(), window-modal over `parent`), 420 wide, deleted when
// it closes. One radio choice per payment, in the order given ("₦500 Cash" over the time it was
// taken), the last one chosen at the start; a reason field, which has the cursor. The filled
// "Refund ₦500" button names the chosen payment's amount and is enabled only while the trimmed
// reason is not empty; it (or Enter in the reason) gives `done` the chosen payment's id and the
// trimmed reason. "Cancel", Escape or closing give none. `done` is called once.
QDialog* showRefundDialog(QWidget* parent, std::vector<db::Payment> payments,
                          std::function<void(std::optional<RefundEntry>)> done);

} // namespace vp::orders::ui
