/*
 * Works out report ranges as whole local days and builds the texts and chart points shown for
 * them. An instant becomes a day through localDay, the arithmetic is done on QDate, and
 * startOfLocalDay turns the result back into an instant, so a clock change does not shift a
 * boundary. Nothing is remembered between calls: the caller keeps the ReportChoice and passes in
 * the present time, from which currentRange recomputes a preset. buildSeries turns sums by day
 * into points and folds long ranges into months.
 */
#include "backoffice/report_periods.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vp::backoffice {

namespace {

// The whole number nearest to y / d (d > 0), a tie going to the larger. y is compared with the
// multiples of d exactly, so a value just under a tie is not pushed over it by a division.
long double nearestQuotient(long double y, long double d)
{
    // The division may round, so this is a first guess; the two loops move k until k * d <= y < (k
    // + 1) * d holds.
    long double k = std::floor(y / d);
    while (k * d > y)
        k -= 1;
    while ((k + 1) * d <= y)
        k += 1;
    // For y = 52.5 and d = 1, k is 52 and the doubled remainder equals d, so the result is 53. For
    // y = -52.5, k is -53 and the tie goes up to -52.
    return (y - k * d) * 2 >= d ? k + 1 : k;
}

} // namespace

std::int64_t addReportAmounts(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    // The builtin reports overflow through its return value, so the sum is tested without signed
    // overflow, which is undefined in C++.
    if (__builtin_add_overflow(a, b, &out))
        throw std::overflow_error("A total in this report is too large to show.");
    return out;
}

std::string_view periodName(Period period)
{
    switch (period) {
    case Period::today: return "Period.today";
    case Period::yesterday: return "Period.yesterday";
    case Period::thisWeek: return "Period.thisWeek";
    case Period::thisMonth: return "Period.thisMonth";
    case Period::lastMonth: return "Period.lastMonth";
    case Period::custom: return "Period.custom";
    }
    // Reached for a value outside the enumerators. Without a default case in the switch, compilers
    // can warn when a new Period is not handled.
    return "Period.custom";
}

std::string_view periodChipLabel(Period period)
{
    switch (period) {
    case Period::today: return "Today";
    case Period::yesterday: return "Yesterday";
    case Period::thisWeek: return "This week";
    case Period::thisMonth: return "This month";
    case Period::lastMonth: return "Last month";
    case Period::custom: return "Pick dates";
    }
    return "Pick dates";
}

// The wording has to fit what previousRange gives. On a Wednesday, thisWeek covers three days,
// Monday to Wednesday, and is compared with the Friday to Sunday before them.
std::string_view periodComparisonLabel(Period period)
{
    switch (period) {
    case Period::today: return "yesterday";
    case Period::yesterday: return "the day before";
    case Period::thisWeek:
    case Period::thisMonth:
    case Period::lastMonth:
    case Period::custom: break;
    }
    return "the same number of days before";
}

QDate localDay(sql::DateTime t)
{
    return QDateTime::fromMSecsSinceEpoch(t.ms, Qt::LocalTime).date();
}

sql::DateTime startOfLocalDay(QDate day)
{
    // startOfDay, not 00:00: where the clocks jump forward at midnight the day begins at the
    // first moment that exists.
    return sql::DateTime::fromMs(day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch());
}

std::int64_t rangeDays(const ReportRange& range)
{
    // Counts dates, not elapsed time, so a day of 23 or 25 hours is still one day.
    const auto days = localDay(range.start).daysTo(localDay(range.end));
    return days > 0 ? days : 0;
}

// The end is excluded and is the start of a day, so the last day covered is the one before it.
QDate lastDayOf(const ReportRange& range) { return localDay(range.end).addDays(-1); }

ReportRange periodRange(Period period, sql::DateTime now)
{
    const QDate today = localDay(now);
    const QDate firstOfMonth(today.year(), today.month(), 1);
    const sql::DateTime endOfToday = startOfLocalDay(today.addDays(1));
    switch (period) {
    case Period::yesterday: return {startOfLocalDay(today.addDays(-1)), startOfLocalDay(today)};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday goes back two days, a Monday
    // none.
    case Period::thisWeek: return {startOfLocalDay(today.addDays(-(today.dayOfWeek() - 1))), endOfToday};
    case Period::thisMonth: return {startOfLocalDay(firstOfMonth), endOfToday};
    // Both ends are first days of a month, so the length of the month does not matter; from
    // January, addMonths gives 1 December of the year before.
    case Period::lastMonth: return {startOfLocalDay(firstOfMonth.addMonths(-1)), startOfLocalDay(firstOfMonth)};
    case Period::today:
    case Period::custom: break;
    }
    return {startOfLocalDay(today), endOfToday};
}

ReportRange periodRange(Period period, const Clock& clock)
{
    return periodRange(period, sql::DateTime::fromMs(clock.nowMs()));
}

ReportRange previousRange(const ReportRange& range)
{
    // As many calendar days, not as many hours: a week holding the spring change is an hour
    // short, and the week before it must still begin at a midnight.
    return {startOfLocalDay(localDay(range.start).addDays(-rangeDays(range))), range.start};
}

ReportRange reportRangeOfDays(QDate first, QDate last)
{
    if (last < first)
        last = first;
    // The end is the start of the day after the last one: 5 to 7 March ends where 8 March begins,
    // which keeps the 7th whole.
    return {startOfLocalDay(first), startOfLocalDay(last.addDays(1))};
}

QDate firstPickableDay() { return QDate(2024, 1, 1); }

