/*
 * Writes the money columns of orders that already exist. setOrderSubtotal treats a new subtotal as
 * an edit of one order and raises its revision, while recomputeOrderTotals loads the discounts,
 * payments and live lines of many orders, groups them in memory by order id and stores what
 * orderMoney makes of them, leaving revision and updated_at alone.
 */
#include "orders/order_subtotal.h"

#include "shell/activity_log.h"
#include "shell/problem_log.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace vp::orders {

namespace {

// A statement's IN list stays well under SQLite's limit on bound values.
constexpr std::size_t kTotalsChunk = 200;

// 3 gives "?, ?, ?". 0 would give an empty text, but the loop below stops before asking for it.
std::string placeholders(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

// Only a value held as an integer counts; null, text or a real gives none, which
// recomputeOrderTotals reads as 0.
std::optional<std::int64_t> integerOf(const sql::SqlValue& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    return std::nullopt;
}

// SQLite can hold a whole number as an integer, so 2 is taken as 2.0. Null stays none, which keeps
// a line without a weight apart from one weighing 0.
std::optional<double> weightOf(const sql::SqlValue& v)
{
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    return std::nullopt;
}

struct StoredOrder {
    std::string number;
    std::int64_t discount = 0;
    std::vector<StoredLineAmount> lines;
    std::vector<std::int64_t> payments;
};

} // namespace

void setOrderSubtotal(sql::Connection& c, const db::Order& order, std::int64_t subtotal)
{
    db::OrdersCompanion set;
    set.subtotal = subtotal;
    // The discount comes from the order passed in and is not read again, so that row must be
    // current.
    set.total = orderTotal(subtotal, order.discount);
    set.revision = addMoney(order.revision, 1);
    set.updatedAt = c.now();
    c.transaction([&] {
        // Any count other than one row throws, so a missing order cannot pass as updated.
        if (c.update(set, "id = ?", {order.id}) != 1)
            throw std::runtime_error("The order " + order.number + " is no longer on this device.");
    });
}

void recomputeOrderTotals(sql::Connection& c, const std::set<std::string>& orderIds)
{
    const std::vector<std::string> ids(orderIds.begin(), orderIds.end());
    // 450 ids run as chunks of 200, 200 and 50; an empty set runs no query.
    for (std::size_t from = 0; from < ids.size(); from += kTotalsChunk) {
        const std::size_t n = std::min(kTotalsChunk, ids.size() - from);
        const sql::SqlArgs args(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                ids.begin() + static_cast<std::ptrdiff_t>(from + n));
        const std::string in = "(" + placeholders(n) + ")";
        std::map<std::string, StoredOrder> orders;
        for (const auto& r : c.query("SELECT id, number, discount FROM orders WHERE id IN " + in, args)) {
            // Only orders found here get an entry, so ids this device does not hold are passed
            // over without an error.
            StoredOrder& o = orders[r.text(0)];
            o.number = r.text(1);
            o.discount = integerOf(r.at(2)).value_or(0);
        }
        // Uses find and not [], which would create an entry for an order that was not read.
        // Payments and lines are read separately because joining both would repeat each payment
        // for every line.
        for (const auto& r : c.query("SELECT order_id, amount FROM payments WHERE order_id IN " + in, args))
            if (auto it = orders.find(r.text(0)); it != orders.end())
                it->second.payments.push_back(integerOf(r.at(1)).value_or(0));
        for (const auto& r : c.query("SELECT order_id, unit_price, qty, weight_kg FROM order_items "
                                     "WHERE deleted_at IS NULL AND order_id IN " + in,
                                     args))
            if (auto it = orders.find(r.text(0)); it != orders.end())
                it->second.lines.push_back(
                    StoredLineAmount{integerOf(r.at(1)).value_or(0), integerOf(r.at(2)).value_or(0), weightOf(r.at(3))});
        for (const auto& [id, o] : orders) {
            OrderMoney money;
            // Caught for each order, so one that overflows is logged and skipped while the rest of
            // the chunk is still written.
            try {
                money = orderMoney(o.lines, o.discount, o.payments);
            } catch (const MoneyOverflowError& e) {
                shell::writeLog("order totals " + id, e.what());
                shell::logActivity(c, shell::action::kSyncConflict,
                                   "The amounts on order #" + o.number +
                                       " no longer add up: lines from two devices together are too large, so its "
                                       "total was left as it was. Check its lines and remove any entered twice.",
                                   id);
                continue;
            }
            // The empty last argument names no table, so unlike the update in recordPayment this
            // one does not itself announce a change of orders.
            c.write("UPDATE orders SET paid = ?, subtotal = ?, total = ? WHERE id = ?",
                    {money.paid, money.subtotal, money.total, id}, {});
        }
    }
}

} // namespace vp::orders
