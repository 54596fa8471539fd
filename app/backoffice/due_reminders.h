#pragma once

#include "platform/sql/connection.h"

#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The plan of desktop reminders about orders that are due and not marked ready: an hour before a
// due time, at the due time, and a morning summary at the shop's opening hour. Times are
// instants (milliseconds since 1970 UTC); the shop's time zone turns them into days and clock
// times, so a summer-time change neither repeats nor skips an entry.
namespace vp::backoffice {

inline constexpr int kDefaultOpenHour = 8;
inline constexpr std::size_t kMostPlannedReminders = 40;

// One open order as the planner sees it.
struct ReminderOrder {
    std::string customerName;
    std::int64_t dueAtMs = 0;
    std::string number;
};

struct PlannedReminder {
    std::int64_t atMs = 0;
    std::string title;
    std::string body;

    bool operator==(const PlannedReminder&) const = default;
};

// The plan after `fromMs` (entries strictly after it), up to 40 earliest, sorted by time.
std::vector<PlannedReminder> planReminders(const std::vector<ReminderOrder>& orders, std::int64_t fromMs,
                                           int openHour, const QTimeZone& zone);

// "#" + number + " " + first name for the first four, ", " between, and " and N more".
std::string reminderOrderList(const std::vector<const ReminderOrder*>& group);

// The opening hour from the open_hour setting: a whole number 0 to 23, else 8.
int openHourFrom(const std::optional<std::string>& text);

// Whether the due_reminders setting leaves reminders on: anything but "false".
bool remindersOn(const std::optional<std::string>& text);

// The orders not deleted and not ready, collected or cancelled, with their customers' names,
// in the order the database gives them.
std::vector<ReminderOrder> openOrdersForReminders(sql::Connection& c);

// The notification's number: the entry's minute since 1970 plus a hash of its title, in 31 bits.
std::uint32_t reminderNotificationId(const PlannedReminder& entry);

} // namespace vp::backoffice
