#pragma once
// What the parts of the New order page are given by the page: the order being built, the
// providers' values as last read, and the few things only the page can do. The parts never
// look for the page itself, so a part shows and works on its own in a test.
#include "counter/new_order_state.h"
#include "customers/ui/routes.h"
#include "platform/state/container.h"

#include <functional>

class QWidget;

namespace vp::counter {
struct OrderDraft;
}

namespace vp::counter::ui {

struct NewOrderPageContext {
    state::Container& container;
    NewOrderScreenState& state;
    // Refreshed by the page from the providers before each rebuild.
    const CounterInputs& inputs;
    // Call after changing the state; the page rebuilds once per event-loop turn.
    std::function<void()> changed;
    // Puts a page resuming the draft in place of this one; unset where a part shows alone.
    std::function<void(const OrderDraft&)> openDraft = {};
    // The page, over which the parts open their dialogs; unset where a part shows alone (its
    // window is used then).
    QWidget* view = nullptr;
    // Opens the customer dialog; unset where a part shows alone or the program offers none.
    std::function<void(customers::ui::CustomerForm)> openCustomerForm = {};
};

} // namespace vp::counter::ui
