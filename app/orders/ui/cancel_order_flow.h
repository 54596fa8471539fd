#pragma once
// "Cancel order" of an order's page: the confirmation with the money to give back, then the
// cancellation in one transaction, its outcome told in a snack bar.
#include "orders/order_details.h"
#include "platform/state/container.h"

class QWidget;

namespace vp::orders::ui {

// Only a signed-in manager or owner gets the dialog, over the payments that can still be
// refunded as stored now. The cancellation reads them again and checks the role and the
// order's state against what is stored; a refusal shows its text, success "Order #0012
// cancelled". Messages are shown only while `screen` exists; a failure to store says so and
// goes on to the problem log.
void confirmCancelOrder(QWidget* screen, state::Container& container, const OrderDetails& details);

} // namespace vp::orders::ui
