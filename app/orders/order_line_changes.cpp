#include "orders/order_line_changes.h"

#include "database/tables/orders.h"
#include "orders/order_cancellation.h"
#include "orders/order_details.h"
#include "orders/order_subtotal.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"
#include "shell/permissions.h"

#include <stdexcept>

namespace vp::orders {

std::string qtyText(const db::OrderItem& line)
{
    if (line.weightKg)
        return shell::formatWeight(*line.weightKg);
    return std::to_string(line.qty) + " x";
}

std::optional<std::string> removeOrderItem(sql::Connection& c, const std::string& lineId,
                                           const std::optional<db::User>& actor)
{
    return c.transaction([&]() -> std::optional<std::string> {
        std::optional<db::User> stored;
        try {
            stored = shell::requireManager(c, actor, "remove a line");
        } catch (const shell::PermissionError&) {
            return std::string(kOnlyManagerRemovesLines);
        }
        const auto line = c.selectOne<db::OrderItem>("WHERE id = ?", {lineId});
        if (!line)
            throw std::runtime_error("This line is no longer on this device.");
        // A second removal would take the line's amount off the subtotal again.
        if (line->deletedAt)
            return std::string(kLineAlreadyRemoved);
        const auto order = c.selectOne<db::Order>("WHERE id = ?", {line->orderId});
        if (!order)
            throw std::runtime_error("The order of this line is no longer on this device.");
        if (order->status == "cancelled" || order->cancelledAt)
            return orderIsCancelledMessage(order->number);
        if (order->collectedAt)
            return orderWasCollectedMessage(order->number);

        const std::int64_t amount = itemAmount(*line);
        const std::int64_t subtotal = subtractMoney(order->subtotal, amount);
        if (orderTotal(subtotal, order->discount) < order->paid)
            return std::string(kPaidMoreThanNewTotal);

        const auto now = sql::DateTime::fromMs(c.clock().nowMs());
        db::OrderItemsCompanion removed;
        removed.deletedAt = now;
        removed.updatedAt = now;
        c.update(removed, "id = ?", {line->id});
        setOrderSubtotal(c, *order, subtotal);
        if (line->kind == std::optional<std::string>("package") && line->customerPackageId)
            closePackagesSoldOnOrder(c, order->id, *line->customerPackageId);
        shell::logActivity(c, shell::action::kItemRemoved,
                           "Removed " + qtyText(*line) + " " + line->itemName + " (" + shell::formatMoney(amount) +
                               ") from #" + order->number,
                           order->id, stored->id);
        return std::nullopt;
    });
}

} // namespace vp::orders
