#pragma once

// What the order screens show of the customer documents. The documents build on the orders, so
// they hand these in when the program starts instead of being called from here.

#include "orders/order_details.h"
#include "platform/state/container.h"

#include <functional>
#include <string>

namespace vp::orders::ui {

struct OrderDocumentHooks {
    // The message that tells the customer their clothes are ready, in the shop's document
    // settings as they are now. Unset (tests, a program without documents): no text.
    std::function<std::string(state::Container&, const OrderWithCustomer&)> readyForPickupMessage;
};

// Set once at start, on the UI thread, before the first order screen opens.
void setOrderDocumentHooks(OrderDocumentHooks hooks);
const OrderDocumentHooks& orderDocumentHooks();

// The ready message through its hook; empty when none is set.
std::string readyForPickupText(state::Container& container, const OrderWithCustomer& row);

} // namespace vp::orders::ui
