#include "orders/ui/order_detail_route.h"

#include "orders/ui/order_detail_flows.h"
#include "orders/ui/order_detail_screen.h"
#include "kit/navigator.h"

namespace vp::orders::ui {

QWidget* orderDetailPage(const shell::ui::ScreenContext& context, const std::string& orderId, bool justSaved)
{
    return new OrderDetailScreen(context, orderId, justSaved, defaultOrderDetailFlows());
}

void openOrderPage(const shell::ui::ScreenContext& context, const OrderPage& route)
{
    auto* nav = kit::navigator();
    if (!nav)
        return;
    // The page that saved the order goes, so going back does not return to it.
    if (route.justSaved)
        nav->pop();
    nav->push(orderDetailPage(context, route.orderId, route.justSaved));
}

} // namespace vp::orders::ui
