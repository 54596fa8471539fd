#include "orders/order_search.h"

#include "customers/phone_numbers.h"
#include "database/database_providers.h"
#include "database/search_index.h"
#include "database/stage_counts.h"
#include "orders/tag_codes.h"
#include "platform/sql/like_pattern.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vp::orders {

namespace {

QString qtText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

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

// The list's orders picked by row number, newest first by `column`: the sort carries only row
// numbers and the few it keeps are joined afterwards (a tenth of the time of sorting joined
// rows). An order whose customer row is missing is left out after the limit instead of before
// it; the join keeps every other.
std::vector<OrderWithCustomer> pickedByRowid(sql::Connection& c, const std::string& rowids, const char* column,
                                             const sql::SqlArgs& args)
{
    return selectOrdersWithCustomers(
        c, std::string("WHERE orders.rowid IN (") + rowids + ") ORDER BY orders." + column + " DESC", args);
}

// pickedByRowid for row numbers already found, each bound.
std::vector<OrderWithCustomer> pickedByRowids(sql::Connection& c, const std::vector<std::int64_t>& rowids,
                                              const char* column)
{
    std::string marks;
    sql::SqlArgs args;
    for (const auto rowid : rowids) {
        marks += marks.empty() ? "?" : ", ?";
        args.push_back(rowid);
    }
    return pickedByRowid(c, marks, column, args);
}

// How many of the newest orders a list first looks among before it reads further back.
constexpr std::int64_t kNewestOrdersWindow = 10'000;

// The list when the newest kNewestOrdersWindow orders already hold 300 of its orders: those are
// then the newest 300, found by walking the reception-time index from the newest and stopping
// at the 300th. A text that most names hold ("a") or a stage most recent orders are at
// ("ready") is answered from a few hundred rows instead of every order that holds it. None when
// the window holds fewer (the caller's plan then reads further back) or the shop has fewer
// orders than the window. `test` is the list's condition over `orders` joined with `customers`.
std::optional<std::vector<OrderWithCustomer>> filledFromNewestOrders(sql::Connection& c, const std::string& test,
                                                                     const sql::SqlArgs& args)
{
    const auto floor = c.query("SELECT received_at FROM orders INDEXED BY idx_orders_received "
                               "ORDER BY received_at DESC LIMIT 1 OFFSET ?",
                               {kNewestOrdersWindow - 1});
    if (floor.empty() || sql::isNull(floor.front().at(0)))
        return std::nullopt;
    sql::SqlArgs all = args;
    all.push_back(floor.front().integer(0));
    const auto rowids = c.query("SELECT orders.rowid FROM orders INDEXED BY idx_orders_received "
                                "JOIN customers ON customers.id = orders.customer_id " +
                                    test + " AND orders.received_at >= ? ORDER BY orders.received_at DESC LIMIT " +
                                    std::to_string(kOrderListLimit),
                                all);
    if (rowids.size() < static_cast<std::size_t>(kOrderListLimit))
        return std::nullopt;
    std::vector<std::int64_t> picked;
    picked.reserve(rowids.size());
    for (const auto& row : rowids)
        picked.push_back(row.integer(0));
    return pickedByRowids(c, picked, "received_at");
}

// Whether the kept counts show fewer live orders of the status than a list holds: the newest
// orders cannot fill the list then, so looking among them first would only cost a walk.
bool fewerThanAList(sql::Connection& c, const std::string& status)
{
    const auto kept = db::keptStageCounts(c);
    if (!kept)
        return false;
    const auto found = kept->find(status);
    return found == kept->end() || found->second < kOrderListLimit;
}

// Whether so many orders have this status that walking every order newest first meets the
// list's 300 of them sooner than looking each of them up and sorting them all. With n orders of
// which k have the status, the walk reads about 300 * n / k rows and the lookup k, so the walk
// wins from k = sqrt(300 * n). The status index alone answers the count, reading no row, and
// the count stops at that bound. The planner cannot know this without statistics, which a
// shop's file does not have.
bool statusIsCommon(sql::Connection& c, const std::string& status)
{
    if (const auto kept = db::keptStageCounts(c)) {
        // The live orders are what the lists show; the kept counts know them without a read.
        std::int64_t total = 0;
        for (const auto& [s, n] : *kept)
            total += n;
        const auto bound = static_cast<std::int64_t>(std::ceil(std::sqrt(double(kOrderListLimit) * double(total))));
        const auto found = kept->find(status);
        return bound > 0 && found != kept->end() && found->second >= bound;
    }
    const auto total = c.query("SELECT COUNT(*) FROM orders").front().integer(0);
    const auto bound = static_cast<std::int64_t>(std::ceil(std::sqrt(double(kOrderListLimit) * double(total))));
    if (bound == 0)
        return false;
    const auto found = c.query("SELECT COUNT(*) FROM (SELECT 1 FROM orders WHERE status = ? LIMIT ?)",
                               {status, bound})
                           .front()
                           .integer(0);
    return found >= bound;
}

// The newest orders of a common status: the reception-time index walked newest first (the
// unary "+" keeps the planner off the status index, which would fetch and sort every one).
std::vector<OrderWithCustomer> newestOfCommonStatus(sql::Connection& c, const std::string& status)
{
    return selectOrdersWithCustomers(
        c,
        "WHERE orders.deleted_at IS NULL AND +orders.status = ? ORDER BY orders.received_at DESC "
        "LIMIT " + std::to_string(kOrderListLimit),
        {status});
}

// The last collected orders when most orders are collected. No index orders them by collection
// time, so every row is read once; what makes that cheap is sorting only the few that can be
// among the last 300. The 300 collected most recently received give a collection time that at
// least 300 collected orders reach, so the last 300 all reach it too.
std::optional<std::vector<OrderWithCustomer>> lastCollectedOfCommonStatus(sql::Connection& c, const std::string& status)
{
    const auto recent = c.query("SELECT collected_at FROM orders WHERE deleted_at IS NULL AND +status = ? "
                                "ORDER BY received_at DESC LIMIT ?",
                                {status, std::int64_t{kOrderListLimit}});
    if (recent.size() < static_cast<std::size_t>(kOrderListLimit))
        return std::nullopt;
    std::int64_t floor = 0;
    bool first = true;
    for (const auto& row : recent) {
        // An order marked collected without a time sorts last; the plain sort places it.
        if (sql::isNull(row.at(0)))
            return std::nullopt;
        floor = first ? row.integer(0) : std::min(floor, row.integer(0));
        first = false;
    }
    return pickedByRowid(c,
                         "SELECT rowid FROM orders NOT INDEXED WHERE collected_at >= ? AND deleted_at IS NULL "
                         "AND status = ? ORDER BY collected_at DESC LIMIT " + std::to_string(kOrderListLimit),
                         "collected_at", {floor, status});
}

// Every live order counted by the status index alone (it reads no row), less the removed
// ones, found by one pass over the rows that sorts only those few. Grouping the live rows
// directly reads each row through the index or sorts them all: three to six times slower. A
// status whose every order is removed is left out, as the live count would leave it.
std::map<std::string, std::int64_t> countEveryOrder(sql::Connection& c)
{
    std::map<std::string, std::int64_t> counts;
    for (const auto& row : c.query("SELECT status, SUM(n) FROM ("
                                   "SELECT status, COUNT(*) AS n FROM orders GROUP BY status "
                                   "UNION ALL "
                                   "SELECT status, -COUNT(*) FROM orders NOT INDEXED WHERE deleted_at IS NOT NULL "
                                   "GROUP BY status) "
                                   "GROUP BY status HAVING SUM(n) > 0"))
        counts[row.text(0)] = row.integer(1);
    return counts;
}

// The kept counts; while they are not filled, one step of filling them, and the counts only
// when that step was the last. A connection that keeps none counts every order.
std::optional<std::map<std::string, std::int64_t>> keptOrOneFillStep(sql::Connection& c)
{
    if (auto kept = db::keptStageCounts(c))
        return kept;
    if (!db::keepsStageCounts(c))
        return countEveryOrder(c);
    if (!db::fillStageCountsStep(c))
        return std::nullopt;
    return db::keptStageCounts(c);
}

// The orders whose number or customer holds a text of kSearchIndexMinChars or more, found
// through the search index. The index names the rows that may hold the text (it finds a
// superset of what LIKE and instr() find); the plain statement's conditions, tested on the real
// order and its customer, decide. `where` and `args` hold the removal and status conditions.
std::vector<OrderWithCustomer> searchTextByIndex(sql::Connection& c, const std::string& where,
                                                 const sql::SqlArgs& args, const std::string& q, bool byCollection)
{
    const std::string pattern = sql::containsLikePattern(q);
    const std::string digits = customers::phoneSearchDigits(q);
    const bool byPhone = digits.size() >= kPhoneSearchMinDigits;
    const std::string numberMatch = db::searchIndexPhrase(q);
    std::string customerMatch = "name : " + db::searchIndexPhrase(q);
    if (byPhone)
        customerMatch += " OR phone : " + db::searchIndexPhrase(digits);

    // The plain statement's test of the text. The order's customer is the one row whose id is
    // its customer_id, so testing the joined row is the same as asking whether customer_id is
    // among the customers that hold the text, without first finding every one of them.
    std::string textTest = " AND (orders.number LIKE ? ESCAPE '\\' OR customers.name LIKE ? ESCAPE '\\'";
    sql::SqlArgs textArgs{pattern, pattern};
    if (byPhone) {
        textTest += " OR instr(customers.phone, ?) > 0";
        textArgs.push_back(digits);
    }
    textTest += ")";

    // The index folds the case of every letter and LIKE only that of ASCII ones: "ольга" is
    // a candidate for every "Ольга" and holds for none. The customers the index names are tested
    // at once, so such a text neither counts as common nor gathers their orders.
    std::string customerTest = " AND (customers.name LIKE ? ESCAPE '\\'";
    sql::SqlArgs customerArgs{pattern};
    if (byPhone) {
        customerTest += " OR instr(customers.phone, ?) > 0";
        customerArgs.push_back(digits);
    }
    customerTest += ")";

    const std::string limit = " LIMIT " + std::to_string(kOrderListLimit);
    const char* column = byCollection ? "collected_at" : "received_at";
    // How many orders may hold the text, counted up to the bound where walking the orders newest
    // first meets the list's 300 sooner than reading every one of them (see statusIsCommon).
    // The count reads the indexes and stops at the bound: a common name is not gathered whole.
    bool common = false;
    if (!byCollection) {
        const auto total = c.query("SELECT orders_rows FROM search_index.index_meta WHERE id = 1").front().integer(0);
        const auto bound = static_cast<std::int64_t>(
            std::ceil(std::sqrt(double(kOrderListLimit) * double(std::max<std::int64_t>(total, 0)))));
        sql::SqlArgs countArgs{numberMatch, customerMatch};
        countArgs.insert(countArgs.end(), customerArgs.begin(), customerArgs.end());
        countArgs.push_back(bound);
        common = bound > 0 &&
                 c.query("SELECT COUNT(*) FROM (SELECT 1 FROM search_index.order_numbers WHERE order_numbers MATCH ? "
                         "UNION ALL SELECT 1 FROM search_index.customer_texts "
                         "JOIN customers ON customers.rowid = customer_texts.rowid "
                         "JOIN orders ON orders.customer_id = customers.id WHERE customer_texts MATCH ?" +
                             customerTest + " LIMIT ?)",
                         countArgs)
                         .front()
                         .integer(0) >= bound;
    }

    sql::SqlArgs all = args;
    std::string rowids;
    if (common) {
        // Many orders may hold it (a common name): the newest orders are walked through the
        // reception-time index and each is tested with its customer, until the list is full.
        rowids = "SELECT orders.rowid FROM orders INDEXED BY idx_orders_received "
                 "JOIN customers ON customers.id = orders.customer_id " +
                 where + textTest + " ORDER BY orders.received_at DESC" + limit;
    } else {
        // Few: each candidate is read and tested, and only their row numbers are sorted.
        rowids = "SELECT orders.rowid FROM orders JOIN customers ON customers.id = orders.customer_id " + where +
                 " AND orders.rowid IN (SELECT rowid FROM search_index.order_numbers WHERE order_numbers MATCH ? "
                 "UNION ALL SELECT rowid FROM orders WHERE customer_id IN (SELECT id FROM customers WHERE rowid IN "
                 "(SELECT rowid FROM search_index.customer_texts WHERE customer_texts MATCH ?)" +
                 customerTest + "))" + textTest + " ORDER BY orders." + column + " DESC" + limit;
        all.push_back(numberMatch);
        all.push_back(customerMatch);
        all.insert(all.end(), customerArgs.begin(), customerArgs.end());
    }
    all.insert(all.end(), textArgs.begin(), textArgs.end());
    return pickedByRowid(c, rowids, column, all);
}

} // namespace

