#pragma once

// What other features may open of the orders' screens, and the slots of the order's page that
// they fill. Plain data: the screens behind them are registered by registerOrderScreens.

#include "database/tables/customers.h"
#include "orders/order_details.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vp::shell::ui {
struct ScreenContext;
}

namespace vp::orders::ui {

// The page of one order, pushed over the page on top. A just saved order's page (with the card
// that hands out its documents) takes the place of the page on top instead, the New order page
// that saved it, so going back does not return to it.
struct OrderPage {
    std::string orderId;
    bool justSaved = false;
};

// A list of the shop's orders pushed as a page of its own: a customer's, with the search text
// it starts with.
struct OrdersList {
    std::optional<db::Customer> customer;
    std::string search;
};

// Slot: the row of document buttons (print, share, ...) for the order's receipt (receipt true)
// or its invoice, made for `parent`, or null when there is nothing to offer. While nobody
// fills it the order's page has no document sections.
struct OrderDocumentActions {
    using Contribution = std::function<QWidget*(const shell::ui::ScreenContext&, const OrderDetails&, bool receipt,
                                                QWidget* parent)>;
};

} // namespace vp::orders::ui
