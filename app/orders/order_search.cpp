#include "orders/order_search.h"

#include "customers/phone_numbers.h"
#include "database/database_providers.h"
#include "orders/tag_codes.h"
#include "platform/sql/like_pattern.h"

#include <QObject>
#include <QString>

#include <memory>

namespace vp::orders {

namespace {

QString qtText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::vector<OrderWithCustomer> joinedRows(sql::Connection& c, const std::string& tail, const sql::SqlArgs& args)
{
    const auto rows = c.selectJoined<db::Order, db::Customer>(
        "FROM orders JOIN customers ON customers.id = orders.customer_id " + tail, args);
    std::vector<OrderWithCustomer> out;
    out.reserve(rows.size());
    for (const auto& [order, customer] : rows)
        if (order && customer)
            out.push_back({*order, *customer});
    return out;
}

// A provider member fed by a watched query; the query stops with the member.
template <class R>
state::AsyncValue<R> watched(state::Ref<state::AsyncValue<R>>& ref,
                             const std::function<sql::WatchHandle(sql::Database&, QObject*, std::function<void(const R&)>,
                                                                  std::function<void(std::exception_ptr)>)>& start)
{
    using Value = state::AsyncValue<R>;
    auto database = ref.read(db::databaseProvider);
    auto context = std::make_shared<QObject>();
    auto watch = start(
        database->db(), context.get(), [&ref](const R& rows) { ref.set(Value::data(rows)); },
        [&ref](std::exception_ptr e) { ref.set(Value::error(e)); });
    ref.onDispose([watch, context]() mutable {
        watch->stop();
        context.reset();
    });
    return Value::loading();
}

} // namespace

std::vector<OrderWithCustomer> searchOrders(sql::Connection& c, const std::optional<std::string>& status,
                                            std::string_view query)
{
    std::string where = "WHERE orders.deleted_at IS NULL";
    sql::SqlArgs args;
    if (status) {
        where += " AND orders.status = ?";
        args.push_back(*status);
    } else {
        where += " AND orders.status <> ?";
        args.push_back(std::string(kCancelledStatus));
    }

    const std::string q = qtText(query).trimmed().toLower().toStdString();
    if (const auto tag = parseTagCode(q)) {
        // A tag names one order: "0042-3" must not also find "10042" or "00421".
        where += " AND orders.number = ?";
        args.push_back(orderNumberOfTag(*tag));
    } else if (!q.empty()) {
        // The customers are matched once, not once per order: a text that matches nothing then
        // costs one pass over the customers and one over the orders' numbers. LIKE already
        // ignores the case of ASCII letters and SQLite's LOWER() folds no others, so names are
        // compared as stored. The digits hold no wildcard, so instr() finds them in the phone.
        const std::string pattern = sql::containsLikePattern(q);
        const std::string digits = customers::phoneSearchDigits(q);
        where += " AND (orders.number LIKE ? ESCAPE '\\' OR orders.customer_id IN "
                 "(SELECT id FROM customers WHERE name LIKE ? ESCAPE '\\'";
        args.push_back(pattern);
        args.push_back(pattern);
        if (digits.size() >= kPhoneSearchMinDigits) {
            where += " OR instr(phone, ?) > 0";
            args.push_back(digits);
        }
        where += "))";
    }

    // A chip's orders come in list order from its index (idx_orders_live_status, or
    // idx_orders_live_collected for the collected ones), so a chip reads its first 300 entries
    // and sorts nothing; without a chip the reception time index is walked newest first.
    const char* order = status && *status == kCollectedStatus ? " ORDER BY orders.collected_at DESC"
                                                              : " ORDER BY orders.received_at DESC";
    return joinedRows(c, where + order + " LIMIT " + std::to_string(kOrderListLimit), args);
}

sql::WatchHandle watchOrders(sql::Database& db, std::optional<std::string> status, std::string query,
                             QObject* context, std::function<void(const std::vector<OrderWithCustomer>&)> onData,
                             std::function<void(std::exception_ptr)> onError)
{
    return db.watch<std::vector<OrderWithCustomer>>(
        {"orders", "customers"},
        [status = std::move(status), query = std::move(query)](sql::Connection& c) {
            return searchOrders(c, status, query);
        },
        context, std::move(onData), std::move(onError));
}

std::map<std::string, std::int64_t> orderCountsByStatus(sql::Connection& c)
{
    std::map<std::string, std::int64_t> counts;
    // COUNT(*) rather than COUNT(id): the same number (id is never null), so the live orders'
    // status indexes answer without reading the rows.
    for (const auto& row : c.query("SELECT status, COUNT(*) FROM orders WHERE deleted_at IS NULL GROUP BY status"))
        counts[row.text(0)] = row.integer(1);
    return counts;
}

sql::WatchHandle watchOrderCountsByStatus(sql::Database& db, QObject* context,
                                          std::function<void(const std::map<std::string, std::int64_t>&)> onData,
                                          std::function<void(std::exception_ptr)> onError)
{
    return db.watch<std::map<std::string, std::int64_t>>(
        {"orders"}, [](sql::Connection& c) { return orderCountsByStatus(c); }, context, std::move(onData),
        std::move(onError));
}

std::vector<RemovedOrderItem> removedOrderItems(sql::Connection& c)
{
    const auto rows = c.selectJoined<db::OrderItem, db::Order>(
        "FROM order_items JOIN orders ON orders.id = order_items.order_id "
        "WHERE order_items.deleted_at IS NOT NULL ORDER BY order_items.deleted_at DESC LIMIT " +
        std::to_string(kRemovedItemsLimit));
    std::vector<RemovedOrderItem> out;
    out.reserve(rows.size());
    for (const auto& [item, order] : rows)
        if (item && order)
            out.push_back({*item, *order});
    return out;
}

sql::WatchHandle watchRemovedOrderItems(sql::Database& db, QObject* context,
                                        std::function<void(const std::vector<RemovedOrderItem>&)> onData,
                                        std::function<void(std::exception_ptr)> onError)
{
    return db.watch<std::vector<RemovedOrderItem>>(
        {"order_items", "orders"}, [](sql::Connection& c) { return removedOrderItems(c); }, context,
        std::move(onData), std::move(onError));
}

const state::Family<OrderListValue, OrderSearchKey> orderSearchProvider(
    [](state::Ref<OrderListValue>& ref, const OrderSearchKey& key) {
        return watched<std::vector<OrderWithCustomer>>(ref, [&key](sql::Database& db, QObject* context, auto onData,
                                                                    auto onError) {
            return watchOrders(db, key.second, key.first, context, std::move(onData), std::move(onError));
        });
    },
    // One query per list on screen, not one per keystroke ever typed.
    state::Lifetime::ReleaseWhenUnwatched);

const state::Provider<OrderCountsValue> orderCountsByStatusProvider(
    [](state::Ref<OrderCountsValue>& ref) {
        return watched<std::map<std::string, std::int64_t>>(
            ref, [](sql::Database& db, QObject* context, auto onData, auto onError) {
                return watchOrderCountsByStatus(db, context, std::move(onData), std::move(onError));
            });
    },
    state::Lifetime::ReleaseWhenUnwatched);

const state::Provider<OrderListValue> cancelledOrdersProvider(
    [](state::Ref<OrderListValue>& ref) {
        return watched<std::vector<OrderWithCustomer>>(
            ref, [](sql::Database& db, QObject* context, auto onData, auto onError) {
                return watchOrders(db, std::string(kCancelledStatus), {}, context, std::move(onData),
                                   std::move(onError));
            });
    },
    state::Lifetime::ReleaseWhenUnwatched);

const state::Provider<RemovedOrderItemsValue> removedOrderItemsProvider(
    [](state::Ref<RemovedOrderItemsValue>& ref) {
        return watched<std::vector<RemovedOrderItem>>(
            ref, [](sql::Database& db, QObject* context, auto onData, auto onError) {
                return watchRemovedOrderItems(db, context, std::move(onData), std::move(onError));
            });
    },
    state::Lifetime::ReleaseWhenUnwatched);

} // namespace vp::orders
