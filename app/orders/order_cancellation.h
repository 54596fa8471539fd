#pragma once

// Cancelling an order entered by mistake or no longer wanted: nothing is deleted; the money
// still held is given back as refund rows, packages sold with the order are closed, and the
// order keeps its lines and totals under the status "cancelled".

#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <optional>
#include <string>
#include <string_view>

namespace vp::orders {

inline constexpr std::string_view kOnlyManagerCancels = "Only a manager or owner can cancel an order.";
inline constexpr std::string_view kCancelNeedsReason = "Enter a reason for the cancellation.";

// "Order #" + number + " is cancelled." and "Order #" + number + " was already collected.".
std::string orderIsCancelledMessage(const std::string& number);
std::string orderWasCollectedMessage(const std::string& number);

// In one transaction: refunds every payment still refundable (note "Refund: " + the trimmed
// reason, received by the actor), closes the packages sold on the order, writes one
// "order_cancelled" entry and marks the order cancelled by the actor, now, for that reason.
// The refundable payments are read inside the transaction, so one taken after the dialog
// opened is given back too. Returns the refusal with nothing written — the actor's stored row
// is not an active manager or owner, the reason is blank, the order is already cancelled or
// was collected — or none when the order was cancelled. Throws when the order is missing.
std::optional<std::string> cancelOrder(sql::Connection& c, const std::string& orderId,
                                       const std::optional<db::User>& actor, const std::string& reason);

// Closes the open packages sold on the order (only the one with that id when given) and
// reopens each package one of them had replaced. Runs in its own transaction, a savepoint of
// the caller's.
void closePackagesSoldOnOrder(sql::Connection& c, const std::string& orderId,
                              const std::optional<std::string>& only = std::nullopt);

} // namespace vp::orders
