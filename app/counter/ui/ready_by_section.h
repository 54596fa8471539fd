#pragma once
// "Ready by" and the time a new order is ready, between two lines; a click opens the day and
// time pickers at the time shown.
#include "counter/ui/new_order_section.h"

class QLabel;

namespace vp::counter::ui {

class ReadyBySection : public NewOrderSection {
public:
    explicit ReadyBySection(const NewOrderPageContext& page, QWidget* parent = nullptr);
    void rebuild() override;

private:
    QLabel* text_ = nullptr;
};

} // namespace vp::counter::ui
