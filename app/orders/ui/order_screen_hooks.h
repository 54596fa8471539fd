#pragma once

// What the order screens show or start of the parts of the program built on the orders (the
// customer documents, the counter). Those hand it in when the program starts instead of being
// called from here.

#include "database/tables/customers.h"
#include "orders/order_details.h"
#include "platform/state/container.h"
#include "shell/ui/screen_registry.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vp::orders::ui {

struct OrderScreenHooks {
    // The message that tells the customer their clothes are ready, and the reminder to collect
    // them, in the shop's document settings as they are now. Unset: no text.
    std::function<std::string(state::Container&, const OrderWithCustomer&)> readyForPickupMessage;
    std::function<std::string(state::Container&, const OrderWithCustomer&)> collectionReminderMessage;
    // Opens the counter's page for adding items to the order; `added` gets the ids of the new
    // lines once they are stored. Unset: nothing opens.
    std::function<void(state::Container&, const OrderDetails&, std::function<void(const std::vector<std::string>&)> added)>
        addItems;
    // Opens the counter's New order page, for the customer when one is given. Unset: the
    // order lists offer no "New order".
    std::function<void(const shell::ui::ScreenContext&, std::optional<db::Customer>)> newOrder;
    // The row of document buttons (print, share, ...) for the order's receipt (receipt true) or
    // its invoice, made for `parent`. Unset: the order page has no document sections.
    std::function<QWidget*(state::Container&, const OrderDetails&, bool receipt, QWidget* parent)> documentActions;
};

// Set once at start, on the UI thread, before the first order screen opens.
void setOrderScreenHooks(OrderScreenHooks hooks);
OrderScreenHooks& orderScreenHooks();

// The two messages through their hooks; empty when none is set.
std::string readyForPickupText(state::Container& container, const OrderWithCustomer& row);
std::string collectionReminderText(state::Container& container, const OrderWithCustomer& row);

} // namespace vp::orders::ui
