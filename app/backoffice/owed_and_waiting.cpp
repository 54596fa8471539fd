#include "backoffice/owed_and_waiting.h"

#include "backoffice/report_periods.h"
#include "orders/order_stages.h"
#include "shell/permissions.h"

#include <stdexcept>

namespace vp::backoffice {

const std::string kOwedOrdersTail = "WHERE orders.deleted_at IS NULL AND orders.total > orders.paid"
                                    " AND orders.status <> ? ORDER BY orders.received_at, orders.number";

const std::string kWaitingOrdersTail = "WHERE orders.deleted_at IS NULL AND orders.status = ?"
                                       " AND orders.ready_at < ? ORDER BY orders.ready_at, orders.number";

OwedAndWaiting loadOwedAndWaiting(sql::Connection& c, const std::optional<db::User>& actor)
{
    // One transaction: a payment saved between the two reads must not leave an order both owed
    // and paid in what the page shows.
    return c.transaction([&] {
        shell::requireManager(c, actor, "see the reports");
        OwedAndWaiting out;
        out.owedOrders =
            orders::selectOrdersWithCustomers(c, kOwedOrdersTail, {std::string(orders::stage_id::kCancelled)});
        // Exactly a week ago is not yet waiting; a second more is.
        const std::int64_t weekAgo = c.now().seconds() - kWaitingAfterSeconds;
        out.waitingOrders =
            orders::selectOrdersWithCustomers(c, kWaitingOrdersTail, {std::string(orders::stage_id::kReady), weekAgo});
        for (const auto& o : out.owedOrders) {
            std::int64_t owed = 0;
            if (__builtin_sub_overflow(o.order.total, o.order.paid, &owed))
                throw std::overflow_error("A total in this report is too large to show.");
            out.owedTotal = addReportAmounts(out.owedTotal, owed);
        }
        return out;
    });
}

} // namespace vp::backoffice
