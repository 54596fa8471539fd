/*
 * Works out when an order will be ready and supports picking that time by hand. computeDueDate
 * finds the longest turnaround, adds it to the clock's time, raises the result to a whole hour and
 * passes it through fitToOpeningHours; pickDueDate stores an override that bypasses all of this.
 * Times travel as sql::DateTime moments and become local QDateTime values only where the wall
 * clock matters. Wall-clock times are built through localAt, which copes with hours that a clock
 * change skips.
 */
#include "counter/ready_by.h"

#include "shell/shop_settings.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <map>

namespace vp::counter {
namespace {

// Midnight, 0, is a valid hour; 24 is not and gives the fallback.
int hourOr(int hour, int fallback)
{
    return hour >= 0 && hour <= 23 ? hour : fallback;
}

// The local wall-clock time on a date, or, inside a daylight-saving gap, the first moment that
// exists after it (gaps are at most a few hours and begin on a whole hour or half hour).
QDateTime localAt(QDate date, int hour, int minute = 0)
{
    QDateTime t(date, QTime(hour, minute), Qt::LocalTime);
    if (t.isValid())
        return t;
    // Tries the following minutes one by one. For 02:00 in a gap that ends at 03:00, m runs up to
    // 60, which the next lines turn into 03:00.
    for (int m = minute + 1; m < 24 * 60; ++m) {
        const int h = hour + m / 60;
        if (h > 23)
            break;
        t = QDateTime(date, QTime(h, m % 60), Qt::LocalTime);
        if (t.isValid())
            return t;
    }
    // No valid time is left on this date, so the first moment of the next day is taken.
    return date.addDays(1).startOfDay();
}

QDateTime localOf(sql::DateTime t)
{
    return QDateTime::fromMSecsSinceEpoch(t.ms, Qt::LocalTime);
}

sql::DateTime toDateTime(const QDateTime& t)
{
    return sql::DateTime::fromMs(t.toMSecsSinceEpoch());
}

} // namespace

OpeningHours openingHours(const db::SettingsMap& settings)
{
    OpeningHours hours;
    hours.open = hourOr(shell::openHour(settings), shell::kDefaultOpenHour);
    hours.close = hourOr(shell::closeHour(settings), shell::kDefaultCloseHour);
    hours.openSundays = shell::openOnSundays(settings);
    return hours;
}

std::int64_t turnaroundHours(const db::Service& service, const std::optional<std::string>& speed,
                             const shell::SpeedOptions& speeds)
{
    if (!speed)
        return service.turnaroundHours;
    const auto option = shell::findSpeed(speeds, speed);
    if (option && option->max)
        return *option->max;
    return service.expressHours;
}

sql::DateTime fitToOpeningHours(sql::DateTime time, int closeHour, int openHour, bool openSundays)
{
    QDateTime t = localOf(time);
    // With hours 8 to 19, exactly 19:00 stays, 20:00 moves to 08:00 the next day and 06:00 to
    // 08:00 the same day.
    const QDateTime closing = localAt(t.date(), closeHour);
    if (t > closing)
        t = localAt(t.date().addDays(1), openHour);
    else if (t.time().hour() < openHour)
        t = localAt(t.date(), openHour);
    // Must come after the step above, which can itself land on a Sunday: Saturday 20:00 first
    // becomes Sunday 08:00 and then Monday 08:00.
    while (!openSundays && t.date().dayOfWeek() == Qt::Sunday)
        t = localAt(t.date().addDays(1), openHour);
    return toDateTime(t);
}

sql::DateTime computeDueDate(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    if (state.dueOverride)
        return *state.dueOverride;

    // The pointers refer to inputs.services and are used only within this call. If an id occurs
    // twice, the first service wins.
    std::map<std::string, const db::Service*> byId;
    for (const db::Service& service : inputs.services)
        byId.emplace(service.id, &service);
    const db::Service* chosen = nullptr;
    if (state.serviceId) {
        if (const auto it = byId.find(*state.serviceId); it != byId.end())
            chosen = it->second;
    }
    // No choice, or a chosen id that is no longer among the services, falls back to the first
    // service.
    if (!chosen && !inputs.services.empty())
        chosen = &inputs.services.front();

    std::optional<std::int64_t> hours;
    const auto consider = [&](std::int64_t h) { hours = hours ? std::max(*hours, h) : h; };
    // Lines without a service, or with one that is not found, have no say. If that leaves none,
    // hours stays empty and counts as 0 below.
    for (const orders::DraftLine& line : state.lines) {
        if (!line.serviceId)
            continue;
        if (const auto it = byId.find(*line.serviceId); it != byId.end())
            consider(turnaroundHours(*it->second, line.speed, inputs.speeds));
    }
    // The choice for the next items matters only while the order has no lines; after that the
    // lines alone decide.
    if (state.lines.empty() && chosen)
        consider(turnaroundHours(*chosen, state.speed, inputs.speeds));
    // A damaged turnaround can hold anything; a century is more than any shop promises.
    const std::int64_t h = std::clamp<std::int64_t>(hours.value_or(0), 0, 24 * 366 * 100);

    const QDateTime later = localOf(sql::DateTime::fromMs(inputs.clock->nowMs())).addSecs(h * 3600);
    // Raised to the whole hour: minutes, seconds and fractions dropped, one hour more when the
    // minute is above 0. Both steps are elapsed time, so the result is a real moment also on the
    // days the clocks change.
    const QTime wall = later.time();
    QDateTime t =
        later.addMSecs(-(static_cast<std::int64_t>(wall.minute()) * 60'000 + wall.second() * 1000 + wall.msec()));
    // 14:20 has become 14:00 and is raised to 15:00, while a time at exactly 14:00 stays.
    if (wall.minute() > 0)
        t = t.addSecs(3600);

    // Fitting comes after the rounding because rounding can pass closing time: with closing at 19,
    // 19:00 stays but 19:20 becomes 20:00 and moves to a later opening.
    const OpeningHours opening = openingHours(inputs.settings);
    return fitToOpeningHours(toDateTime(t), opening.close, opening.open, opening.openSundays);
}

DueDatePickerRange dueDatePickerRange(sql::DateTime shown, const Clock& clock)
{
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
    const std::int64_t now = clock.nowMs();
    const QDateTime shownLocal = localOf(shown);
    DueDatePickerRange range;
    // Including the shown time in both limits keeps the start date within the range, even for a
    // time long past or, say, 90 days ahead.
    range.first = localOf(sql::DateTime::fromMs(std::min(shown.ms, now - kDayMs))).date();
    range.last = localOf(sql::DateTime::fromMs(std::max(shown.ms, now + 60 * kDayMs))).date();
    range.start = shownLocal.date();
    range.startHour = shownLocal.time().hour();
    range.startMinute = shownLocal.time().minute();
    return range;
}

void pickDueDate(NewOrderScreenState& state, QDate date, int hour, int minute)
{
    // Clamping keeps the hour and minute valid for QTime: 24:60 becomes 23:59. Opening hours are
    // not applied, so a Sunday or a late evening stays as picked.
    state.dueOverride = toDateTime(localAt(date, std::clamp(hour, 0, 23), std::clamp(minute, 0, 59)));
}

} // namespace vp::counter
