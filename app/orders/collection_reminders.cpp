/*
 * Works out how long ready orders have waited and when each was last reminded, and writes the log
 * entry of a reminder. Waits are computed from the order rows and a clock alone. Last reminders
 * come from the activity log: lastReminderProvider starts a watch on that table, and each run of
 * the watch calls refresh on one shared LastRemindersSince, which updates its per-order map and
 * hands back a fresh copy. An entry written by logReminder reaches the map through that same
 * watch.
 */
#include "orders/collection_reminders.h"

#include "database/database_providers.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>

#include <algorithm>
#include <memory>
#include <set>

namespace vp::orders {

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

} // namespace

sql::DateTime readySince(const db::Order& order)
{
    return order.readyAt.value_or(order.updatedAt);
}

int daysReady(const db::Order& order, const Clock& clock)
{
    const std::int64_t waited = clock.nowMs() - readySince(order).ms;
    // Integer division rounds towards zero, so without this a time 30 hours ahead would give -1
    // and the order would be left out even at a minimum of 0 days.
    if (waited <= 0)
        return 0;
    return static_cast<int>(waited / kDayMs);
}

std::vector<OrderWithCustomer> ordersWaitingAtLeast(const std::vector<OrderWithCustomer>& ready, int minDays,
                                                    const Clock& clock)
{
    std::vector<OrderWithCustomer> out;
    for (const auto& row : ready)
        if (daysReady(row.order, clock) >= minDays)
            out.push_back(row);
    // Equal waits keep the list's own order (newest received first).
    std::stable_sort(out.begin(), out.end(), [](const OrderWithCustomer& a, const OrderWithCustomer& b) {
        // Compares the exact times, not the whole days: of two orders that both count as 3 days,
        // the one ready some hours earlier comes first.
        return readySince(a.order) < readySince(b.order);
    });
    return out;
}

OrderSearchKey readyOrdersKey() { return {std::string(), std::string("ready")}; }

LastReminders selectLastReminders(sql::Connection& c)
{
    const auto rows = c.query("SELECT order_id, MAX(created_at) AS t FROM activity_log "
                              "WHERE action = ? AND order_id IS NOT NULL GROUP BY order_id",
                              {std::string(shell::action::kReminder)});
    LastReminders out;
    for (const auto& row : rows)
        out.emplace(row.text(0), sql::DateTime::fromSeconds(row.integer(1)));
    return out;
}

