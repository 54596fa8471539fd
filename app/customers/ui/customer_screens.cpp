#include "customers/ui/customer_screens.h"

#include "customers/ui/customers_screen.h"
#include "shell/ui/screen_registry.h"

namespace vp::customers::ui {

void registerCustomerScreens(shell::ui::ScreenRegistry& registry)
{
    registry.replaceTabPage("customers",
                            [](const shell::ui::ScreenContext& c) { return new CustomersScreen(c.container); });
}

} // namespace vp::customers::ui
