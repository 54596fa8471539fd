#pragma once

// Where an order's stored money is written after the order was created: the one update of its
// subtotal, total and revision when lines change, and the totals worked out again from the rows
// this device holds once rows from other devices came in.

#include "database/tables/orders.h"
#include "orders/order_money.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <set>
#include <string>

namespace vp::orders {

// Sets the subtotal of the order (as read in the caller's transaction), its total after the
// stored discount, revision + 1 and updated_at = now. Runs in its own transaction, a savepoint
// of the caller's.
void setOrderSubtotal(sql::Connection& c, const db::Order& order, std::int64_t subtotal);

// paid, subtotal and total of the orders from their live lines, discount and payments as this
// device holds them, by orderMoney. An order whose amounts no longer add up (two devices each
// added lines that together pass the range) keeps the amounts it has, with a note on it that
// says so: no total is stored that its lines do not give. Updates nothing else.
void recomputeOrderTotals(sql::Connection& c, const std::set<std::string>& orderIds);

} // namespace vp::orders
