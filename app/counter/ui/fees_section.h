#pragma once
// The pickup and delivery fees of a new order, as its order type asks: a field for each fee
// the order pays, and a free row naming the package for each one a package pays. Each field
// reports the amount it reads into the state as it is typed.
#include "counter/ui/new_order_section.h"

#include <cstdint>

class QLabel;

namespace vp::kit {
class AmountField;
}

namespace vp::counter::ui {

class FeesSection : public NewOrderSection {
public:
    explicit FeesSection(const NewOrderPageContext& page, QWidget* parent = nullptr);
    void rebuild() override;

private:
    struct Fee {
        QWidget* box = nullptr;
        QLabel* label = nullptr;
        kit::AmountField* field = nullptr;
        QLabel* error = nullptr;
    };
    Fee makeFee(const char* name);

    Fee pickup_;
    Fee delivery_;
    QWidget* covered_ = nullptr;
};

} // namespace vp::counter::ui
