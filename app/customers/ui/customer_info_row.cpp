/*
 * Hands its icon, label and value on to kit::InfoRow unchanged and gives the row its own object
 * name.
 */
#include "customers/ui/customer_info_row.h"

namespace vp::customers::ui {

CustomerInfoRow::CustomerInfoRow(std::string iconName, std::string label, std::string value, QWidget* parent)
    : kit::InfoRow(std::move(iconName), std::move(label), std::move(value), parent)
{
    setObjectName(QStringLiteral("customerInfoRow"));
}

} // namespace vp::customers::ui
