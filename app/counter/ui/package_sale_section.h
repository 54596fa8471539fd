#pragma once
// The row of a package sold with a new order: its name and price, at the top of the order's
// money. Hidden when no package is sold.
#include "counter/ui/new_order_section.h"

namespace vp::counter::ui {

class PackageSaleSection : public NewOrderSection {
public:
    explicit PackageSaleSection(const NewOrderPageContext& page, QWidget* parent = nullptr);
    void rebuild() override;
};

} // namespace vp::counter::ui
