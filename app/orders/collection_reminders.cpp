#include "orders/collection_reminders.h"

#include "database/database_providers.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"

#include <QObject>

#include <algorithm>
#include <memory>

namespace vp::orders {

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr int kReadyListLimit = 300;

} // namespace

sql::DateTime readySince(const db::Order& order)
{
    return order.readyAt.value_or(order.updatedAt);
}

int daysReady(const db::Order& order, const Clock& clock)
{
    const std::int64_t waited = clock.nowMs() - readySince(order).ms;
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
        return readySince(a.order) < readySince(b.order);
    });
    return out;
}

std::vector<OrderWithCustomer> selectReadyOrders(sql::Connection& c)
{
    const auto rows = c.selectJoined<db::Order, db::Customer>(
        "FROM orders JOIN customers ON customers.id = orders.customer_id "
        "WHERE orders.deleted_at IS NULL AND orders.status = ? ORDER BY orders.received_at DESC LIMIT ?",
        {std::string("ready"), static_cast<std::int64_t>(kReadyListLimit)});
    std::vector<OrderWithCustomer> out;
    out.reserve(rows.size());
    for (const auto& [order, customer] : rows)
        if (order && customer)
            out.push_back(OrderWithCustomer{*order, *customer});
    return out;
}

const state::Provider<ReadyOrdersValue> readyOrdersProvider(
    [](state::Ref<ReadyOrdersValue>& ref) {
        auto db = ref.read(db::databaseProvider);
        auto context = std::make_shared<QObject>();
        auto watch = db->db().watch<std::vector<OrderWithCustomer>>(
            {"orders", "customers"}, [](sql::Connection& c) { return selectReadyOrders(c); }, context.get(),
            [&ref](const std::vector<OrderWithCustomer>& rows) { ref.set(ReadyOrdersValue::data(rows)); },
            [&ref](std::exception_ptr e) { ref.set(ReadyOrdersValue::error(e)); });
        ref.onDispose([watch, context]() mutable {
            watch->stop();
            context.reset();
        });
        return ReadyOrdersValue::loading();
    },
    state::Lifetime::ReleaseWhenUnwatched);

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

sql::WatchHandle watchLastReminders(sql::Database& db, QObject* context,
                                    std::function<void(const LastReminders&)> onData,
                                    std::function<void(std::exception_ptr)> onError)
{
    return db.watch<LastReminders>({"activity_log"}, [](sql::Connection& c) { return selectLastReminders(c); },
                                   context, std::move(onData), std::move(onError));
}

const state::Provider<LastRemindersValue> lastReminderProvider(
    [](state::Ref<LastRemindersValue>& ref) {
        auto db = ref.read(db::databaseProvider);
        auto context = std::make_shared<QObject>();
        auto watch = watchLastReminders(
            db->db(), context.get(), [&ref](const LastReminders& map) { ref.set(LastRemindersValue::data(map)); },
            [&ref](std::exception_ptr e) { ref.set(LastRemindersValue::error(e)); });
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
    return shell::logActivity(c, shell::action::kReminder, reminderActivityText(row), row.order.id, userId);
}

} // namespace vp::orders
