#pragma once
// What "Save order" stores: the order as the screen shows it, written together with the removal
// of the screen's draft, so a crash never leaves both the order and its draft, or neither.
#include "counter/new_order_state.h"
#include "orders/order_creation.h"
#include "platform/sql/connection.h"

#include <optional>
#include <string>
#include <vector>

namespace vp::counter {

// The order of the screen as it stands: the billable lines (clothes with the customer's
// packages applied, then the pickup and delivery lines), the discount with its preset's label,
// the ready-by time, the deposit as typed (0 when unreadable) and the package being sold.
// The screen's refusal checks come first; the money sums may throw MoneyOverflowError.
orders::NewOrder newOrderFromState(const NewOrderScreenState& state, const CounterInputs& inputs,
                                   const std::optional<std::string>& userId);

// Stores the order and deletes the draft row in one transaction; any failure leaves every
// table as it was, the draft and the order number included. Returns the new order's id.
std::string saveNewOrder(sql::Connection& c, const orders::NewOrder& order, const std::string& draftId);

// The lines that adding items to an existing order appends: the screen's lines with the
// customer's packages applied; no fee lines and no package sale.
std::vector<orders::DraftLine> linesToAdd(const NewOrderScreenState& state, const CounterInputs& inputs);

} // namespace vp::counter
