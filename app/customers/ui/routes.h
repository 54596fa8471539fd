#pragma once

// What other features may open of the customers' screens. Plain data: the screens behind them
// are registered by registerCustomerScreens.

#include "database/tables/customers.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vp::customers::ui {

// The dialog that adds a customer (none given) or edits one, opened window-modal over `over`.
// A new customer's phone or name starts with `initialText`. `done` gets the saved row, or none
// when the dialog closed without saving; once, when the dialog closes.
struct CustomerForm {
    QWidget* over = nullptr;
    std::optional<db::Customer> customer;
    std::string initialText;
    std::function<void(std::optional<db::Customer>)> done;
};

} // namespace vp::customers::ui
