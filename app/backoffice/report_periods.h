#pragma once

// The ranges of days the reports cover, the range each is compared with, and the texts and chart
// points built on them. All days are the machine's local calendar days. A range steps by calendar
// days, never by a fixed 24 hours: a day on which the clocks change lasts 23 or 25 hours, and a
// range must still start and end at a local midnight.

#include "platform/clock.h"
#include "platform/sql/sql_value.h"

#include <QDate>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::backoffice {

// The days a report covers: from `start` (included) to `end` (excluded), both the first instant
// of a local day (midnight, or the moment the clocks jump to where midnight is skipped). The key
// of the report providers.
struct ReportRange {
    sql::DateTime start;
    sql::DateTime end;
    friend bool operator==(const ReportRange&, const ReportRange&) = default;
    friend auto operator<=>(const ReportRange&, const ReportRange&) = default;
};

// The chips of the Reports tab, in the order they are offered.
enum class Period { today, yesterday, thisWeek, thisMonth, lastMonth, custom };

inline constexpr std::array<Period, 6> kPeriods = {Period::today,     Period::yesterday, Period::thisWeek,
                                                   Period::thisMonth, Period::lastMonth, Period::custom};

// "Period.today", "Period.thisWeek" and so on.
std::string_view periodName(Period period);
// The chip's text: "Today", "Yesterday", "This week", "This month", "Last month", "Pick dates".
std::string_view periodChipLabel(Period period);
// What a figure is compared with, as the end of "Up 12% on …": "yesterday" for today, "the day
// before" for yesterday, else "the same number of days before".
std::string_view periodComparisonLabel(Period period);

// The local day an instant falls on, and the first instant of a local day.
QDate localDay(sql::DateTime t);
sql::DateTime startOfLocalDay(QDate day);

// The number of calendar days a range covers (0 for an empty or reversed one).
std::int64_t rangeDays(const ReportRange& range);
// The range's last day: the calendar day before the one its end falls on.
QDate lastDayOf(const ReportRange& range);

// The range of a preset period (every Period but custom, which gives today's range) on the day
// `now` falls on: today, yesterday, the week from its Monday to today, the month from its first
// to today, or the whole month before this one (January's is December of the year before).
// A preset range therefore moves on at local midnight; callers pass the clock's present time
// each time they need it.
ReportRange periodRange(Period period, sql::DateTime now);
ReportRange periodRange(Period period, const Clock& clock);

// The range of as many calendar days as `range` that ends where `range` starts.
ReportRange previousRange(const ReportRange& range);

// The range from the first to the last day picked, both included. A last day before the first
// gives the one-day range of the first.
ReportRange reportRangeOfDays(QDate first, QDate last);

// The first day the date picker offers: 1 January 2024.
QDate firstPickableDay();

// The days the date picker starts on for the current range: its last day, but today when that
// is later (a preset range ends at the next midnight); its first day, but the last day when that
// is later. Neither goes before firstPickableDay().
struct PickedDays {
    QDate first;
    QDate last;
    friend bool operator==(const PickedDays&, const PickedDays&) = default;
};
PickedDays initialPickedDays(const ReportRange& current, sql::DateTime now);

// The chosen period and its range, as the Reports page keeps them.
struct ReportChoice {
    Period period = Period::today;
    ReportRange range;
    friend bool operator==(const ReportChoice&, const ReportChoice&) = default;
};

// The choice of a page that has chosen nothing yet: today's range at `now`.
ReportChoice initialChoice(sql::DateTime now);
// A preset chip chosen at `now` (choosing the selected one again does the same again). custom is
// not a preset: it keeps the choice as it is, since only picked days make a custom range.
ReportChoice choosePeriod(const ReportChoice& choice, Period period, sql::DateTime now);
// Days confirmed in the picker: the custom period over them.
ReportChoice chooseDays(QDate first, QDate last);
// The range to show at `now`: a preset period's range recomputed (so it moves on at midnight),
// a custom range as picked.
ReportRange currentRange(const ReportChoice& choice, sql::DateTime now);
// When currentRange next changes by itself: the next local midnight for a preset period (a page
// left open overnight sets its timer to it), none for a custom range.
std::optional<sql::DateTime> rangeMovesOnAt(const ReportChoice& choice, sql::DateTime now);

// "Up 12% on yesterday", "Down 3% on …" or "Same as …": how `now` compares with `before`, the
// percentage of the change against the size of `before`, rounded half away from zero. None when
// there is nothing to compare with (no figure before, or 0).
std::optional<std::string> comparisonText(std::int64_t now, std::optional<std::int64_t> before,
                                          std::string_view label);

// "5.3 hours" under 48 hours, else days: "2.5 days". One decimal, the nearest to the exact
// value, a tie going to the larger.
std::string formatTurnaround(double hours);

// One bar pair of the chart: a day's, or a month's, sales and money in.
struct SeriesPoint {
    sql::DateTime date; // the first instant of the day, or of the month's first day
    std::int64_t sales = 0;
    std::int64_t moneyIn = 0;
    bool isMonth = false;
    friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
};

// "2025-03-07": the form of the local dates SQLite gives for Unix times with 'localtime'.
std::string dayKey(QDate day);

// Sums by day key (dayKey) over a range.
using DayAmounts = std::map<std::string, std::int64_t>;

// One point per calendar day of [start, end), days without sales or payments included; from 93
// days on, one point per month instead (the first dated the first of the start's month). A
// month's sum past the range of a stored amount throws std::overflow_error rather than wrap.
std::vector<SeriesPoint> buildSeries(sql::DateTime start, sql::DateTime end, const DayAmounts& salesPerDay,
                                     const DayAmounts& moneyInPerDay);

// a + b for the reports' sums: std::overflow_error("A total in this report is too large to
// show.") past the range of a stored amount, never a wrapped figure.
std::int64_t addReportAmounts(std::int64_t a, std::int64_t b);

// Day points up to this many; month points from it on.
inline constexpr std::int64_t kMonthPointsFromDays = 93;

} // namespace vp::backoffice