std::vector<OrderWithCustomer> searchOrders(sql::Connection& c, const std::optional<std::string>& status,
                                            std::string_view query)
{
    const std::string q = qtText(query).trimmed().toLower().toStdString();
    const bool byCollection = status && *status == kCollectedStatus;
    if (byCollection && q.empty()) {
        // The connection's window of recent collections names the newest ones outright.
        if (const auto rowids = db::lastCollectedRowids(c, kOrderListLimit))
            return pickedByRowids(c, *rowids, "collected_at");
    }
    if (status && q.empty() && statusIsCommon(c, *status)) {
        if (!byCollection)
            return newestOfCommonStatus(c, *status);
        if (auto found = lastCollectedOfCommonStatus(c, *status))
            return std::move(*found);
    }

    std::string where = "WHERE orders.deleted_at IS NULL";
    sql::SqlArgs args;
    if (status) {
        where += " AND orders.status = ?";
        args.push_back(*status);
    } else {
        where += " AND orders.status <> ?";
        args.push_back(std::string(kCancelledStatus));
    }

    if (const auto tag = parseTagCode(q)) {
        // A tag names one order: "0042-3" must not also find "10042" or "00421".
        where += " AND orders.number = ?";
        args.push_back(orderNumberOfTag(*tag));
    } else if (!q.empty() && db::searchIndexApplies(q) && db::searchIndexReady(c)) {
        return searchTextByIndex(c, where, args, q, byCollection);
    } else if (!q.empty()) {
        if (!byCollection) {
            const std::string pattern = sql::containsLikePattern(q);
            const std::string digits = customers::phoneSearchDigits(q);
            std::string test = where + " AND (orders.number LIKE ? ESCAPE '\\' OR customers.name LIKE ? ESCAPE '\\'";
            sql::SqlArgs testArgs = args;
            testArgs.push_back(pattern);
            testArgs.push_back(pattern);
            if (digits.size() >= kPhoneSearchMinDigits) {
                test += " OR instr(customers.phone, ?) > 0";
                testArgs.push_back(digits);
            }
            test += ")";
            if (auto found = filledFromNewestOrders(c, test, testArgs))
                return std::move(*found);
        }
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

    const std::string limit = " LIMIT " + std::to_string(kOrderListLimit);
    if (status && q.empty() && !byCollection && !fewerThanAList(c, *status))
        if (auto found = filledFromNewestOrders(c, where, args))
            return std::move(*found);
    if (byCollection)
        return pickedByRowid(c, "SELECT orders.rowid FROM orders " + where + " ORDER BY orders.collected_at DESC" + limit,
                             "collected_at", args);
    if (status && q.empty())
        // A rare status: its few orders are found through the status index, their row numbers sorted.
        return pickedByRowid(c, "SELECT orders.rowid FROM orders " + where + " ORDER BY orders.received_at DESC" + limit,
                             "received_at", args);
    return selectOrdersWithCustomers(c, where + " ORDER BY orders.received_at DESC" + limit, args);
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
    if (auto kept = db::keptStageCounts(c))
        return std::move(*kept);
    auto counts = countEveryOrder(c);
    // Counted in this job, with no write in between: exact, so the kept counts start from it.
    db::adoptStageCounts(c, counts);
    return counts;
}

sql::WatchHandle watchOrderCountsByStatus(sql::Database& db, QObject* context,
                                          std::function<void(const std::map<std::string, std::int64_t>&)> onData,
                                          std::function<void(std::exception_ptr)> onError)
{
    // While the kept counts are not filled, each run fills one step of them and delivers
    // nothing (the chips read as loading), then runs again at once for the next step: the
    // worker is never held by a count of every order, and what the cashier does meanwhile runs
    // between the steps.
    using Counts = std::map<std::string, std::int64_t>;
    auto self = std::make_shared<std::weak_ptr<sql::WatchBase>>();
    auto handle = db.watch<std::optional<Counts>>(
        {"orders"}, [](sql::Connection& c) { return keptOrOneFillStep(c); }, context,
        [self, onData = std::move(onData)](const std::optional<Counts>& counts) {
            if (counts)
                onData(*counts);
            else if (auto watch = self->lock())
                watch->trigger();
        },
        std::move(onError));
    *self = handle;
    return handle;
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
