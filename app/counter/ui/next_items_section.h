#pragma once
// What the next items of the New order page are: the service chips, the speed chips, the item
// search (from kItemSearchThreshold orderable items on), the note when nothing matches it, and
// the "Next items:" line. Hidden while the services load.
#include "counter/ui/chip_buttons.h"
#include "counter/ui/new_order_section.h"

#include <cstddef>

class QAction;
class QLabel;
class QLineEdit;

namespace vp::counter::ui {

// More orderable items than this and the item search field is offered.
inline constexpr std::size_t kItemSearchThreshold = 8;

class NextItemsSection : public NewOrderSection {
public:
    explicit NextItemsSection(const NewOrderPageContext& page, QWidget* parent = nullptr);
    void rebuild() override;

private:
    kit::ChipWrapRow* serviceChips_ = nullptr;
    kit::ChipWrapRow* speedChips_ = nullptr;
    ChipButtons services_;
    ChipButtons speeds_;
    QLineEdit* itemSearch_ = nullptr;
    QAction* clearSearch_ = nullptr;
    QLabel* noMatch_ = nullptr;
    QLabel* nextItems_ = nullptr;
};

} // namespace vp::counter::ui
