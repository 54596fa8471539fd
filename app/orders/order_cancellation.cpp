/*
 * Undoes an order in place: the actor, the reason and the order's state are checked before
 * anything is written, then money is given back, sold packages are closed, the log entry is made
 * and the order row is stamped last. Refusals come back as text, while a missing order is an
 * exception. All steps share one transaction, so an exception in a late step also takes back the
 * refunds and package changes made before it.
 */
#include "orders/order_cancellation.h"

#include "database/tables/customer_packages.h"
#include "database/tables/orders.h"
#include "orders/order_subtotal.h"
#include "orders/payments.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"
#include "shell/permissions.h"

#include <stdexcept>
#include <vector>

namespace vp::orders {

namespace {

constexpr std::string_view kCancelled = "cancelled";

} // namespace

std::string orderIsCancelledMessage(const std::string& number) { return "Order #" + number + " is cancelled."; }

std::string orderWasCollectedMessage(const std::string& number)
{
    return "Order #" + number + " was already collected.";
}

std::optional<std::string> cancelOrder(sql::Connection& c, const std::string& orderId,
                                       const std::optional<db::User>& actor, const std::string& reason)
{
    return c.transaction([&]() -> std::optional<std::string> {
        std::optional<db::User> stored;
        try {
            // The stored row returned here, not the caller's copy of the actor, supplies the id
            // written on refunds, the log entry and the order. A PermissionError becomes a refusal
            // text; other exceptions pass through.
            stored = shell::requireManager(c, actor, "cancel an order");
        } catch (const shell::PermissionError&) {
            return std::string(kOnlyManagerCancels);
        }
        const auto why = shell::blankToNull(reason);
        if (!why)
            return std::string(kCancelNeedsReason);
        const auto order = c.selectOne<db::Order>("WHERE id = ?", {orderId});
        if (!order)
            throw std::runtime_error("This order is no longer on this device.");
        // A second cancellation would rewrite who cancelled it and why; a collected order has
        // left the shop, so its money and packages are settled.
        if (order->status == kCancelled || order->cancelledAt)
            return orderIsCancelledMessage(order->number);
        if (order->collectedAt)
            return orderWasCollectedMessage(order->number);

        std::int64_t refunded = 0;
        for (const auto& p : refundablePayments(c, orderId)) {
            // A refund is a new payment row with the amount negated and the id of the payment it
            // gives back: a payment of 500 gets a row of -500, while refunded grows by 500 for the
            // log text.
            recordPayment(c, p.orderId, p.method, subtractMoney(0, p.amount), "Refund: " + *why, stored->id, p.id);
            refunded = addMoney(refunded, p.amount);
        }
        closePackagesSoldOnOrder(c, orderId);
        std::string details = "Cancelled #" + order->number + " (" + shell::formatMoney(order->total) + "): " + *why;
        if (refunded >= 1)
            details += ". Refunded " + shell::formatMoney(refunded);
        shell::logActivity(c, shell::action::kOrderCancelled, details, order->id, stored->id);

        const auto now = c.now();
        db::OrdersCompanion set;
        set.updatedAt = now;
        set.status = std::string(kCancelled);
        set.cancelledAt = now;
        set.cancelledBy = stored->id;
        set.cancelReason = *why;
        // Anything but one changed row means the order vanished, and throwing undoes the steps
        // above.
        if (c.update(set, "id = ?", {orderId}) != 1)
            throw std::runtime_error("This order is no longer on this device.");
        return std::nullopt;
    });
}

void closePackagesSoldOnOrder(sql::Connection& c, const std::string& orderId, const std::optional<std::string>& only)
{
    c.transaction([&] {
        std::string where = "WHERE order_id = ? AND closed_at IS NULL AND deleted_at IS NULL";
        sql::SqlArgs args{orderId};
        // The extra condition narrows the order's packages, so an id belonging to another order
        // matches nothing.
        if (only) {
            where += " AND id = ?";
            args.emplace_back(*only);
        }
        const auto now = c.now();
        for (const auto& package : c.select<db::CustomerPackage>(where, args)) {
            db::CustomerPackagesCompanion close;
            close.closedAt = now;
            close.updatedAt = now;
            c.update(close, "id = ?", {package.id});
            if (package.replacesId && !package.replacesId->empty()) {
                db::CustomerPackagesCompanion reopen;
                // An empty date is written as closed_at, which is what the query above reads as
                // open. Without this the customer would lose the replaced package along with its
                // replacement.
                reopen.closedAt = std::optional<sql::DateTime>{};
                reopen.updatedAt = now;
                c.update(reopen, "id = ?", {*package.replacesId});
            }
        }
    });
}

} // namespace vp::orders
