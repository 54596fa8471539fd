#pragma once

// What other features may open of the orders' screens, and the slots of the order's page that
// they fill. Plain data: the screens behind them are registered by registerOrderScreens.

#include "database/tables/customers.h"
#include "orders/order_details.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vp::shell::ui {
struct ScreenContext;
}

namespace vp::orders::ui {

// The page of one order, pushed over the page on top. A just saved order's page (with the card
// that hands out its documents) takes the place of the page on top instead, the New order page
// that saved it, so going back does not return to it.
struct OrderPage {
    std::string orderId;
    bool justSaved = false;
};

// A list of the shop's orders pushed as a page of its own: a customer's, with the search text
// and the stage it starts with.
struct OrdersList {
    std::optional<db::Customer> customer;
    std::string search;
    // A stage id, or "cancelled", to start on; none starts on All.
    std::optional<std::string> status{};
};

// The page that reminds customers to collect clothes that are ready, pushed over the page on top.
struct RemindersPage {};

// Slot: the row of document buttons (print, share, ...) for the order's receipt (receipt true)
// or its invoice, made for `parent`, or null when there is nothing to offer. While nobody
// fills it the order's page has no document sections.
struct OrderDocumentActions {
    using Contribution = std::function<QWidget*(const shell::ui::ScreenContext&, const OrderDetails&, bool receipt,
                                                QWidget* parent)>;
};

// Where the order's page puts a garment tag control.
enum class OrderTagPlace {
    itemsHeader, // the header of the items card: print all the order's tags
    line,        // the end of a clothes line's row: print that line's tags
    savedCard,   // the card of a just saved order: print the tags, or list the codes to write
};

// Slot: the order's garment tag controls, made for `parent` at their place (`line` is the row's
// clothes line at OrderTagPlace::line, else null), or null when nothing is offered there; what
// they start runs for as long as `page`, the order's page, is shown. A control follows the
// shop's tag settings itself, so the page need not know them. While nobody fills it the order's
// page has no tag controls.
struct OrderTagControls {
    using Contribution = std::function<QWidget*(const shell::ui::ScreenContext&, QWidget* page,
                                                const std::shared_ptr<const OrderDetails>& details, OrderTagPlace place,
                                                const db::OrderItem* line, QWidget* parent)>;
};

// What the snack bar after adding items offers to do with them.
struct AddedItemsOffer {
    std::string actionText;
    std::function<void()> run;
};

// Slot: the offer made with "Added n items" for the ids of the lines just added to the order,
// or none. The first contribution that offers something is taken.
struct AddedItemsActions {
    using Contribution = std::function<std::optional<AddedItemsOffer>(
        const shell::ui::ScreenContext&, QWidget* page, const std::string& orderId, const std::vector<std::string>& itemIds)>;
};

// Slot: what other features show in the orders list's app bar, after its own actions.
struct OrdersListAppBar {
    using Contribution = std::function<QWidget*(const shell::ui::ScreenContext&, QWidget* parent)>;
};

} // namespace vp::orders::ui
