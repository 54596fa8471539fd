#pragma once

// The page of one order, as every list, report and scan opens it.

#include "orders/order_details.h"
#include "platform/state/container.h"

class QWidget;

namespace vp::orders::ui {

// A new page for the order (the caller, usually the navigator, owns it).
QWidget* orderDetailRoute(state::Container& container, const OrderWithCustomer& row);

// Pushes orderDetailRoute of the row onto the program's page stack; does nothing when there is
// no page stack (before the first screen, after the last).
void openOrderDetail(state::Container& container, const OrderWithCustomer& row);

} // namespace vp::orders::ui
