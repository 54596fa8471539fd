#pragma once

// The order lists: the one query behind the Orders tab and its search, the count of orders at
// each stage, and the cancelled orders and removed lines that the Trash shows.

#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "orders/order_details.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QObject;

namespace vp::orders {

inline constexpr const char* kCancelledStatus = "cancelled";
inline constexpr const char* kCollectedStatus = "collected";

// The most orders one list or search shows, the newest first.
inline constexpr int kOrderListLimit = 300;
// The most removed lines the Trash lists.
inline constexpr int kRemovedItemsLimit = 200;
// A search needs this many phoneSearchDigits before it looks into phones: shorter runs of digits
// are order numbers far more often than pieces of a phone.
inline constexpr std::size_t kPhoneSearchMinDigits = 5;

// The live orders (not removed) with their customers, at most kOrderListLimit.
// - status: only orders with that status; none: every order but the cancelled ones.
// - query (trimmed, any case): a tag code as parseTagCode reads it (with or without "VP:")
//   finds the order whose number is the code's order part, nothing else; any other text finds
//   orders whose number or customer name holds it, and, when it gives kPhoneSearchMinDigits or
//   more phoneSearchDigits, those whose customer's phone holds the digits. "%" and "_" match
//   themselves. Blank: no condition.
// Newest first: by collection time for the status "collected", else by reception time.
std::vector<OrderWithCustomer> searchOrders(sql::Connection& c, const std::optional<std::string>& status,
                                            std::string_view query);

// searchOrders delivered at once and again after every write to orders or customers.
sql::WatchHandle watchOrders(sql::Database& db, std::optional<std::string> status, std::string query,
                             QObject* context, std::function<void(const std::vector<OrderWithCustomer>&)> onData,
                             std::function<void(std::exception_ptr)> onError = {});

// The number of live orders at each status, cancelled and collected included; a status no
// order has is missing. Read from the counts the connection keeps (database/stage_counts.h)
// once they are filled; until then every order is counted, and the kept counts start from it.
std::map<std::string, std::int64_t> orderCountsByStatus(sql::Connection& c);

// The same counts, delivered once the connection's kept counts are filled (filling them a
// bounded step per run until then) and again after every write to orders.
sql::WatchHandle watchOrderCountsByStatus(sql::Database& db, QObject* context,
                                          std::function<void(const std::map<std::string, std::int64_t>&)> onData,
                                          std::function<void(std::exception_ptr)> onError = {});

// A removed line with its order (removed orders included).
struct RemovedOrderItem {
    db::OrderItem item;
    db::Order order;

    friend bool operator==(const RemovedOrderItem&, const RemovedOrderItem&) = default;
};

// The removed lines, the most recently removed first, at most kRemovedItemsLimit.
std::vector<RemovedOrderItem> removedOrderItems(sql::Connection& c);

sql::WatchHandle watchRemovedOrderItems(sql::Database& db, QObject* context,
                                        std::function<void(const std::vector<RemovedOrderItem>&)> onData,
                                        std::function<void(std::exception_ptr)> onError = {});

using OrderListValue = state::AsyncValue<std::vector<OrderWithCustomer>>;

// (search text as typed, status or none): the key of one list on screen.
using OrderSearchKey = std::pair<std::string, std::optional<std::string>>;

// watchOrders for the key's status and text. Each text and status is its own member; its query
// stops once no screen watches it.
extern const state::Family<OrderListValue, OrderSearchKey> orderSearchProvider;

using OrderCountsValue = state::AsyncValue<std::map<std::string, std::int64_t>>;

// watchOrderCountsByStatus, for the stage chips.
extern const state::Provider<OrderCountsValue> orderCountsByStatusProvider;

// watchOrders of the cancelled orders; released when nothing watches it.
extern const state::Provider<OrderListValue> cancelledOrdersProvider;

using RemovedOrderItemsValue = state::AsyncValue<std::vector<RemovedOrderItem>>;

// watchRemovedOrderItems; released when nothing watches it.
extern const state::Provider<RemovedOrderItemsValue> removedOrderItemsProvider;

} // namespace vp::orders
