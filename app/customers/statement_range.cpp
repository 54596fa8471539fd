/*
 * Turns a statement period, or two picked days, into a range that starts at the first moment of
 * one local day and ends at the first moment of another. An instant is first reduced to its local
 * calendar day, the stepping by days or months happens on that date, and only the outcome goes
 * back to an instant. The name and label lookups stand apart from this and fall back to the texts
 * of custom for a value outside the enum.
 */
#include "customers/statement_range.h"

#include <QDateTime>

namespace vp::customers {

std::string_view statementPeriodName(StatementPeriod period)
{
    switch (period) {
    case StatementPeriod::thisMonth: return "StatementPeriod.thisMonth";
    case StatementPeriod::lastMonth: return "StatementPeriod.lastMonth";
    case StatementPeriod::last3Months: return "StatementPeriod.last3Months";
    case StatementPeriod::thisYear: return "StatementPeriod.thisYear";
    case StatementPeriod::custom: return "StatementPeriod.custom";
    }
    return "StatementPeriod.custom";
}

std::string_view statementPeriodLabel(StatementPeriod period)
{
    switch (period) {
    case StatementPeriod::thisMonth: return "This month";
    case StatementPeriod::lastMonth: return "Last month";
    case StatementPeriod::last3Months: return "Last 3 months";
    case StatementPeriod::thisYear: return "This year";
    case StatementPeriod::custom: return "Pick dates";
    }
    return "Pick dates";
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

sql::DateTime lastDayBefore(sql::DateTime end)
{
    // An end at the start of 1 June gives the start of 31 May.
    return startOfLocalDay(localDay(end).addDays(-1));
}

StatementRange statementRange(StatementPeriod period, sql::DateTime now)
{
    const QDate today = localDay(now);
    const QDate firstOfMonth(today.year(), today.month(), 1);
    const sql::DateTime endOfToday = startOfLocalDay(today.addDays(1));
    switch (period) {
    case StatementPeriod::lastMonth:
        // addMonths carries over the year: in January 2024 this runs from 1 December 2023 up to 1
        // January 2024.
        return {startOfLocalDay(firstOfMonth.addMonths(-1)), startOfLocalDay(firstOfMonth)};
    case StatementPeriod::last3Months:
        // Two months back plus the current one make three: on 15 March the range runs from 1
        // January up to the start of 16 March.
        return {startOfLocalDay(firstOfMonth.addMonths(-2)), endOfToday};
    case StatementPeriod::thisYear:
        return {startOfLocalDay(QDate(today.year(), 1, 1)), endOfToday};
    case StatementPeriod::thisMonth:
    case StatementPeriod::custom:
        break;
    }
    return {startOfLocalDay(firstOfMonth), endOfToday};
}

StatementRange statementRange(StatementPeriod period, const Clock& clock)
{
    return statementRange(period, sql::DateTime::fromMs(clock.nowMs()));
}

StatementRange statementRangeOfDays(QDate first, QDate last)
{
    if (last < first)
        last = first;
    // The end is the day after `last`, so 3 May picked twice gives 3 May up to 4 May, one whole
    // day.
    return {startOfLocalDay(first), startOfLocalDay(last.addDays(1))};
}

} // namespace vp::customers
