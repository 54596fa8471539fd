/*
 * Each rebuild asks currentPackageSale about the page's state and passes on one money row, or an
 * empty list when it gives no sale.
 */
#include "counter/ui/package_sale_section.h"

#include "counter/counter_lines.h"
#include "counter/ui/new_order_widgets.h"
#include "kit/metrics.h"

namespace vp::counter::ui {

PackageSaleSection::PackageSaleSection(const NewOrderPageContext& page, QWidget* parent) : NewOrderSection(page, parent)
{
    setObjectName("packageSaleRow");
    columnOf(this, kit::space::sm);
}

void PackageSaleSection::rebuild()
{
    // A package called "Gold" reads "Gold package" in the row.
    if (const auto sale = currentPackageSale(page().state, page().inputs))
        setMoneyRows(this, {{"packageSaleMoneyRow", sale->package.name + " package", sale->package.price}});
    else
        setMoneyRows(this, {});
}

} // namespace vp::counter::ui
