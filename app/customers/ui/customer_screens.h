#pragma once

#include "database/tables/customers.h"

#include <functional>

namespace vp::shell::ui {
class ScreenRegistry;
struct ScreenContext;
}

namespace vp::customers::ui {

// Puts CustomersScreen on the home shell's Customers tab (id "customers"), which the shell
// registers in its place among the tabs.
void registerCustomerScreens(shell::ui::ScreenRegistry& registry);

// Opens the orders of a customer: what the "Orders" button of a Customers tab row does. The
// orders' screens sit above the customers and set it at start, before the first screen shows;
// while it is unset the rows offer no such button.
using OpenCustomerOrders = std::function<void(const shell::ui::ScreenContext&, const db::Customer&)>;
void setOpenCustomerOrders(OpenCustomerOrders open);
const OpenCustomerOrders& openCustomerOrders();

} // namespace vp::customers::ui
