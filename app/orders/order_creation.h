#pragma once

// Turning the Counter's lines into a stored order, and adding lines to an order later: order
// numbers, the tag range of each line and its reader.

#include "orders/draft_line.h"
#include "platform/sql/connection.h"
#include "platform/sql/sql_value.h"
#include "shell/tag_range.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::orders {

// The tag range and its reader sit in the shell, where the packages read them too.
using shell::parseTagRange;
using shell::TagRange;

// The device's order prefix followed by its next sequence number, at least 4 digits, and
// advances the counter. A missing or unreadable counter counts as 1. Only inside the
// transactions of createOrder.
std::string nextOrderNumber(sql::Connection& c);

// Inserts one order line per given line, in order, numbering the pieces of clothes lines from
// firstPiece on; extra lines get "" and no piece. Returns the new ids in line order. Only inside
// the transactions of createOrder and addItemsToOrder.
std::vector<std::string> insertOrderLines(sql::Connection& c, const std::string& orderId,
                                          const std::string& orderNumber, const std::vector<DraftLine>& lines,
                                          std::int64_t firstPiece);

// What the Counter's save hands over.
struct NewOrder {
    std::optional<std::string> userId; // who takes the order in
    std::string customerId;
    std::int64_t deposit = 0;
    std::string depositMethod = "cash";
    std::int64_t discount = 0;
    std::optional<std::string> discountLabel; // "Regular (10%)"
    sql::DateTime readyBy;
    // Billable lines: items with packages applied, then the pickup and delivery lines.
    std::vector<DraftLine> lines;
    std::string notes;
    std::string orderType;
    std::optional<PackageSale> packageSale;
};

// Stores the order whole in one transaction (a savepoint when the caller has one open, as the
// Counter's save does): its number, the row, the package sold with it and the carry-over of the
// customer's running packages, the lines with their tags, the deposit and the activity entries.
// Any failure leaves nothing behind, the number included, and reaches the caller. Returns the
// new order's id.
std::string createOrder(sql::Connection& c, const NewOrder& order);

struct AddedItems {
    std::vector<std::string> ids; // the new lines, in line order; empty when refused
    std::optional<std::string> refusal;
};

// Appends lines to an open order in one transaction, numbering their tags after every tag the
// order ever had, and adds them to its subtotal. An order collected or cancelled meanwhile
// (maybe on another device) is refused with nothing written. Throws when the order is missing.
AddedItems addItemsToOrder(sql::Connection& c, const std::string& orderId, const std::vector<DraftLine>& lines,
                           const std::optional<std::string>& userId);

} // namespace vp::orders
