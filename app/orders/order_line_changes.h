#pragma once

// Corrections of a saved order's lines. Each one re-reads the line and its order in its own
// transaction, so its checks see what is stored at save time, not what a dialog showed.

#include "database/tables/order_items.h"
#include "database/tables/services.h"
#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <cstdint>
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

// Stores a clothes line's note, service (when one is given whose id differs from the line's),
// speed (none = normal) and unit price (kept when none is given), moves the order's subtotal by
// the difference in the line's amount (raising the revision) and writes one "item_edited" entry
// naming each change, in one transaction. Nothing is written when nothing differs. Returns the
// refusal with nothing written — the line was removed, the order is cancelled or was collected,
// or the new total would fall below what was paid — or none when saved. Throws when the line or
// its order is missing.
std::optional<std::string> changeOrderItem(sql::Connection& c, const std::string& lineId,
                                           const std::optional<std::string>& userId, const std::string& note,
                                           const std::optional<db::Service>& service,
                                           const std::optional<std::string>& speed,
                                           std::optional<std::int64_t> unitPrice);

} // namespace vp::orders
