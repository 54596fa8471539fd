/*
 * Keeps the program's one set of hooks, created empty on first use, and makes the two customer
 * messages through it.
 */
#include "orders/ui/order_screen_hooks.h"

namespace vp::orders::ui {

OrderScreenHooks& orderScreenHooks()
{
    static OrderScreenHooks set;
    return set;
}

// Replaces the whole set, so a hook left empty here also clears an earlier one.
void setOrderScreenHooks(OrderScreenHooks hooks) { orderScreenHooks() = std::move(hooks); }

std::string readyForPickupText(state::Container& container, const OrderWithCustomer& row)
{
    const auto& make = orderScreenHooks().readyForPickupMessage;
    return make ? make(container, row) : std::string();
}

std::string collectionReminderText(state::Container& container, const OrderWithCustomer& row)
{
    const auto& make = orderScreenHooks().collectionReminderMessage;
    return make ? make(container, row) : std::string();
}

} // namespace vp::orders::ui
