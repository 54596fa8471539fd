#pragma once

// The money of an order, worked out one way wherever it is worked out: the Counter's running
// totals, creating and changing an order, and the totals sync works out again from pulled rows.
//
// One rule for amounts that do not fit: every product, sum and difference is checked, and one
// past the range of a stored amount is refused with MoneyOverflowError. Nothing holds at the end
// of the range and nothing wraps, so a stored total is always the sum a reader of the same lines
// gets, or nothing was stored.

#include "orders/draft_line.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vp::orders {

// An amount that no longer fits in a stored number. Its message tells the cashier what to check.
class MoneyOverflowError : public std::overflow_error {
public:
    MoneyOverflowError();
};

// a + b, a - b, a × b; MoneyOverflowError past the range.
std::int64_t addMoney(std::int64_t a, std::int64_t b);
std::int64_t subtractMoney(std::int64_t a, std::int64_t b);
std::int64_t multiplyMoney(std::int64_t a, std::int64_t b);

// A weighed line costs its price per kilogram times the weight, rounded half away from zero (its
// qty is then 1 and ignored); any other line its unit price times the qty. MoneyOverflowError for
// a product past the range or a weight that is not a number.
std::int64_t checkedLineAmount(std::int64_t unitPrice, std::int64_t qty, std::optional<double> weightKg);

// The sum of the lines' amounts: clothes, fees and a package sold alike.
std::int64_t sumOfLines(const std::vector<DraftLine>& lines);

// max(subtotal - discount, 0): a discount takes at most the subtotal.
std::int64_t orderTotal(std::int64_t subtotal, std::int64_t discount);

// What is left to pay: max(total - paid, 0).
std::int64_t balanceDue(std::int64_t total, std::int64_t paid);

// An order's subtotal, discount and total, and what was paid on it.
struct OrderMoney {
    std::int64_t subtotal = 0;
    std::int64_t discount = 0;
    std::int64_t total = 0;
    std::int64_t paid = 0;
    friend bool operator==(const OrderMoney&, const OrderMoney&) = default;
};

// The line amounts a stored order line has: price, qty and weight as read from its row.
struct StoredLineAmount {
    std::int64_t unitPrice = 0;
    std::int64_t qty = 0;
    std::optional<double> weightKg;
};

// The money of an order from its live lines, its discount and its payments (refunds are negative).
OrderMoney orderMoney(const std::vector<StoredLineAmount>& lines, std::int64_t discount,
                      const std::vector<std::int64_t>& payments);

} // namespace vp::orders
