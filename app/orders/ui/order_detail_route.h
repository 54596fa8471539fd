#pragma once

// The page of one order, as every list, report and scan opens it.

#include "orders/order_details.h"
#include "platform/state/container.h"

#include <string>

class QWidget;

namespace vp::orders::ui {

// A new page for the order (the caller, usually the navigator, owns it).
QWidget* orderDetailRoute(state::Container& container, const OrderWithCustomer& row);
// The same for an order known only by its id (the activity log's entries).
QWidget* orderDetailPage(state::Container& container, const std::string& orderId);

// Pushes orderDetailRoute of the row onto the program's page stack; does nothing when there is
// no page stack (before the first screen, after the last).
void openOrderDetail(state::Container& container, const OrderWithCustomer& row);

// Puts the page of a just saved order, with the card that hands out its documents, in place of
// the page on top (the New order page that saved it), so going back does not return to it.
// Does nothing when there is no page stack.
void openSavedOrder(state::Container& container, const std::string& orderId);

} // namespace vp::orders::ui
