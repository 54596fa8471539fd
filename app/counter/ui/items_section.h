#pragma once
// The "Items (n)" card of the New order page: "Clear" while there are lines, the hint while
// there are none, and the line tiles.
#include "counter/ui/new_order_section.h"

class QLabel;
class QPushButton;

namespace vp::counter::ui {

class OrderLinesPanel;

class ItemsSection : public NewOrderSection {
public:
    explicit ItemsSection(const NewOrderPageContext& page, QWidget* parent = nullptr);
    void rebuild() override;

private:
    QLabel* title_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* noLines_ = nullptr;
    QWidget* linesSlot_ = nullptr;
    OrderLinesPanel* lines_ = nullptr;
};

} // namespace vp::counter::ui
