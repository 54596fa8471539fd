#pragma once

namespace vp::shell::ui {
class ScreenRegistry;
}

namespace vp::customers::ui {

// Puts CustomersScreen on the home shell's Customers tab (id "customers"), which the shell
// registers in its place among the tabs.
void registerCustomerScreens(shell::ui::ScreenRegistry& registry);

} // namespace vp::customers::ui
