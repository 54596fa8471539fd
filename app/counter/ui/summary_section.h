#pragma once
// The totals of a new order: "Subtotal" when a discount applies, the "Discount" row that opens
// the Discount dialog (when the shop has presets or the user may type an amount), and "Total".
// All of it worked out from the state.
#include "counter/ui/new_order_section.h"

class QLabel;
class QPushButton;

namespace vp::counter::ui {

class SummarySection : public NewOrderSection {
public:
    explicit SummarySection(const NewOrderPageContext& page, QWidget* parent = nullptr);
    void rebuild() override;

private:
    QWidget* subtotalRow_ = nullptr;
    QPushButton* discountRow_ = nullptr;
    QLabel* discountValue_ = nullptr;
    QWidget* totalRow_ = nullptr;
};

} // namespace vp::counter::ui
