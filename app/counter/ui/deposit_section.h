#pragma once
// What is paid now on a new order: the "Paid now (deposit)" amount field, which reports the
// amount it reads into the state as it is typed, and the payment method.
#include "counter/ui/new_order_section.h"

class QLabel;

namespace vp::kit {
class AmountField;
class PaymentMethodPicker;
} // namespace vp::kit

namespace vp::counter::ui {

class DepositSection : public NewOrderSection {
public:
    explicit DepositSection(const NewOrderPageContext& page, QWidget* parent = nullptr);
    void rebuild() override;

private:
    kit::AmountField* amount_ = nullptr;
    QLabel* amountError_ = nullptr;
    kit::PaymentMethodPicker* method_ = nullptr;
};

} // namespace vp::counter::ui
