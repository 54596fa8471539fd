#include "orders/ui/order_detail_route.h"

#include "shell/ui/kit/navigator.h"
#include "shell/ui/kit/page_title_bar.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vp::orders::ui {

QWidget* orderDetailRoute(state::Container& container, const OrderWithCustomer& row)
{
    (void)container;
    auto* page = new QWidget;
    page->setObjectName("orderPage");
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(16);
    kit::addPageTitleBar(page, col, QStringLiteral("Order #") + QString::fromStdString(row.order.number));
    col->addStretch();
    return page;
}

void openOrderDetail(state::Container& container, const OrderWithCustomer& row)
{
    if (auto* nav = kit::navigator())
        nav->push(orderDetailRoute(container, row));
}

} // namespace vp::orders::ui
