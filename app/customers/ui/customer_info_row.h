#pragma once

#include "kit/info_row.h"

#include <string>

namespace vp::customers::ui {

// One thing the shop keeps on file about a customer (address, preferences, notes for staff):
// the icon, then "label: " and the value, wrapping as far as the value needs.
class CustomerInfoRow : public kit::InfoRow {
    Q_OBJECT
public:
    CustomerInfoRow(std::string iconName, std::string label, std::string value, QWidget* parent = nullptr);
};

} // namespace vp::customers::ui
