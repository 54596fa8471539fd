#pragma once
// The New order screen's dialog flows: the discount, a package to sell and the ready-by time.
// Each opens its dialog over the screen, changes the screen's state with the choice and calls
// `changed` so the screen rebuilds; closing a dialog without a choice changes nothing.
#include "counter/new_order_state.h"
#include "platform/state/container.h"

#include <functional>

class QWidget;

namespace vp::counter::ui {

// The Discount dialog with the shop's presets; "Other amount" only for a manager or owner.
void chooseDiscount(QWidget* screen, state::Container& container, NewOrderScreenState& state,
                    const CounterInputs& inputs, std::function<void()> changed);

// The "Sell a package" dialog over the packages on sale; with none on sale, a message saying
// where a manager adds them.
void sellPackage(QWidget* screen, NewOrderScreenState& state, const CounterInputs& inputs,
                 std::function<void()> changed);

// The day picker, then the time picker, starting at the ready-by time shown; the pick becomes
// the order's ready-by time.
void pickDueDate(QWidget* screen, NewOrderScreenState& state, const CounterInputs& inputs, sql::DateTime shown,
                 std::function<void()> changed);

} // namespace vp::counter::ui
