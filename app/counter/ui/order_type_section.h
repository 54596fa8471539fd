#pragma once
// The order type chips of the New order page (Walk-in, Pickup, ...): shown when the shop
// chooses order types and offers at least two, never while adding items to an order.
#include "counter/ui/chip_buttons.h"
#include "counter/ui/new_order_section.h"

namespace vp::counter::ui {

class OrderTypeSection : public NewOrderSection {
public:
    explicit OrderTypeSection(const NewOrderPageContext& page, QWidget* parent = nullptr);
    void rebuild() override;

private:
    ChipButtons chips_;
};

} // namespace vp::counter::ui
