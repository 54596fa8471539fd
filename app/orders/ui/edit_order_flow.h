#pragma once
// "Edit details" of an order: the details dialog, then one transaction, then what came of it.
#include "orders/order_details.h"
#include "shell/ui/screen_registry.h"

class QWidget;

namespace vp::orders::ui {

inline constexpr const char* kOrderUpdated = "Order updated";

// The details dialog over `screen` for the order as loaded, with the discount field when the
// signed-in user is a manager or owner; on "Save", editOrder on the database worker as that
// user, then "Order updated" or the refusal in a snack bar while `screen` is still shown. The
// write goes ahead when the screen has gone meanwhile; a database error reaches the error hook
// and shows nothing.
void confirmEditOrder(QWidget* screen, const shell::ui::ScreenContext& context, const OrderDetails& details);

} // namespace vp::orders::ui
