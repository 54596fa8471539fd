#include "backoffice/due_reminders.h"

#include <QDateTime>

#include <algorithm>
#include <map>

namespace vp::backoffice {

namespace {

constexpr std::int64_t kHourMs = 60LL * 60 * 1000;
constexpr std::int64_t kWindowMs = 72 * kHourMs;
constexpr int kSummaryDays = 4;
constexpr std::size_t kListed = 4;

std::string plural(std::size_t n)
{
    return n == 1 ? "" : "s";
}

std::string firstName(const std::string& name)
{
    return name.substr(0, name.find(' '));
}

std::string clockTime(std::int64_t ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString("h:mm AP").toStdString();
}

} // namespace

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
    std::vector<PlannedReminder> plan;
    const std::int64_t windowEnd = fromMs + kWindowMs;
    std::map<std::int64_t, std::vector<const ReminderOrder*>> groups;
    for (const auto& order : orders)
        if (order.dueAtMs > fromMs && order.dueAtMs < windowEnd)
            groups[order.dueAtMs].push_back(&order);
    for (const auto& [due, group] : groups) {
        const std::string count = std::to_string(group.size()) + " order" + plural(group.size());
        const std::string at = clockTime(due, zone);
        const std::string list = reminderOrderList(group);
        if (due - kHourMs > fromMs)
            plan.push_back({due - kHourMs, count + " due at " + at, "Not marked ready yet: " + list});
        plan.push_back({due, count + " now overdue", "Due at " + at + ", not marked ready: " + list});
    }

    const QDate today = QDateTime::fromMSecsSinceEpoch(fromMs, zone).date();
    for (int d = 0; d < kSummaryDays; ++d) {
        const QDate day = today.addDays(d);
        const std::int64_t start = QDateTime(day, QTime(openHour, 0), zone).toMSecsSinceEpoch();
        if (start <= fromMs)
            continue;
        std::size_t dueThatDay = 0, overdue = 0;
        for (const auto& order : orders) {
            if (QDateTime::fromMSecsSinceEpoch(order.dueAtMs, zone).date() == day)
                ++dueThatDay;
            if (order.dueAtMs < start)
                ++overdue;
        }
        if (dueThatDay == 0 && overdue == 0)
            continue;
        if (dueThatDay == 0) {
            plan.push_back({start, std::to_string(overdue) + " order" + plural(overdue) + " overdue",
                            "Not marked ready yet. Open Vostrapine to see them."});
        } else {
            plan.push_back({start, "Today: " + std::to_string(dueThatDay) + " order" + plural(dueThatDay) + " due",
                            overdue == 0 ? std::string("Open Vostrapine to see them.")
                                         : std::to_string(overdue) + " overdue from before. Open Vostrapine to see them."});
        }
    }
    std::stable_sort(plan.begin(), plan.end(),
                     [](const PlannedReminder& a, const PlannedReminder& b) { return a.atMs < b.atMs; });
    if (plan.size() > kMostPlannedReminders)
        plan.resize(kMostPlannedReminders);
    return plan;
}

int openHourFrom(const std::optional<std::string>& text)
{
    if (!text)
        return kDefaultOpenHour;
    bool ok = false;
    const int hour = QString::fromStdString(*text).trimmed().toInt(&ok);
    return ok && hour >= 0 && hour <= 23 ? hour : kDefaultOpenHour;
}

bool remindersOn(const std::optional<std::string>& text)
{
    return !text || *text != "false";
}

std::vector<ReminderOrder> openOrdersForReminders(sql::Connection& c)
{
    const auto rows = c.query(
        "SELECT o.number, cu.name, o.due_at, o.status FROM orders o JOIN customers cu ON cu.id = o.customer_id "
        "WHERE o.deleted_at IS NULL AND o.status NOT IN ('ready', 'collected', 'cancelled')");
    std::vector<ReminderOrder> orders;
    orders.reserve(rows.size());
    for (const auto& row : rows) {
        const std::string status = row.text(3);
        if (status == "ready" || status == "collected" || status == "cancelled")
            continue;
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
    const auto minutes = static_cast<std::uint64_t>(entry.atMs / 60000);
    return static_cast<std::uint32_t>((minutes + hash) & 0x7FFFFFFFu);
}

} // namespace vp::backoffice
