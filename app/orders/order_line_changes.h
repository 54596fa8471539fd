#pragma once

// Corrections of a saved order's lines. Each one re-reads the line and its order in its own
// transaction, so its checks see what is stored at save time, not what a dialog showed.

#include "database/tables/order_items.h"
#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <optional>
#include <string>
#include <string_view>

namespace vp::orders {

inline constexpr std::string_view kOnlyManagerRemovesLines = "Only a manager or owner can remove a line.";
inline constexpr std::string_view kLineAlreadyRemoved = "That line was already removed.";
inline constexpr std::string_view kPaidMoreThanNewTotal =
    "The customer has paid more than the new total. Sort out the payment first.";

// "2 x", or the weight of a weighed line ("2.5 kg").
std::string qtyText(const db::OrderItem& line);

// Marks the line removed, lowers the order's subtotal by its amount (raising the revision),
// closes the customer package a package line sold (reopening the one it had replaced) and
// writes one "item_removed" entry, in one transaction. Returns the refusal with nothing
// written — the actor's stored row is not an active manager or owner, the line was already
// removed, the order is cancelled or was collected, or the new total would fall below what was
// paid — or none when the line was removed. Throws when the line or its order is missing.
std::optional<std::string> removeOrderItem(sql::Connection& c, const std::string& lineId,
                                           const std::optional<db::User>& actor);

} // namespace vp::orders
