#pragma once

// The orders' sections of the Trash: lines removed from orders and cancelled orders, kept for
// the record; each row opens its order.

#include "orders/order_details.h"
#include "orders/order_search.h"
#include "shell/ui/screen_registry.h"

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

// "Removed from orders" and "Cancelled orders", each following its list, as a child of `parent`;
// a row opens its order's page for the screen of `context`.
QWidget* makeRemovedFromOrdersSection(const shell::ui::ScreenContext& context, QWidget* parent);
QWidget* makeCancelledOrdersSection(const shell::ui::ScreenContext& context, QWidget* parent);

// Puts the two sections, in that order, into the Trash page's slot.
void registerTrashOrderSections(shell::ui::ScreenRegistry& registry);

} // namespace vp::orders::ui
