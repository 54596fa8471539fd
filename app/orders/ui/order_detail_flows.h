#pragma once

// The flows an order's page starts besides payments and refunds (which it calls itself):
// its stage controls, editing its details, cancelling it, changing and removing a line. Handed
// to the page so it does not depend on how each is built.

#include "database/tables/order_items.h"
#include "orders/order_details.h"
#include "platform/state/container.h"
#include "shell/ui/screen_registry.h"

#include <functional>

class QWidget;

namespace vp::orders::ui {

struct OrderDetailFlows {
    // The part that shows and moves the order's stage; given the page's column as parent.
    // `screen` is the order's page: the stage flows the section starts live as long as it, not
    // as long as the section, which the page makes anew whenever the order changes.
    std::function<QWidget*(QWidget* screen, state::Container&, const OrderDetails&, QWidget* parent)> statusSection;
    // Each runs over the page (its first argument) for the order as shown. Editing may open other
    // features' screens (a new customer's), so it gets the page's context.
    std::function<void(QWidget*, const shell::ui::ScreenContext&, const OrderDetails&)> editDetails;
    std::function<void(QWidget*, state::Container&, const OrderDetails&)> cancel;
    std::function<void(QWidget*, state::Container&, const OrderDetails&, const db::OrderItem&)> changeLine;
    std::function<void(QWidget*, state::Container&, const OrderDetails&, const db::OrderItem&)> removeLine;
};

// The flows the program has; a part left unset is not offered by the page.
OrderDetailFlows defaultOrderDetailFlows();

} // namespace vp::orders::ui
