#pragma once

// Reminding customers to collect clothes that are ready: how long an order has waited, which
// orders wait long enough, when each was last reminded, and the activity entry of a reminder.

#include "database/tables/activity_log.h"
#include "database/tables/orders.h"
#include "orders/order_details.h"
#include "orders/order_search.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"
#include "shell/activity_log_mark.h"

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace vp::orders {

// The waits a person can pick from, in days; the screen starts on the second.
inline constexpr std::array<int, 4> kReminderWaitChoices{0, 3, 7, 14};
inline constexpr int kDefaultMinDaysWaiting = 3;

// When the clothes became ready: ready_at, or updated_at for an order that has none.
sql::DateTime readySince(const db::Order& order);

// Whole days from readySince to the clock's now, rounded down (47 hours is 1 day). A time
// ahead of the clock (another device's clock running fast) counts as 0, not as a negative wait.
int daysReady(const db::Order& order, const Clock& clock);

// The orders whose daysReady is at least minDays, the longest wait first.
std::vector<OrderWithCustomer> ordersWaitingAtLeast(const std::vector<OrderWithCustomer>& ready, int minDays,
                                                    const Clock& clock);

// The list the reminders go over: orderSearchProvider for the stage "ready" and no text (live
// orders at that stage with their customers, newest received first, at most 300).
OrderSearchKey readyOrdersKey();

// Order id -> the time of its newest "reminder" entry. Removed entries count as well: the
// customer was reminded all the same.
using LastReminders = std::map<std::string, sql::DateTime>;
LastReminders selectLastReminders(sql::Connection& c);

// selectLastReminders kept up to date from the rows written since its last refresh, so a change
// to the log costs a look at the new rows, not a pass over all of them. It remembers, per
// order, the row that gave the newest time; when such a row is gone (pruned, or deleted by a
// sync) only its order is looked up again, among the rows no newer than it.
class LastRemindersSince {
public:
    // The same map selectLastReminders returns at this moment.
    LastReminders refresh(sql::Connection& c);

private:
    struct Newest {
        std::int64_t t = 0;     // created_at, whole seconds
        std::int64_t rowid = 0; // a row that has it
    };
    void readAll(sql::Connection& c, const shell::ActivityLogMark& upTo);
    void recheckGone(sql::Connection& c, std::int64_t upToRowid);
    void mergeNew(sql::Connection& c, std::int64_t afterRowid, std::int64_t upToRowid);

    std::mutex lock_;
    std::map<std::string, Newest> byOrder_;
    std::optional<shell::ActivityLogMark> mark_;
};

sql::WatchHandle watchLastReminders(sql::Database& db, QObject* context,
                                    std::function<void(const LastReminders&)> onData,
                                    std::function<void(std::exception_ptr)> onError = {});

using LastRemindersValue = state::AsyncValue<LastReminders>;

// The last reminders, brought up to date after every change of the activity log; released once
// unwatched.
extern const state::Provider<LastRemindersValue> lastReminderProvider;

// "Reminded Ada Obi on WhatsApp: #0012 ready since 3 February 2026".
std::string reminderActivityText(const OrderWithCustomer& row);

// The "reminder" entry for the order, by the user (none when nobody is signed in). Written
// once WhatsApp was opened with the reminder; whether it was then sent nobody can tell.
db::Activity logReminder(sql::Connection& c, const OrderWithCustomer& row, const std::optional<std::string>& userId);

} // namespace vp::orders
