#include "orders/order_subtotal.h"

#include "orders/order_details.h"

#include <algorithm>
#include <cmath>

namespace vp::orders {

MoneyOverflowError::MoneyOverflowError()
    : std::overflow_error("The amounts on this order are too large to add up. Check the prices, quantities, weights and fees.")
{
}

std::int64_t checkedLineAmount(std::int64_t unitPrice, std::int64_t qty, std::optional<double> weightKg)
{
    if (weightKg) {
        const double product = std::round(static_cast<double>(unitPrice) * *weightKg);
        // 2^63 is exactly representable; every double below it in magnitude fits in 64 bits.
        constexpr double kLimit = 9223372036854775808.0;
        if (!std::isfinite(product) || product >= kLimit || product < -kLimit)
            throw MoneyOverflowError();
    } else {
        multiplyMoney(unitPrice, qty);
    }
    return lineAmount(unitPrice, qty, weightKg);
}

std::int64_t addMoney(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        throw MoneyOverflowError();
    return out;
}

std::int64_t subtractMoney(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        throw MoneyOverflowError();
    return out;
}

std::int64_t multiplyMoney(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out))
        throw MoneyOverflowError();
    return out;
}

std::int64_t orderTotal(std::int64_t subtotal, std::int64_t discount)
{
    return std::max<std::int64_t>(subtractMoney(subtotal, discount), 0);
}

void setOrderSubtotal(sql::Connection& c, const db::Order& order, std::int64_t subtotal)
{
    db::OrdersCompanion set;
    set.subtotal = subtotal;
    set.total = orderTotal(subtotal, order.discount);
    set.revision = addMoney(order.revision, 1);
    set.updatedAt = c.now();
    c.transaction([&] {
        if (c.update(set, "id = ?", {order.id}) != 1)
            throw std::runtime_error("The order " + order.number + " is no longer on this device.");
    });
}

} // namespace vp::orders
