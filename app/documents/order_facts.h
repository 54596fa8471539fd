#pragma once

// What the documents and the customer texts read off a loaded order besides its rows.

#include "orders/order_detail_facts.h"
#include "orders/order_details.h"
#include "orders/order_stages.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vp::documents {

// The order page's facts, read the same way on paper.
using orders::currentOrderTypeName;
using orders::isPackageSale;
// The pieces of the order: the sum of qty over its clothes lines.
using orders::pieceCount;

// The order's speed names as the order screens show them.
using orders::speedNames;

// The name of a clothes line's speed, or none for a line at normal speed.
std::optional<std::string> lineSpeedName(const orders::OrderDetails& details, const db::OrderItem& line);

// The part of a name before its first blank; the whole name when it has none.
std::string firstName(const std::string& name);

// total − paid, held at the ends of the range instead of overflowing.
std::int64_t amountOwed(const db::Order& order);

} // namespace vp::documents