namespace {

constexpr const char* kNewestPerOrder = "SELECT order_id, MAX(created_at) AS t, rowid FROM activity_log ";

// Lists handed to one statement through json_each.
std::string jsonArray(const std::vector<std::int64_t>& values)
{
    std::string out = "[";
    for (const auto v : values) {
        if (out.size() > 1)
            out += ',';
        out += std::to_string(v);
    }
    return out + "]";
}

std::string jsonArray(const std::vector<std::string>& values)
{
    // Built by Qt because ids are text: quotes and backslashes in them have to be escaped for
    // json_each to read the list.
    QJsonArray array;
    for (const auto& v : values)
        array.append(QString::fromStdString(v));
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

LastReminders LastRemindersSince::refresh(sql::Connection& c)
{
    // byOrder_ and mark_ describe the same moment of the log, so one refresh has to finish before
    // another starts.
    std::lock_guard guard(lock_);
    // The mark is taken before the rows are read and bounds both kinds of read; a row beyond it is
    // left for the next refresh. Without a mark, or when the old one no longer holds, the map is
    // rebuilt from the whole log.
    const auto now = shell::currentActivityLogMark(c);
    if (!mark_ || !shell::activityLogMarkHolds(c, *mark_)) {
        readAll(c, now);
    } else {
        // Lost rows are handled first, while the map still speaks only of rows up to the old mark;
        // mergeNew then covers the rows after it up to the new one. Together the two ranges leave
        // no gap and read no row twice.
        recheckGone(c, mark_->rowid);
        mergeNew(c, mark_->rowid, now.rowid);
    }
    // Moved on only after the reads: if a query throws, the old mark stays and the next refresh
    // goes over the same new rows again.
    mark_ = now;
    LastReminders out;
    for (const auto& [order, newest] : byOrder_)
        out.emplace(order, sql::DateTime::fromSeconds(newest.t));
    return out;
}

void LastRemindersSince::readAll(sql::Connection& c, const shell::ActivityLogMark& upTo)
{
    // With MAX(), SQLite gives the other bare columns from the row holding the maximum.
    byOrder_.clear();
    const auto rows = c.query(std::string(kNewestPerOrder) +
                                  "WHERE action = ? AND order_id IS NOT NULL AND rowid <= ? GROUP BY order_id",
                              {std::string(shell::action::kReminder), upTo.rowid});
    for (const auto& row : rows)
        byOrder_[row.text(0)] = {row.integer(1), row.integer(2)};
}

void LastRemindersSince::recheckGone(sql::Connection& c, std::int64_t upToRowid)
{
    if (byOrder_.empty())
        return;
    std::vector<std::int64_t> rowids;
    rowids.reserve(byOrder_.size());
    for (const auto& [order, newest] : byOrder_)
        rowids.push_back(newest.rowid);
    // Only the remembered row of each order is tested. Losing an older reminder of the same order
    // changes nothing in the map.
    const auto goneRows = c.query("SELECT j.value FROM json_each(?) AS j WHERE NOT EXISTS "
                                  "(SELECT 1 FROM activity_log AS a WHERE a.rowid = j.value)",
                                  {jsonArray(rowids)});
    if (goneRows.empty())
        return;
    std::set<std::int64_t> gone;
    for (const auto& row : goneRows)
        gone.insert(row.integer(0));
    std::vector<std::string> orders;
    std::int64_t latest = 0;
    for (auto it = byOrder_.begin(); it != byOrder_.end();) {
        if (gone.count(it->second.rowid)) {
            orders.push_back(it->first);
            // One bound serves all the affected orders. If rows with times 100 and 250 went, the
            // query looks up to 250; for the first order this finds nothing above 100, as 100 was
            // its newest.
            latest = std::max(latest, it->second.t);
            it = byOrder_.erase(it);
        } else {
            ++it;
        }
    }
    // Among the rows seen before, none of these orders had a reminder newer than the one that
    // went; after a prune that range of the date index holds next to nothing.
    const auto rows = c.query(std::string(kNewestPerOrder) +
                                  "WHERE created_at <= ? AND action = ? AND rowid <= ? "
                                  "AND order_id IN (SELECT value FROM json_each(?)) GROUP BY order_id",
                              {latest, std::string(shell::action::kReminder), upToRowid, jsonArray(orders)});
    // An order with no reminder left among the seen rows gives no result here and stays out of the
    // map, unless mergeNew finds a new one.
    for (const auto& row : rows)
        byOrder_[row.text(0)] = {row.integer(1), row.integer(2)};
}

void LastRemindersSince::mergeNew(sql::Connection& c, std::int64_t afterRowid, std::int64_t upToRowid)
{
    // Only the rows written since the last refresh: a range of row numbers, whatever their dates.
    const auto rows = c.query(std::string(kNewestPerOrder) +
                                  "WHERE rowid > ? AND rowid <= ? AND action = ? AND order_id IS NOT NULL "
                                  "GROUP BY order_id",
                              {afterRowid, upToRowid, std::string(shell::action::kReminder)});
    for (const auto& row : rows) {
        const Newest found{row.integer(1), row.integer(2)};
        auto [it, added] = byOrder_.try_emplace(row.text(0), found);
        // A higher row number doesn't mean a later time, so the times are compared: a new row at
        // 400 leaves a stored 500 in place. On equal times the stored row stays, since both give
        // the same answer.
        if (!added && found.t > it->second.t)
            it->second = found;
    }
}

sql::WatchHandle watchLastReminders(sql::Database& db, QObject* context,
                                    std::function<void(const LastReminders&)> onData,
                                    std::function<void(std::exception_ptr)> onError)
{
    // Shared so that copies of the query function work on the same map and mark, which have to
    // last from one run to the next.
    auto since = std::make_shared<LastRemindersSince>();
    return db.watch<LastReminders>({"activity_log"}, [since](sql::Connection& c) { return since->refresh(c); },
                                   context, std::move(onData), std::move(onError));
}

const state::Provider<LastRemindersValue> lastReminderProvider(
    [](state::Ref<LastRemindersValue>& ref) {
        auto db = ref.read(db::databaseProvider);
        auto context = std::make_shared<QObject>();
        auto watch = watchLastReminders(
            db->db(), context.get(), [&ref](const LastReminders& map) { ref.set(LastRemindersValue::data(map)); },
            [&ref](std::exception_ptr e) { ref.set(LastRemindersValue::error(e)); });
        // The callbacks hold ref by reference, so the watch is stopped when the provider is
        // disposed. This handler also keeps the watch and its context object alive until then; the
        // context is let go only after the stop.
        ref.onDispose([watch, context]() mutable {
            watch->stop();
            context.reset();
        });
        return LastRemindersValue::loading();
    },
    state::Lifetime::ReleaseWhenUnwatched);

std::string reminderActivityText(const OrderWithCustomer& row)
{
    return "Reminded " + row.customer.name + " on WhatsApp: #" + row.order.number + " ready since " +
           shell::formatLongDate(readySince(row.order));
}

db::Activity logReminder(sql::Connection& c, const OrderWithCustomer& row, const std::optional<std::string>& userId)
{
    // The action has to be the one the queries above filter on, or the reminder would be logged
    // but never counted as one.
    return shell::logActivity(c, shell::action::kReminder, reminderActivityText(row), row.order.id, userId);
}

} // namespace vp::orders
