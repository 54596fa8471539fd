#pragma once

// What other features may open of the counter's screens. Plain data: the screens behind them
// are registered by registerCounterScreens.

#include "database/tables/customers.h"
#include "orders/order_details.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vp::shell::ui {
struct ScreenContext;
}

namespace vp::counter::ui {

// The New order page pushed over the page on top: for the customer when one is given, or
// adding items to the order `addTo`, in which case `added` gets the ids of the new lines once
// they are stored. With `sellPackage` the page starts the sale of a package for the customer.
struct NewOrder {
    std::optional<db::Customer> customer;
    std::optional<orders::OrderDetails> addTo;
    std::function<void(const std::vector<std::string>&)> added;
    bool sellPackage = false;
};

// Slot: the page of the Counter tab, the first a signed-in person sees. The first contribution
// makes it; while nobody fills it the tab shows a button that starts a new order.
struct CounterTabPage {
    using Contribution = std::function<QWidget*(const shell::ui::ScreenContext&)>;
};

} // namespace vp::counter::ui
