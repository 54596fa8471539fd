/*
 * Checks the calendar rules behind the reports: which local days a period covers, which days it is
 * compared with, how a choice ages past midnight, and the texts and chart points made from the
 * results. A range runs from one local midnight up to, but not including, another, so the zone has
 * to be in force before a range is computed. The two range tables spell out their expected moments
 * in UTC, independent of the local day functions; later tests build expected values with
 * reportRangeOfDays, which the picked-days table checks first.
 */
#include "backoffice/report_periods.h"

#include "customers/statement_zone.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::backoffice;
using sql::DateTime;
using test::InTimeZone;
using test::utcMs;
using test::utcText;

constexpr const char* kNewYork = "America/New_York";
constexpr const char* kLagos = "Africa/Lagos";

// Turns a UTC text from the tables into the DateTime that the range functions take.
DateTime at(const char* utc) { return DateTime::fromMs(utcMs(utc)); }

// Expected and actual moments both go through this form, so a failure prints two readable times
// instead of two millisecond counts.
std::string text(DateTime t) { return utcText(t.ms); }

// Fills three lists in one pass over kPeriods, so moving a period in that array breaks the
// expected lists at the same positions. From this week onwards the periods share one comparison
// text, because they are measured against an equal number of days and not against the week or
// month before.
TEST(ReportPeriods, NamesChipLabelsAndComparisonLabelsInTheirOrder)
{
    std::vector<std::string> names, chips, comparisons;
    for (auto p : kPeriods) {
        names.emplace_back(periodName(p));
        chips.emplace_back(periodChipLabel(p));
        comparisons.emplace_back(periodComparisonLabel(p));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Period.today", "Period.yesterday", "Period.thisWeek",
                                               "Period.thisMonth", "Period.lastMonth", "Period.custom"}));
    EXPECT_EQ(chips, (std::vector<std::string>{"Today", "Yesterday", "This week", "This month", "Last month",
                                               "Pick dates"}));
    const std::string same = "the same number of days before";
    EXPECT_EQ(comparisons, (std::vector<std::string>{"yesterday", "the day before", same, same, same, same}));
}

