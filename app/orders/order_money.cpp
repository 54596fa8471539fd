/*
 * Order figures are built from overflow-checked integer steps, so the first result outside 64 bits
 * throws and no partial figure is returned. Weighed lines go through double instead, with their
 * own range check.
 */
#include "orders/order_money.h"

#include <algorithm>
#include <cmath>

namespace vp::orders {

MoneyOverflowError::MoneyOverflowError()
    : std::overflow_error("The amounts on this order are too large to add up. Check the prices, quantities, weights and fees.")
{
}

std::int64_t addMoney(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    // The builtin reports overflow through its return value, whereas plain signed overflow would
    // be undefined behaviour.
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

std::int64_t checkedLineAmount(std::int64_t unitPrice, std::int64_t qty, std::optional<double> weightKg)
{
    // For example, 333 per kilogram at 1.5 kg gives 499.5, which becomes 500.
    if (!weightKg)
        return multiplyMoney(unitPrice, qty);
    // std::round rounds halves away from zero.
    const double product = std::round(static_cast<double>(unitPrice) * *weightKg);
    // 2^63 is exactly representable; every double below it in magnitude fits in 64 bits.
    constexpr double kLimit = 9223372036854775808.0;
    // This must precede the cast, which is undefined for values that do not fit. NaN passes both
    // comparisons, hence isfinite; -2^63 itself fits, so only the upper bound is excluded.
    if (!std::isfinite(product) || product >= kLimit || product < -kLimit)
        throw MoneyOverflowError();
    return static_cast<std::int64_t>(product);
}

std::int64_t sumOfLines(const std::vector<DraftLine>& lines)
{
    std::int64_t sum = 0;
    for (const DraftLine& l : lines)
        sum = addMoney(sum, checkedLineAmount(l.unitPrice, l.qty, l.weightKg));
    return sum;
}

std::int64_t orderTotal(std::int64_t subtotal, std::int64_t discount)
{
    // Subtotal 500 with discount 700 gives -200, hence 0.
    return std::max<std::int64_t>(subtractMoney(subtotal, discount), 0);
}

std::int64_t balanceDue(std::int64_t total, std::int64_t paid)
{
    return std::max<std::int64_t>(subtractMoney(total, paid), 0);
}

OrderMoney orderMoney(const std::vector<StoredLineAmount>& lines, std::int64_t discount,
                      const std::vector<std::int64_t>& payments)
{
    OrderMoney money;
    for (const StoredLineAmount& l : lines)
        money.subtotal = addMoney(money.subtotal, checkedLineAmount(l.unitPrice, l.qty, l.weightKg));
    // Kept as given, even when it exceeds the subtotal.
    money.discount = discount;
    money.total = orderTotal(money.subtotal, discount);
    // Payments of 1000 and -300 leave 700 paid; this may exceed the total.
    for (const std::int64_t amount : payments)
        money.paid = addMoney(money.paid, amount);
    return money;
}

} // namespace vp::orders
