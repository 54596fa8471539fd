/*
 * Fills the order page's five slots with this program's own section and functions, so the page
 * itself names none of them.
 */
#include "orders/ui/order_detail_flows.h"

#include "orders/ui/cancel_order_flow.h"
#include "orders/ui/edit_order_flow.h"
#include "orders/ui/line_change_flows.h"
#include "orders/ui/order_status_section.h"

namespace vp::orders::ui {

OrderDetailFlows defaultOrderDetailFlows()
{
    OrderDetailFlows flows;
    // A lambda, because the section's constructor takes its arguments in another order, with the
    // page last.
    flows.statusSection = [](QWidget* screen, state::Container& container, const OrderDetails& details,
                             QWidget* parent) -> QWidget* {
        return new OrderStatusSection(container, details, parent, screen);
    };
    flows.editDetails = &confirmEditOrder;
    flows.cancel = &confirmCancelOrder;
    flows.changeLine = &confirmChangeItem;
    flows.removeLine = &confirmRemoveItem;
    return flows;
}

} // namespace vp::orders::ui