// New York's clocks went forward at 02:00 on 9 March 2025 (a 23-hour day) and back at 02:00 on
// 2 November 2025 (a 25-hour day); Lagos stays at UTC+1 all year.
TEST(ReportPeriods, RangeOfEachPresetPeriodAndTheRangeBeforeIt)
{
    // The end is the first moment after the range. The end of the range before is not listed,
    // since it has to equal start.
    struct Case {
        const char* name;
        const char* zone;
        const char* now; // UTC
        Period period;
        const char* start; // UTC
        const char* end;
        const char* previousStart;
    };
    // This week and this month stop at the end of the present day. On Wednesday 12 March the week
    // is 10 to 12 March, three days, so the range before begins on 7 March; it holds the 23-hour
    // day and lasts 71 hours, not 72. Last month is also compared by day count: December has 31
    // days, so its range before begins on 31 October, not on 1 November.
    const std::vector<Case> cases = {
        {"today on the 23-hour day", kNewYork, "2025-03-09T16:00:00Z", Period::today, "2025-03-09T05:00:00Z",
         "2025-03-10T04:00:00Z", "2025-03-08T05:00:00Z"},
        {"today after the 23-hour day compares with all of it", kNewYork, "2025-03-10T16:00:00Z", Period::today,
         "2025-03-10T04:00:00Z", "2025-03-11T04:00:00Z", "2025-03-09T05:00:00Z"},
        {"today on the 25-hour day", kNewYork, "2025-11-02T20:00:00Z", Period::today, "2025-11-02T04:00:00Z",
         "2025-11-03T05:00:00Z", "2025-11-01T04:00:00Z"},
        {"today after the 25-hour day compares with all of it", kNewYork, "2025-11-03T16:00:00Z", Period::today,
         "2025-11-03T05:00:00Z", "2025-11-04T05:00:00Z", "2025-11-02T04:00:00Z"},
        {"the local day, not the UTC one", kNewYork, "2025-01-15T04:30:00Z", Period::today, "2025-01-14T05:00:00Z",
         "2025-01-15T05:00:00Z", "2025-01-13T05:00:00Z"},
        {"yesterday was the 23-hour day", kNewYork, "2025-03-10T16:00:00Z", Period::yesterday,
         "2025-03-09T05:00:00Z", "2025-03-10T04:00:00Z", "2025-03-08T05:00:00Z"},
        {"yesterday was the 25-hour day", kNewYork, "2025-11-03T16:00:00Z", Period::yesterday,
         "2025-11-02T04:00:00Z", "2025-11-03T05:00:00Z", "2025-11-01T04:00:00Z"},
        {"this week on the Sunday of the spring change", kNewYork, "2025-03-09T16:00:00Z", Period::thisWeek,
         "2025-03-03T05:00:00Z", "2025-03-10T04:00:00Z", "2025-02-24T05:00:00Z"},
        {"this week on the Wednesday after it", kNewYork, "2025-03-12T16:00:00Z", Period::thisWeek,
         "2025-03-10T04:00:00Z", "2025-03-13T04:00:00Z", "2025-03-07T05:00:00Z"},
        {"this week on a Monday is that day", kNewYork, "2025-03-03T16:00:00Z", Period::thisWeek,
         "2025-03-03T05:00:00Z", "2025-03-04T05:00:00Z", "2025-03-02T05:00:00Z"},
        {"this week holding the autumn change", kNewYork, "2025-11-05T16:00:00Z", Period::thisWeek,
         "2025-11-03T05:00:00Z", "2025-11-06T05:00:00Z", "2025-10-31T04:00:00Z"},
        {"this month on the 1st is one day", kNewYork, "2025-11-01T16:00:00Z", Period::thisMonth,
         "2025-11-01T04:00:00Z", "2025-11-02T04:00:00Z", "2025-10-31T04:00:00Z"},
        {"this month on the 15th, back over the autumn change", kNewYork, "2025-11-15T16:00:00Z", Period::thisMonth,
         "2025-11-01T04:00:00Z", "2025-11-16T05:00:00Z", "2025-10-17T04:00:00Z"},
        {"January's month before is December", kNewYork, "2025-01-15T17:00:00Z", Period::lastMonth,
         "2024-12-01T05:00:00Z", "2025-01-01T05:00:00Z", "2024-10-31T04:00:00Z"},
        {"last month holding the spring change", kNewYork, "2025-04-10T16:00:00Z", Period::lastMonth,
         "2025-03-01T05:00:00Z", "2025-04-01T04:00:00Z", "2025-01-29T05:00:00Z"},
        {"Lagos today", kLagos, "2025-01-15T11:00:00Z", Period::today, "2025-01-14T23:00:00Z",
         "2025-01-15T23:00:00Z", "2025-01-13T23:00:00Z"},
        {"Lagos just after midnight is the new day", kLagos, "2025-01-14T23:00:00Z", Period::today,
         "2025-01-14T23:00:00Z", "2025-01-15T23:00:00Z", "2025-01-13T23:00:00Z"},
        {"Lagos this week on a Sunday", kLagos, "2025-03-09T11:00:00Z", Period::thisWeek, "2025-03-02T23:00:00Z",
         "2025-03-09T23:00:00Z", "2025-02-23T23:00:00Z"},
        {"Lagos last month in the first hour of January", kLagos, "2024-12-31T23:30:00Z", Period::lastMonth,
         "2024-11-30T23:00:00Z", "2024-12-31T23:00:00Z", "2024-10-30T23:00:00Z"},
        {"Lagos last month of a leap February", kLagos, "2024-03-05T11:00:00Z", Period::lastMonth,
         "2024-01-31T23:00:00Z", "2024-02-29T23:00:00Z", "2024-01-02T23:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the range calls below, which take their local midnights from the zone
        // in force.
        InTimeZone zone(c.zone);
        const auto range = periodRange(c.period, at(c.now));
        EXPECT_EQ(text(range.start), text(at(c.start)));
        EXPECT_EQ(text(range.end), text(at(c.end)));
        // The clock stands at the same millisecond as the moment passed above, so the two
        // overloads have to agree exactly.
        const ManualClock clock(utcMs(c.now));
        EXPECT_EQ(periodRange(c.period, clock), range) << "the clock form reads the same moment";

        // The step back counts calendar days, not hours. For 10 March 2025 in New York, taking 24
        // hours from 04:00 UTC would land at 23:00 on 8 March local time; the expected start is
        // midnight on 9 March, 23 hours back.
        const auto before = previousRange(range);
        EXPECT_EQ(text(before.start), text(at(c.previousStart)));
        EXPECT_EQ(before.end, range.start) << "the range before ends where this one starts";
        EXPECT_EQ(rangeDays(before), rangeDays(range)) << "as many calendar days";
        EXPECT_EQ(before.start, startOfLocalDay(localDay(before.start))) << "starting at a local midnight";
    }
}

TEST(ReportPeriods, PickedDaysCoverWholeLocalDaysAndCompareWithAsManyDaysBefore)
{
    // Here last is a day inside the range, while end is the midnight after it. So 1 to 7 March
    // counts as 7 days and ends as 8 March begins.
    struct Case {
        const char* name;
        const char* zone;
        QDate first;
        QDate last;
        const char* start; // UTC
        const char* end;
        const char* previousStart;
        std::int64_t days;
    };
    // The two days 3 and 4 November reach back to 1 November, and that earlier range lasts 49
    // hours because it holds the 25-hour day. The hundred days are 31 + 28 + 31 + 10, and the
    // hundred before them begin on 23 September 2024 in Lagos.
    const std::vector<Case> cases = {
        {"1 to 7 March of a leap year", kNewYork, {2024, 3, 1}, {2024, 3, 7}, "2024-03-01T05:00:00Z",
         "2024-03-08T05:00:00Z", "2024-02-23T05:00:00Z", 7},
        {"Lagos 1 to 7 March of a leap year", kLagos, {2024, 3, 1}, {2024, 3, 7}, "2024-02-29T23:00:00Z",
         "2024-03-07T23:00:00Z", "2024-02-22T23:00:00Z", 7},
        {"the spring change alone", kNewYork, {2025, 3, 9}, {2025, 3, 9}, "2025-03-09T05:00:00Z",
         "2025-03-10T04:00:00Z", "2025-03-08T05:00:00Z", 1},
        {"two days after the autumn change reach back over it", kNewYork, {2025, 11, 3}, {2025, 11, 4},
         "2025-11-03T05:00:00Z", "2025-11-05T05:00:00Z", "2025-11-01T04:00:00Z", 2},
        {"a last day before the first gives the first day", kNewYork, {2025, 3, 9}, {2025, 3, 1},
         "2025-03-09T05:00:00Z", "2025-03-10T04:00:00Z", "2025-03-08T05:00:00Z", 1},
        {"a hundred days", kLagos, {2025, 1, 1}, {2025, 4, 10}, "2024-12-31T23:00:00Z", "2025-04-10T23:00:00Z",
         "2024-09-22T23:00:00Z", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InTimeZone zone(c.zone);
        const auto range = reportRangeOfDays(c.first, c.last);
        EXPECT_EQ(text(range.start), text(at(c.start)));
        EXPECT_EQ(text(range.end), text(at(c.end)));
        EXPECT_EQ(rangeDays(range), c.days);
        // The larger of the two days also fits the reversed pair: picking 9 March and then 1 March
        // gives 9 March alone, so its last day is the first one picked.
        EXPECT_EQ(lastDayOf(range), std::max(c.first, c.last));
        const auto before = previousRange(range);
        EXPECT_EQ(text(before.start), text(at(c.previousStart)));
        EXPECT_EQ(before.end, range.start);

        // Picking days has to give the same range as the direct call, stored under the custom
        // period so that it is later treated as fixed.
        const auto choice = chooseDays(c.first, c.last);
        EXPECT_EQ(choice.period, Period::custom);
        EXPECT_EQ(choice.range, range);
    }
}

// A choice holds both a period and a range. For a preset period the range is worked out again from
// the moment asked about, while for custom days the stored range is the answer; the same choice is
// therefore asked on both sides of one midnight.
TEST(ReportPeriods, APresetRangeMovesOnAtMidnightAndAPickedOneStays)
{
    for (const char* zoneName : {kNewYork, kLagos}) {
        SCOPED_TRACE(zoneName);
        InTimeZone zone(zoneName);
        // The last second of Sunday 9 March 2025 and the first of Monday 10 March, local time.
        const QDate sunday(2025, 3, 9), monday(2025, 3, 10);
        // Counted back from Monday's midnight and not forward from Sunday's, because that Sunday
        // has only 23 hours in New York: its last second there is 03:59:59 UTC on 10 March.
        const DateTime lastSecond = DateTime::fromMs(startOfLocalDay(monday).ms - 1000);
        const DateTime midnight = startOfLocalDay(monday);

        struct Case {
            Period period;
            ReportRange before;
            ReportRange after;
        };
        // This midnight also begins a new week, so this week shrinks from the seven days 3 to 9
        // March to Monday alone. It does not begin a month: this month just gains a day, and last
        // month is February on both sides.
        const std::vector<Case> cases = {
            {Period::today, reportRangeOfDays(sunday, sunday), reportRangeOfDays(monday, monday)},
            {Period::yesterday, reportRangeOfDays(sunday.addDays(-1), sunday.addDays(-1)),
             reportRangeOfDays(sunday, sunday)},
            {Period::thisWeek, reportRangeOfDays({2025, 3, 3}, sunday), reportRangeOfDays(monday, monday)},
            {Period::thisMonth, reportRangeOfDays({2025, 3, 1}, sunday), reportRangeOfDays({2025, 3, 1}, monday)},
            {Period::lastMonth, reportRangeOfDays({2025, 2, 1}, {2025, 2, 28}),
             reportRangeOfDays({2025, 2, 1}, {2025, 2, 28})},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(periodName(c.period)));
            // Chosen before midnight, shown again after it.
            const auto choice = choosePeriod(initialChoice(lastSecond), c.period, lastSecond);
            EXPECT_EQ(choice.period, c.period);
            EXPECT_EQ(currentRange(choice, lastSecond), c.before);
            // The choice itself has not been touched since the last second of Sunday; only the
            // moment passed differs.
            EXPECT_EQ(currentRange(choice, midnight), c.after);
            // This holds for last month too, although its range is the same after this midnight.
            // The next midnight is given for a preset period whether or not the range will change
            // there.
            EXPECT_EQ(rangeMovesOnAt(choice, lastSecond), midnight) << "the page's timer is set to midnight";
        }

        // Days picked by hand do not depend on the present, so there is no moment at which they
        // move on and no timer to set.
        const auto picked = chooseDays({2025, 3, 1}, {2025, 3, 7});
        EXPECT_EQ(currentRange(picked, midnight), reportRangeOfDays({2025, 3, 1}, {2025, 3, 7}));
        EXPECT_EQ(rangeMovesOnAt(picked, lastSecond), std::nullopt);
        // The custom chip alone changes nothing until days are confirmed.
        const auto today = initialChoice(lastSecond);
        EXPECT_EQ(today, (ReportChoice{Period::today, reportRangeOfDays(sunday, sunday)}));
        // The moment passed already lies in Monday, yet Sunday's range is expected back: the
        // custom period returns the choice it was given without working its range out again. The
        // next line shows the same for days already picked.
        EXPECT_EQ(choosePeriod(today, Period::custom, midnight), today);
        EXPECT_EQ(choosePeriod(picked, Period::custom, midnight), picked);
        // Choosing the chosen chip again takes the present time again.
        EXPECT_EQ(choosePeriod(choosePeriod(today, Period::today, lastSecond), Period::today, midnight).range,
                  reportRangeOfDays(monday, monday));
    }
}

// The picker shows a first and a last day, both included, while a range ends at the midnight after
// its last day. These cases check that conversion and the limits put on both days.
TEST(ReportPeriods, DaysThePickerStartsOn)
{
    InTimeZone zone(kNewYork);
    const DateTime now = at("2025-03-12T16:00:00Z"); // Wednesday 12 March, noon
    struct Case {
        const char* name;
        ReportRange current;
        PickedDays days;
    };
    // This month ends at midnight on 13 March and so is offered as 1 to 12 March. Days after today
    // are pulled back to it, which turns 1 to 5 April into 12 March twice, and days before the
    // first pickable day are raised to it, so 20 December 2023 becomes 1 January 2024.
    const std::vector<Case> cases = {
        {"today's range ends at the next midnight and is offered ending today", periodRange(Period::today, now),
         {{2025, 3, 12}, {2025, 3, 12}}},
        {"this month", periodRange(Period::thisMonth, now), {{2025, 3, 1}, {2025, 3, 12}}},
        {"last month", periodRange(Period::lastMonth, now), {{2025, 2, 1}, {2025, 2, 28}}},
        {"picked days", reportRangeOfDays({2024, 6, 3}, {2024, 6, 9}), {{2024, 6, 3}, {2024, 6, 9}}},
        {"a range wholly after today", reportRangeOfDays({2025, 4, 1}, {2025, 4, 5}), {{2025, 3, 12}, {2025, 3, 12}}},
        {"nothing before 1 January 2024", reportRangeOfDays({2023, 12, 20}, {2024, 1, 5}), {{2024, 1, 1}, {2024, 1, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(initialPickedDays(c.current, now), c.days);
    }
    // The lower limit takes no moment as argument, so it does not move with the present day.
    EXPECT_EQ(firstPickableDay(), QDate(2024, 1, 1));
}

// The percentage is the difference divided by the size of the earlier amount, rounded to a whole
// number with halves going away from zero. With no earlier amount, or an earlier amount of zero,
// there is nothing to divide by and no text is given.
TEST(ReportPeriods, ComparisonTexts)
{
    struct Case {
        std::int64_t now;
        std::optional<std::int64_t> before;
        const char* label;
        std::optional<std::string> text;
    };
    // From 1000 to 1015 is 1.5%, shown as up 2%, and 985 gives down 2% in the same way. A change
    // of 0.4% rounds to zero and reads as the same. From 3 to 2000 is 1997 / 3, or 66566.67%,
    // shown as 66567%. From -100 to -50 is 50 / 100, so it goes up although both amounts are
    // negative.
    const std::vector<Case> cases = {
        {1120, 1000, "yesterday", "Up 12% on yesterday"},
        {500, std::nullopt, "yesterday", std::nullopt},
        {500, 0, "yesterday", std::nullopt},
        {1005, 1000, "the day before", "Up 1% on the day before"},
        {995, 1000, "the day before", "Down 1% on the day before"},
        {1004, 1000, "yesterday", "Same as yesterday"},
        {996, 1000, "yesterday", "Same as yesterday"},
        {1015, 1000, "yesterday", "Up 2% on yesterday"},
        {985, 1000, "yesterday", "Down 2% on yesterday"},
        {0, 1000, "yesterday", "Down 100% on yesterday"},
        {2000, 3, "yesterday", "Up 66567% on yesterday"},
        // More refunds than payments before: the change is measured against the size of it.
        {100, -100, "the same number of days before", "Up 200% on the same number of days before"},
        {-300, -100, "yesterday", "Down 200% on yesterday"},
        {-50, -100, "yesterday", "Up 50% on yesterday"},
        {-100, 100, "yesterday", "Down 200% on yesterday"},
    };
    for (const auto& c : cases) {
        // The cases carry no names, so the trace is put together from the two amounts, with a word
        // standing in for an absent one.
        SCOPED_TRACE(std::to_string(c.now) + " against " + (c.before ? std::to_string(*c.before) : "none"));
        EXPECT_EQ(comparisonText(c.now, c.before, c.label), c.text);
    }
}

TEST(ReportPeriods, TurnaroundTexts)
{
    struct Case {
        double hours;
        const char* text;
    };
    // Halves that a double holds exactly go up: 5.25 reads 5.3 and 0.25 reads 0.3, where printf
    // with its usual rounding would give 5.2 and 0.2. Multiplying by ten and rounding is no
    // substitute, as 0.15 times ten comes out as 1.5 and would give 0.2. Days are hours divided by
    // 24, so 49.2 hours is 2.05 days and reads 2.1.
    const std::vector<Case> cases = {
        {5.25, "5.3 hours"},   {47.96, "48.0 hours"}, {47.9, "47.9 hours"}, {48, "2.0 days"},
        {60, "2.5 days"},      {0, "0.0 hours"},      {1, "1.0 hours"},     {0.25, "0.3 hours"},
        // 0.15 is stored a hair under 0.15: the nearest tenth is 0.1.
        {0.15, "0.1 hours"},   {49.2, "2.1 days"},    {242.4, "10.1 days"},  {0.04, "0.0 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        EXPECT_EQ(formatTurnaround(c.hours), c.text);
    }
}

// Month and day are padded to two digits, so keys sort as text in date order. Amounts handed to
// buildSeries are stored under keys of this form.
TEST(ReportPeriods, DayKeys)
{
    EXPECT_EQ(dayKey({2025, 3, 7}), "2025-03-07");
    EXPECT_EQ(dayKey({2024, 12, 31}), "2024-12-31");
    EXPECT_EQ(dayKey({2026, 10, 1}), "2026-10-01");
}

// The number of calendar days decides between day and month points: 1 January to 2 April 2025 is
// 31 + 28 + 31 + 2 = 92 days and still gets day points, one day more gives months. The week over
// the spring change lasts 167 hours, so dividing by 24 would lose its seventh point.
TEST(ReportSeries, DayPointsUpTo92DaysThenMonthPoints)
{
    struct Case {
        const char* name;
        const char* zone;
        QDate first;
        QDate last;
        std::size_t points;
        bool months;
        // A month point is dated the 1st even when the range begins later: a range from 15 January
        // has its first point on 1 January, before its own start.
        QDate firstPointDay;
    };
    const std::vector<Case> cases = {
        {"one day", kNewYork, {2025, 3, 9}, {2025, 3, 9}, 1, false, {2025, 3, 9}},
        {"a week over the spring change", kNewYork, {2025, 3, 6}, {2025, 3, 12}, 7, false, {2025, 3, 6}},
        {"a week over the autumn change", kNewYork, {2025, 10, 30}, {2025, 11, 5}, 7, false, {2025, 10, 30}},
        {"92 days", kLagos, {2025, 1, 1}, {2025, 4, 2}, 92, false, {2025, 1, 1}},
        {"93 days from mid-January", kLagos, {2025, 1, 15}, {2025, 4, 17}, 4, true, {2025, 1, 1}},
        {"93 days over both changes", kNewYork, {2025, 3, 1}, {2025, 6, 1}, 4, true, {2025, 3, 1}},
        {"a year", kNewYork, {2025, 1, 1}, {2025, 12, 31}, 12, true, {2025, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InTimeZone zone(c.zone);
        const auto range = reportRangeOfDays(c.first, c.last);
        const auto series = buildSeries(range.start, range.end, {}, {});
        // Stops the test on a wrong count, because the next line calls front(), which must not be
        // called on an empty series.
        ASSERT_EQ(series.size(), c.points);
        EXPECT_EQ(series.front().date, startOfLocalDay(c.firstPointDay));
        QDate expected = c.firstPointDay;
        for (const auto& p : series) {
            EXPECT_EQ(p.isMonth, c.months);
            EXPECT_EQ(p.sales, 0) << "a day without sales is still a point";
            EXPECT_EQ(p.moneyIn, 0);
            EXPECT_EQ(p.date, startOfLocalDay(expected)) << "each point starts at a local midnight";
            // Steps by calendar day or month, so the expected date stays at a local midnight
            // across a clock change. Adding months is exact here because month points begin on the
            // 1st.
            expected = c.months ? expected.addMonths(1) : expected.addDays(1);
        }
    }
}

TEST(ReportSeries, AmountsGoToTheirDayAndAddUpByMonth)
{
    InTimeZone zone(kNewYork);
    // The 99999 amounts lie just outside the longer range, one day before it here and one day
    // after it in the next list. If either were counted, the sum would be plainly wrong.
    const DayAmounts sales = {{"2025-03-08", 100}, {"2025-03-09", 200}, {"2025-03-10", 400}, {"2025-04-01", 7},
                              {"2025-02-28", 99999}}; // before the range
    const DayAmounts moneyIn = {{"2025-03-09", -50}, {"2025-06-01", 3}, {"2025-06-02", 99999}}; // after it

    // Three days give three points. The amounts under keys outside them are left out, and a day
    // missing from one list counts as 0 in it while the other list still fills its own figure.
    const auto week = reportRangeOfDays({2025, 3, 8}, {2025, 3, 10});
    EXPECT_EQ(buildSeries(week.start, week.end, sales, moneyIn),
              (std::vector<SeriesPoint>{{startOfLocalDay({2025, 3, 8}), 100, 0, false},
                                        {startOfLocalDay({2025, 3, 9}), 200, -50, false},
                                        {startOfLocalDay({2025, 3, 10}), 400, 0, false}}));

    // 1 March to 1 June is 93 days, one more than day points allow. March sales add up to 100 +
    // 200 + 400 = 700, May appears with zeros, and the 3 on 1 June counts because the last day
    // belongs to the range.
    const auto quarter = reportRangeOfDays({2025, 3, 1}, {2025, 6, 1});
    EXPECT_EQ(buildSeries(quarter.start, quarter.end, sales, moneyIn),
              (std::vector<SeriesPoint>{{startOfLocalDay({2025, 3, 1}), 700, -50, true},
                                        {startOfLocalDay({2025, 4, 1}), 7, 0, true},
                                        {startOfLocalDay({2025, 5, 1}), 0, 0, true},
                                        {startOfLocalDay({2025, 6, 1}), 0, 3, true}}));
}

} // namespace
