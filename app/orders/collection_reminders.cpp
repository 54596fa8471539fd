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
