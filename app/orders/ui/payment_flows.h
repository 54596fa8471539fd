#pragma once
// The payment card's "Take payment" and the "Refund a payment" entry of an order: each opens its
// dialog, stores through one transaction and tells the cashier the outcome in a snack bar.
#include "orders/order_details.h"
#include "platform/state/container.h"

class QWidget;

namespace vp::orders::ui {

inline constexpr const char* kNoPaymentsToRefund = "No payments to refund on this order.";

// Only a signed-in manager or owner gets the dialog, over the order's refundable payments with
// the last one chosen; the refund itself checks the role again against the stored user. A
// refund refused meanwhile (refunded on another device, say) shows why instead of the
// confirmation. A failure to store says so and goes on to the problem log.
void confirmRefund(QWidget* screen, state::Container& container, const OrderDetails& details);

// The take-payment dialog for the balance as loaded; the payment is stored as the signed-in
// user's. The stored balance decides: more than it is refused with its message.
void takeBalancePayment(QWidget* screen, state::Container& container, const OrderDetails& details);

} // namespace vp::orders::ui
