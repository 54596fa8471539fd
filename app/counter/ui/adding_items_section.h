#pragma once
// Adding items to an order that exists: what the order comes to. "Order total now", "These
// items", the state of each package the items use, and "New total". Hidden otherwise.
#include "counter/ui/new_order_section.h"

#include <cstdint>

namespace vp::counter::ui {

class AddingItemsSection : public NewOrderSection {
public:
    // `totalBefore`: the order's total before the items are added.
    AddingItemsSection(const NewOrderPageContext& page, std::int64_t totalBefore, QWidget* parent = nullptr);
    void rebuild() override;

private:
    std::int64_t totalBefore_;
    QWidget* rows_ = nullptr;
};

} // namespace vp::counter::ui
