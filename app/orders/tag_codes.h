#pragma once

// Garment tag codes: an order's pieces numbered from its stored tag ranges, a typed or scanned
// code read back, and the order a code belongs to.

#include "database/tables/order_items.h"
#include "orders/order_details.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::orders {

// What the tag symbols carry in front of the code; a scanner then sends Enter.
inline constexpr std::string_view kScannerPrefix = "VP:";

// The count of hand-over checks now open. The tag scanner stays silent while it is above 0, as
// the check reads the scan through its own field. Raised and lowered on the UI thread only.
extern int openHandOverChecks;

// One piece of an order: code is the order number, "-" and the piece number.
struct GarmentTag {
    std::string code;
    std::int64_t piece = 0;
    // The pieces of the order's live clothes lines: the sum of their qty.
    std::int64_t pieces = 0;
    db::OrderItem item;

    friend bool operator==(const GarmentTag&, const GarmentTag&) = default;
};

// One tag per piece of the live clothes lines, by piece number. A line's pieces are the numbers
// of its stored tag range; a line without one takes the numbers after the previous line's last.
// A removed line leaves a gap: the numbers of the other pieces never change.
std::vector<GarmentTag> assignTagCodes(const OrderDetails& details);

// The tag code in a typed or scanned text: trimmed, upper-cased, a leading "VP:" dropped, then
// at most one letter A-Z, one or more digits, "-" and one or more digits, nothing else. None for
// anything else.
std::optional<std::string> parseTagCode(std::string_view text);

// The order number of a tag code: the text before its first "-" (all of it without one).
std::string orderNumberOfTag(std::string_view code);

// The live order with that number and its customer; none when there is none. A cancelled order
// is found like any other.
std::optional<OrderWithCustomer> findOrderByTag(sql::Connection& c, const std::string& orderNumber);

// The messages of a tag that opens nothing.
inline constexpr std::string_view kNotATagMessage = "That is not a Vostrapine tag";
std::string noOrderForTagMessage(std::string_view code);

// A scanned or typed text looked up: the order it names, or the message to show instead.
struct TagLookup {
    std::optional<OrderWithCustomer> row;
    std::string message; // empty when row is set

    friend bool operator==(const TagLookup&, const TagLookup&) = default;
};
TagLookup lookUpTag(sql::Connection& c, std::string_view text);

} // namespace vp::orders
