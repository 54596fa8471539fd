#include "customers/ui/customer_screens.h"

#include "customers/ui/customer_list_view.h"
#include "customers/ui/customers_screen.h"
#include "shell/ui/screen_registry.h"

namespace vp::customers::ui {

namespace {

OpenCustomerOrders& openOrdersHook()
{
    static OpenCustomerOrders open;
    return open;
}

} // namespace

void setOpenCustomerOrders(OpenCustomerOrders open) { openOrdersHook() = std::move(open); }

const OpenCustomerOrders& openCustomerOrders() { return openOrdersHook(); }

void registerCustomerScreens(shell::ui::ScreenRegistry& registry)
{
    registry.replaceTabPage("customers", [](const shell::ui::ScreenContext& c) {
        auto* screen = new CustomersScreen(c.container);
        if (openCustomerOrders())
            screen->list()->setOpenOrders([c](const db::Customer& customer) {
                if (const auto& open = openCustomerOrders())
                    open(c, customer);
            });
        return screen;
    });
}

} // namespace vp::customers::ui
