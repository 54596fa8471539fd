#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::customers::ui {

// The customers' part of the program: the Customers tab (before Reports), whose rows open a
// customer's orders when the orders offer their OrdersList route, and the CustomerForm route
// (the customer dialog).
void registerCustomerScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::customers::ui
