#pragma once

// The orders' sections of the Trash: lines removed from orders and cancelled orders, kept for
// the record; each row opens its order.

#include "orders/order_details.h"
#include "orders/order_search.h"
#include "platform/state/container.h"

#include <string>
#include <vector>

class QWidget;

namespace vp::orders::ui {

// The texts of one row.
struct TrashRowTexts {
    std::string title;
    std::string subtitle;

    friend bool operator==(const TrashRowTexts&, const TrashRowTexts&) = default;
};

// "2 x Shirt (₦1,000.00)" and "#0012 · removed <when>".
TrashRowTexts removedItemTexts(const RemovedOrderItem& removed);
// "#0012 · Ada · ₦3,000.00" and the present parts of the cancellation time and reason.
TrashRowTexts cancelledOrderTexts(const OrderWithCustomer& row);

// "Removed from orders" and "Cancelled orders", each following its list, as children of `parent`.
std::vector<QWidget*> makeTrashOrderSections(state::Container& container, QWidget* parent);

// Hands the two sections to every Trash page made from now on.
void registerTrashOrderSections();

} // namespace vp::orders::ui
