#pragma once

// What the shop is owed and the clothes that wait, whatever range the Reports tab shows: every
// unpaid order, and the ready orders nobody has collected for over a week.

#include "database/tables/users.h"
#include "orders/order_details.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::backoffice {

// A ready order waits once its ready time is more than this long ago.
inline constexpr std::int64_t kWaitingAfterSeconds = 7 * 86'400;

struct OwedAndWaiting {
    // The sum of total − paid over owedOrders.
    std::int64_t owedTotal = 0;
    // Live orders, not cancelled, whose total is more than what was paid (collected ones too),
    // the oldest received first.
    std::vector<orders::OrderWithCustomer> owedOrders;
    // Live orders at the stage "ready" since more than kWaitingAfterSeconds before now, the
    // longest waiting first.
    std::vector<orders::OrderWithCustomer> waitingOrders;
    friend bool operator==(const OwedAndWaiting&, const OwedAndWaiting&) = default;
};

// Both lists read in one read transaction, "now" being the connection's clock. Orders whose
// customer row is missing are left out (a removed customer's are not). The acting user's stored
// row must be an active owner or manager, else shell::PermissionError("Only the owner or a
// manager can see the reports.") and nothing is read. A total past the range of a stored amount
// throws std::overflow_error; SqlError on a database error.
OwedAndWaiting loadOwedAndWaiting(sql::Connection& c, const std::optional<db::User>& actor);

// The WHERE clauses and orders of the two lists over orders joined with customers (under their
// table names): ? is "cancelled" for the first, "ready" and the moment a week before now for the
// second. For orders::selectOrdersWithCustomers and the benchmark.
extern const std::string kOwedOrdersTail;
extern const std::string kWaitingOrdersTail;

} // namespace vp::backoffice
