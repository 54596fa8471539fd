#include "orders/ui/order_detail_flows.h"

namespace vp::orders::ui {

OrderDetailFlows defaultOrderDetailFlows()
{
    return {};
}

} // namespace vp::orders::ui
