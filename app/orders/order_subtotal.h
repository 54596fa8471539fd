#pragma once

// The one update of an order's subtotal, total and revision after it was created, and the
// checked money arithmetic of the writers that add lines up.

#include "database/tables/orders.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vp::orders {

// An amount that no longer fits in a stored number. Money is never held at the end of the range:
// a wrong total would be stored as if it were right.
class MoneyOverflowError : public std::overflow_error {
public:
    MoneyOverflowError();
};

// lineAmount, refusing with MoneyOverflowError a product past the range of stored amounts or a
// weight that is not a number.
std::int64_t checkedLineAmount(std::int64_t unitPrice, std::int64_t qty, std::optional<double> weightKg);
// a + b, a - b, a × b; MoneyOverflowError past the range.
std::int64_t addMoney(std::int64_t a, std::int64_t b);
std::int64_t subtractMoney(std::int64_t a, std::int64_t b);
std::int64_t multiplyMoney(std::int64_t a, std::int64_t b);

// max(subtotal - discount, 0).
std::int64_t orderTotal(std::int64_t subtotal, std::int64_t discount);

// Sets the subtotal of the order (as read in the caller's transaction), its total after the
// stored discount, revision + 1 and updated_at = now. Runs in its own transaction, a savepoint
// of the caller's.
void setOrderSubtotal(sql::Connection& c, const db::Order& order, std::int64_t subtotal);

} // namespace vp::orders
