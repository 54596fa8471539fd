#pragma once

// What other features may open of the customers' screens. Plain data: the screens behind them
// are registered by registerCustomerScreens.

#include "database/tables/customers.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vp::shell::ui {
struct ScreenContext;
}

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

// One customer's page pushed over the page on top, by the customer's id: their details, and
// on from there to a new order, their orders and their statement.
struct CustomerPage {
    std::string customerId;
};

// A customer's statement pushed over the page on top, for the customer's row as the page that
// opens it shows it.
struct StatementPage {
    db::Customer customer;
};

// Slot: what the customer's page shows of the customer's prepaid packages, under the details
// card, made for `parent`; null when there is nothing to show. While nobody fills it the page
// has no packages section.
struct CustomerPagePackages {
    using Contribution =
        std::function<QWidget*(const shell::ui::ScreenContext&, const db::Customer&, QWidget* parent)>;
};

} // namespace vp::customers::ui
