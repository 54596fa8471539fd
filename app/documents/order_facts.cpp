/*
 * Reads a line's speed, a customer's first name and the amount owed from order data.
 */
#include "documents/order_facts.h"

#include "shell/speeds.h"

#include <limits>
#include <vector>

namespace vp::documents {

std::optional<std::string> lineSpeedName(const orders::OrderDetails& details, const db::OrderItem& line)
{
    // Takes the order and all its items as well as the line, since the speed in force need not
    // come from the line alone.
    const auto id = shell::effectiveSpeedId(line, details.order, details.items);
    if (!id)
        return std::nullopt;
    return shell::speedName(shell::currentSpeeds(), id);
}

std::string firstName(const std::string& name)
{
    const auto blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(0, blank);
}

std::int64_t amountOwed(const db::Order& order)
{
    std::int64_t out = 0;
    // Only a negative paid can push the difference past the top, so its sign picks the end to hold
    // at.
    if (__builtin_sub_overflow(order.total, order.paid, &out))
        return order.paid < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

} // namespace vp::documents
