#pragma once

// The periods a statement is asked for and the range of days each covers. Ranges step by
// calendar days on the machine's local calendar, never by a fixed 24 hours: a day on which the
// clocks change lasts 23 or 25 hours, and a range must still end where the next one starts.

#include "platform/clock.h"
#include "platform/sql/sql_value.h"

#include <QDate>

#include <array>
#include <string_view>

namespace vp::customers {

enum class StatementPeriod { thisMonth, lastMonth, last3Months, thisYear, custom };

// Every period, in the order the statement screen offers them.
inline constexpr std::array<StatementPeriod, 5> kStatementPeriods = {
    StatementPeriod::thisMonth, StatementPeriod::lastMonth, StatementPeriod::last3Months,
    StatementPeriod::thisYear, StatementPeriod::custom};

// "StatementPeriod.thisMonth" and so on.
std::string_view statementPeriodName(StatementPeriod period);
// "This month", "Last month", "Last 3 months", "This year", "Pick dates".
std::string_view statementPeriodLabel(StatementPeriod period);

// The first instant of a statement and the first instant after it (not included). Both are
// the first moment of a local day (midnight, or the moment the clocks jump to where midnight
// is skipped).
struct StatementRange {
    sql::DateTime start;
    sql::DateTime end;
    friend bool operator==(const StatementRange&, const StatementRange&) = default;
};

// The range of a period at the moment `now`, on the local calendar of that moment. Every
// period but lastMonth ends with today; custom is thisMonth until dates are picked.
StatementRange statementRange(StatementPeriod period, sql::DateTime now);
StatementRange statementRange(StatementPeriod period, const Clock& clock);

// The range from the first to the last day picked, both included. A last day before the first
// gives the one-day range of the first.
StatementRange statementRangeOfDays(QDate first, QDate last);

// The local day an instant falls on.
QDate localDay(sql::DateTime t);
// The first instant of a local day.
sql::DateTime startOfLocalDay(QDate day);

// The first instant of the last day of a range that ends (excluded) at `end`: the calendar day
// before the day `end` falls on.
sql::DateTime lastDayBefore(sql::DateTime end);

} // namespace vp::customers
