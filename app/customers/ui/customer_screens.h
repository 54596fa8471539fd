#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::customers::ui {

// The customers' part of the program: the Customers tab (before Reports), whose rows open the
// customer's page and, when the orders offer their OrdersList route, the customer's orders;
// the CustomerPage route (the customer's page), the StatementPage route (a customer's statement)
// and the CustomerForm route (the customer dialog).
void registerCustomerScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::customers::ui
