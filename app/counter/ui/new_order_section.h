#pragma once
// What every part of the New order page works with. The page owns the order being built and
// the providers' values as last read; its parts (the item grid, the customer section, the
// summary, ...) read and change that state and call `changed`, after which the page recomputes
// prices, package use and totals, schedules the autosave and asks each part to show the result.
#include "counter/new_order_state.h"
#include "platform/state/container.h"

#include <QWidget>

#include <functional>

namespace vp::counter::ui {

struct NewOrderPageContext {
    state::Container& container;
    NewOrderScreenState& state;
    // Refreshed by the page from the providers before each rebuild.
    const CounterInputs& inputs;
    // Call after changing the state; the page rebuilds once per event-loop turn.
    std::function<void()> changed;
};

// One part of the page. The page calls rebuild() after every change of the state or of the
// providers it reads; a part shows the state then and keeps no copy of it.
class NewOrderSection : public QWidget {
public:
    NewOrderSection(const NewOrderPageContext& page, QWidget* parent = nullptr) : QWidget(parent), page_(page) {}
    virtual void rebuild() = 0;

protected:
    const NewOrderPageContext& page() const { return page_; }

private:
    const NewOrderPageContext& page_;
};

} // namespace vp::counter::ui
