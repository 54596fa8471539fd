#include "orders/ui/order_detail_route.h"

#include "orders/ui/order_detail_flows.h"
#include "orders/ui/order_detail_screen.h"
#include "kit/navigator.h"

namespace vp::orders::ui {

QWidget* orderDetailRoute(state::Container& container, const OrderWithCustomer& row)
{
    return orderDetailPage(container, row.order.id);
}

QWidget* orderDetailPage(state::Container& container, const std::string& orderId)
{
    return new OrderDetailScreen(container, orderId, false, defaultOrderDetailFlows());
}

void openOrderDetail(state::Container& container, const OrderWithCustomer& row)
{
    if (auto* nav = kit::navigator())
        nav->push(orderDetailRoute(container, row));
}

void openSavedOrder(state::Container& container, const std::string& orderId)
{
    auto* nav = kit::navigator();
    if (!nav)
        return;
    nav->pop();
    nav->push(new OrderDetailScreen(container, orderId, true, defaultOrderDetailFlows()));
}

} // namespace vp::orders::ui
