#pragma once

// Who takes an order's clothes: the customer, someone collecting for them, or a rider.

#include "orders/order_details.h"
#include "orders/order_stages.h"

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace vp::orders::ui {

// Opens the choice over `parent` (open(), window-modal), deleted once closed. It starts at
// "delivered" for an order type with delivery, else at "customer". The name field shows for
// "other" ("Their name", required) and "delivered" ("Rider's name (optional)") and keeps its
// text across choices. "Confirm", or Enter in the name field while "Confirm" is enabled,
// answers the choice with no name for the customer, else the trimmed name; "Cancel", Escape or
// closing answer none. `done` is called once.
QDialog* showCollectDialog(QWidget* parent, const OrderDetails& details,
                           std::function<void(std::optional<CollectionChoice>)> done);

} // namespace vp::orders::ui