// The order of the limits matters. The last day is settled first, with the earliest pickable day
// applied after today so that it wins, and then the first day is held to it. A range of 10 to 20
// March opened on 5 March gives 5 March for both, and first does not end up after last.
PickedDays initialPickedDays(const ReportRange& current, sql::DateTime now)
{
    const QDate today = localDay(now);
    QDate last = lastDayOf(current);
    if (last > today)
        last = today;
    if (last < firstPickableDay())
        last = firstPickableDay();
    QDate first = localDay(current.start);
    if (first > last)
        first = last;
    if (first < firstPickableDay())
        first = firstPickableDay();
    return {first, last};
}

ReportChoice initialChoice(sql::DateTime now) { return {Period::today, periodRange(Period::today, now)}; }

ReportChoice choosePeriod(const ReportChoice& choice, Period period, sql::DateTime now)
{
    // Returned unchanged, because periodRange would answer custom with today's range and lose the
    // days already picked.
    if (period == Period::custom)
        return choice;
    return {period, periodRange(period, now)};
}

ReportChoice chooseDays(QDate first, QDate last) { return {Period::custom, reportRangeOfDays(first, last)}; }

// For a preset the stored range is ignored and may be out of date; a caller that needs the range
// on show must ask here rather than read choice.range.
ReportRange currentRange(const ReportChoice& choice, sql::DateTime now)
{
    if (choice.period == Period::custom)
        return choice.range;
    return periodRange(choice.period, now);
}

std::optional<sql::DateTime> rangeMovesOnAt(const ReportChoice& choice, sql::DateTime now)
{
    if (choice.period == Period::custom)
        return std::nullopt;
    // Given for lastMonth as well, although its range stays the same until the month turns;
    // recomputing it earlier is harmless.
    return startOfLocalDay(localDay(now).addDays(1));
}

std::optional<std::string> comparisonText(std::int64_t now, std::optional<std::int64_t> before,
                                          std::string_view label)
{
    // A figure of 0 before would be divided by below, so it gives no text, just like a missing
    // one.
    if (!before || *before == 0)
        return std::nullopt;
    // Against the size of the figure before: from −100 to 100 is a rise, whatever the signs.
    const long double b = static_cast<long double>(*before);
    // Both figures are converted before subtracting, so the difference cannot overflow an integer.
    // With 112 now and 100 before, the change is 12.
    const long double change = (static_cast<long double>(now) - b) * 100 / std::fabs(b);
    const long double p = std::round(change); // halves away from zero
    // Tests the rounded figure: 1004 against 1000 is 0.4% and reads "Same as", while 1005 is 0.5%,
    // rounds to 1 and reads "Up 1%".
    if (p == 0)
        return "Same as " + std::string(label);
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0Lf", std::fabs(p));
    return std::string(p > 0 ? "Up " : "Down ") + digits + "% on " + std::string(label);
}

std::string formatTurnaround(double hours)
{
    // The unit is chosen before rounding, so 47.96 hours shows as "48.0 hours" and 48 hours as
    // "2.0 days".
    const bool days = hours >= 48;
    // Tenths of an hour or of a day; h × 10 is exact in long double, so the tie test is exact.
    const long double tenths = nearestQuotient(static_cast<long double>(hours) * 10, days ? 24 : 1);
    char text[64];
    const long double size = std::fabs(tenths);
    const long double whole = std::floor(size / 10);
    // The sign is printed apart from the digits, which come from the absolute value: 53 tenths
    // give whole 5 and digit 3. A small negative value that rounds to 0 gets no minus.
    std::snprintf(text, sizeof text, "%s%.0Lf.%.0Lf", tenths < 0 ? "-" : "", whole, size - whole * 10);
    return std::string(text) + (days ? " days" : " hours");
}

// buildSeries looks amounts up by this text, so it must match SQLite's date() exactly, zero
// padding included; a different form would find nothing and show as 0.
std::string dayKey(QDate day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", day.year(), day.month(), day.day());
    return text;
}

std::vector<SeriesPoint> buildSeries(sql::DateTime start, sql::DateTime end, const DayAmounts& salesPerDay,
                                     const DayAmounts& moneyInPerDay)
{
    const auto amountOn = [](const DayAmounts& amounts, const std::string& key) -> std::int64_t {
        const auto it = amounts.find(key);
        return it == amounts.end() ? 0 : it->second;
    };
    std::vector<SeriesPoint> days;
    // Compares the start of the day with the excluded end, so the day beginning at end gets no
    // point and an empty range gives none.
    for (QDate day = localDay(start); startOfLocalDay(day) < end; day = day.addDays(1)) {
        const auto key = dayKey(day);
        days.push_back({startOfLocalDay(day), amountOn(salesPerDay, key), amountOn(moneyInPerDay, key), false});
    }
    // 92 days stay as day points; 93 become months.
    if (static_cast<std::int64_t>(days.size()) < kMonthPointsFromDays)
        return days;

    std::vector<SeriesPoint> months;
    QDate monthOfLast;
    // The days come in date order, so comparing with the month of the last point is enough to
    // group them. 15 January to 30 April gives four points, the first dated 1 January though it
    // sums from the 15th on.
    for (const auto& d : days) {
        const QDate day = localDay(d.date);
        if (!months.empty() && day.year() == monthOfLast.year() && day.month() == monthOfLast.month()) {
            months.back().sales = addReportAmounts(months.back().sales, d.sales);
            months.back().moneyIn = addReportAmounts(months.back().moneyIn, d.moneyIn);
            continue;
        }
        monthOfLast = QDate(day.year(), day.month(), 1);
        months.push_back({startOfLocalDay(monthOfLast), d.sales, d.moneyIn, true});
    }
    return months;
}

} // namespace vp::backoffice
