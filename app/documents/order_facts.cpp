#include "documents/order_facts.h"

#include "shell/order_types.h"
#include "shell/speeds.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vp::documents {

bool isPackageSale(const orders::OrderDetails& details)
{
    return details.items.empty() && std::any_of(details.extraLines.begin(), details.extraLines.end(),
                                                [](const db::OrderItem& l) { return l.kind == "package"; });
}

std::int64_t orderPieceCount(const orders::OrderDetails& details)
{
    std::int64_t n = 0;
    for (const auto& item : details.items)
        n += item.qty;
    return n;
}

std::optional<std::string> lineSpeedName(const orders::OrderDetails& details, const db::OrderItem& line)
{
    const auto id = pricing::effectiveSpeedId(line, details.order, details.items);
    if (!id)
        return std::nullopt;
    return pricing::speedName(pricing::currentSpeeds(), id);
}

std::string currentOrderTypeName(const std::string& orderTypeId)
{
    return shell::orderTypeName(shell::currentOrderTypes(), orderTypeId);
}

std::string firstName(const std::string& name)
{
    const auto blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(0, blank);
}

std::int64_t amountOwed(const db::Order& order)
{
    std::int64_t out = 0;
    if (__builtin_sub_overflow(order.total, order.paid, &out))
        return order.paid < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

} // namespace vp::documents
