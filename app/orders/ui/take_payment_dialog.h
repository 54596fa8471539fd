#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vp::orders::ui {

// What the cashier entered in the take-payment dialog.
struct PaymentEntry {
    std::int64_t amount = 0;
    std::string method; // "cash", "pos" or "transfer"
    friend bool operator==(const PaymentEntry&, const PaymentEntry&) = default;
};

// The take-payment dialog, opened at once (open(), window-modal over `parent`) and deleted when
// it closes. The amount field shows the currency symbol in front and starts with `fill` when it
// is at least 1; the method starts as "cash". "Save payment" (or Enter in the field) refuses an
// amount below 1 ("Enter the amount") or above `largest` ("More than the balance (…)") and keeps
// the dialog open; otherwise `done` gets the amount and method. "Cancel", Escape or closing
// give none. `done` is called once.
QDialog* showTakePaymentDialog(QWidget* parent, std::int64_t largest, std::int64_t fill,
                               std::function<void(std::optional<PaymentEntry>)> done,
                               const std::string& title = "Take payment");

} // namespace vp::orders::ui
