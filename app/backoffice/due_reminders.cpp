/*
 * Works out which reminders to show and when, from plain values: the starting instant, opening
 * hour and zone are passed in, so the same input gives the same plan. openOrdersForReminders
 * supplies the orders, and openHourFrom and remindersOn interpret the stored settings.
 * planReminders merges orders due at the same instant into one notice, adds a summary at opening
 * time for each day that needs one, and sorts the result by time. reminderNotificationId then
 * derives a number from a finished entry.
 */
#include "backoffice/due_reminders.h"

#include <QDateTime>

#include <algorithm>
#include <map>

namespace vp::backoffice {

namespace {

constexpr std::int64_t kHourMs = 60LL * 60 * 1000;
constexpr std::int64_t kWindowMs = 72 * kHourMs;
// Today and the three days after it, since 72 hours begun in the middle of a day touch four dates.
constexpr int kSummaryDays = 4;
constexpr std::size_t kListed = 4;

std::string plural(std::size_t n)
{
    return n == 1 ? "" : "s";
}

std::string firstName(const std::string& name)
{
    // Without a space find gives npos, and substr then returns the whole name.
    return name.substr(0, name.find(' '));
}

std::string clockTime(std::int64_t ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString("h:mm AP").toStdString();
}

} // namespace

// Six orders read "#1 Ann, #2 Ben, #3 Cleo, #4 Dan and 2 more"; with exactly four there is no
// ending.
std::string reminderOrderList(const std::vector<const ReminderOrder*>& group)
{
    std::string list;
    for (std::size_t i = 0; i < group.size() && i < kListed; ++i) {
        if (i > 0)
            list += ", ";
        list += "#" + group[i]->number + " " + firstName(group[i]->customerName);
    }
    if (group.size() > kListed)
        list += " and " + std::to_string(group.size() - kListed) + " more";
    return list;
}

std::vector<PlannedReminder> planReminders(const std::vector<ReminderOrder>& orders, std::int64_t fromMs,
                                           int openHour, const QTimeZone& zone)
{
    // The times are worked out first and only the 40 earliest entries get their texts, since
    // turning an instant into a clock time in the shop's zone is what costs.
    enum class Kind { hourBefore, due, summary };
    struct Slot {
        std::int64_t atMs;
        Kind kind;
        std::size_t index; // the group, or the summary
    };
    struct Summary {
        std::size_t dueThatDay = 0;
        std::size_t overdue = 0;
    };

    const std::int64_t windowEnd = fromMs + kWindowMs;
    std::map<std::int64_t, std::vector<const ReminderOrder*>> byDue;
    for (const auto& order : orders)
        if (order.dueAtMs > fromMs && order.dueAtMs < windowEnd)
            byDue[order.dueAtMs].push_back(&order);
    // Points into the map's own nodes, which stay put; byDue must not change or go away while the
    // slots are in use. The orders are likewise pointed to, not copied.
    std::vector<const std::vector<const ReminderOrder*>*> groups;
    std::vector<Slot> timed;
    for (const auto& [due, group] : byDue) {
        const std::size_t g = groups.size();
        groups.push_back(&group);
        // Planning from 10:00, an order due at 11:30 gets notices at 10:30 and 11:30, while one
        // due at 10:40 gets only the second, its earlier notice being already past.
        if (due - kHourMs > fromMs)
            timed.push_back({due - kHourMs, Kind::hourBefore, g});
        timed.push_back({due, Kind::due, g});
    }

    // A calendar day in the shop's zone is the span from its midnight to the next, as instants,
    // so each order is placed in its day without a conversion of its own.
    std::vector<Summary> summaries;
    const QDate today = QDateTime::fromMSecsSinceEpoch(fromMs, zone).date();
    for (int d = 0; d < kSummaryDays; ++d) {
        const QDate day = today.addDays(d);
        const std::int64_t start = QDateTime(day, QTime(openHour, 0), zone).toMSecsSinceEpoch();
        // Planning at 10:00 with opening at 9 skips today's summary and leaves those of the next
        // three days.
        if (start <= fromMs)
            continue;
        const std::int64_t dayStart = QDateTime(day, QTime(0, 0), zone).toMSecsSinceEpoch();
        // Taken from the next date rather than by adding 24 hours, because a day on which the
        // clocks change has 23 or 25.
        const std::int64_t dayEnd = QDateTime(day.addDays(1), QTime(0, 0), zone).toMSecsSinceEpoch();
        Summary summary;
        // Goes through all the orders, not just the window's groups: one overdue for weeks must
        // still count in each morning's summary.
        for (const auto& order : orders) {
            if (order.dueAtMs >= dayStart && order.dueAtMs < dayEnd)
                ++summary.dueThatDay;
            if (order.dueAtMs < start)
                ++summary.overdue;
        }
        if (summary.dueThatDay == 0 && summary.overdue == 0)
            continue;
        // The index is read before the summary is added, so it names the element pushed next.
        timed.push_back({start, Kind::summary, summaries.size()});
        summaries.push_back(summary);
    }
    // Sorted before the cut, so the latest entries are the ones dropped. Being stable, the sort
    // keeps order notices ahead of a summary at the same instant.
    std::stable_sort(timed.begin(), timed.end(), [](const Slot& a, const Slot& b) { return a.atMs < b.atMs; });
    if (timed.size() > kMostPlannedReminders)
        timed.resize(kMostPlannedReminders);

    std::vector<PlannedReminder> plan;
    plan.reserve(timed.size());
    for (const Slot& slot : timed) {
        if (slot.kind == Kind::summary) {
            const Summary& s = summaries[slot.index];
            // No order due that day means some are overdue, since a summary with both counts at
            // zero was never added.
            if (s.dueThatDay == 0) {
                plan.push_back({slot.atMs, std::to_string(s.overdue) + " order" + plural(s.overdue) + " overdue",
                                "Not marked ready yet. Open Vostrapine to see them."});
            } else {
                plan.push_back({slot.atMs, "Today: " + std::to_string(s.dueThatDay) + " order" + plural(s.dueThatDay) + " due",
                                s.overdue == 0 ? std::string("Open Vostrapine to see them.")
                                               : std::to_string(s.overdue) +
                                                     " overdue from before. Open Vostrapine to see them."});
            }
            continue;
        }
        const auto& group = *groups[slot.index];
        // A group exists only because an order was put into it, and all its orders share one due
        // time, so the first speaks for all.
        const std::int64_t due = group.front()->dueAtMs;
        const std::string count = std::to_string(group.size()) + " order" + plural(group.size());
        const std::string at = clockTime(due, zone);
        if (slot.kind == Kind::hourBefore)
            plan.push_back({slot.atMs, count + " due at " + at, "Not marked ready yet: " + reminderOrderList(group)});
        else
            plan.push_back({slot.atMs, count + " now overdue", "Due at " + at + ", not marked ready: " + reminderOrderList(group)});
    }
    return plan;
}

// " 9 " gives 9; "24", "-1" and "9:00" give the default.
int openHourFrom(const std::optional<std::string>& text)
{
    if (!text)
        return kDefaultOpenHour;
    bool ok = false;
    const int hour = QString::fromStdString(*text).trimmed().toInt(&ok);
    return ok && hour >= 0 && hour <= 23 ? hour : kDefaultOpenHour;
}

// Reminders are on unless switched off: a missing setting counts as on, and so does any text but
// exactly "false".
bool remindersOn(const std::optional<std::string>& text)
{
    return !text || *text != "false";
}

std::vector<ReminderOrder> openOrdersForReminders(sql::Connection& c)
{
    // The inner join leaves out an order whose customer row is missing.
    const auto rows = c.query(
        "SELECT o.number, cu.name, o.due_at, o.status FROM orders o JOIN customers cu ON cu.id = o.customer_id "
        "WHERE o.deleted_at IS NULL AND o.status NOT IN ('ready', 'collected', 'cancelled')");
    std::vector<ReminderOrder> orders;
    orders.reserve(rows.size());
    for (const auto& row : rows) {
        const std::string status = row.text(3);
        if (status == "ready" || status == "collected" || status == "cancelled")
            continue;
        // due_at is multiplied by 1000 to become the milliseconds that the planning compares with
        // the clock.
        orders.push_back({row.text(1), row.integer(2) * 1000, row.text(0)});
    }
    return orders;
}

std::uint32_t reminderNotificationId(const PlannedReminder& entry)
{
    // FNV-1a: the same title gives the same number in every run.
    std::uint32_t hash = 2166136261u;
    for (unsigned char ch : entry.title) {
        hash ^= ch;
        hash *= 16777619u;
    }
    // Adding the minute gives the same title another number at another time, while an entry
    // planned again unchanged keeps its own. The sum is made in 64 bits and then cut to 31, so it
    // also fits a signed 32-bit number.
    const auto minutes = static_cast<std::uint64_t>(entry.atMs / 60000);
    return static_cast<std::uint32_t>((minutes + hash) & 0x7FFFFFFFu);
}

} // namespace vp::backoffice
