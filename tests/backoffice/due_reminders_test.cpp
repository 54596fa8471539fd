/*
 * Covers the planning of reminders as plain functions: orders, the present time, an opening hour
 * and a time zone go in, and a list of notices sorted by time comes out. Orders due at one instant
 * share a notice an hour before and one at the due time, and each morning at the opening hour a
 * summary may count the day's orders and the overdue ones. Expected times are written as wall
 * clock times in a zone and turned into milliseconds. The reading of the two settings and the
 * notification ids are covered as well.
 */
#include "backoffice/due_reminders.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>

namespace vp::backoffice {
namespace {

// Lagos keeps the same offset all year, so adding hours and reading the clock agree there. London
// serves the test where the clocks change.
const QTimeZone kLagos("Africa/Lagos");
const QTimeZone kLondon("Europe/London");

// Gives the instant at which the clock in the zone shows this time. In the hour that comes twice
// in autumn that is ambiguous, so the test for it starts from UTC instead.
std::int64_t at(const QTimeZone& zone, int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), zone).toMSecsSinceEpoch();
}

// The fields go name, due time, number, while the arguments begin with the number. Both ends are
// strings, so a swap would still compile.
ReminderOrder order(const std::string& number, const std::string& name, std::int64_t due)
{
    return {name, due, number};
}

// Looking backwards from position 0 can only match at the very start, which makes this a prefix
// test. The order of the plan is kept, so element 0 is the earliest.
std::vector<PlannedReminder> withTitle(const std::vector<PlannedReminder>& plan, const std::string& start)
{
    std::vector<PlannedReminder> out;
    for (const auto& e : plan)
        if (e.title.rfind(start, 0) == 0)
            out.push_back(e);
    return out;
}

// Tells an order's own notices from the morning summaries by wording alone. "Today: 2 orders due"
// lacks the "at", and "3 orders overdue" lacks the "now", so neither matches.
bool perOrder(const PlannedReminder& e)
{
    return e.title.find(" due at ") != std::string::npos || e.title.find(" now overdue") != std::string::npos;
}

TEST(DueReminders, AnOrderGetsAnHourBeforeOnlyWhenThatIsStillAhead)
{
    const auto now = at(kLagos, 2025, 12, 6, 12, 0);
    struct Case {
        const char* name;
        std::int64_t due;
        std::vector<std::int64_t> times; // of the order's own entries
    };
    const std::int64_t hour = 3'600'000;
    // The limits are the point here. Due in exactly an hour, the earlier notice would fall on the
    // present moment, which is not ahead, so only the one at the due time is left. Due in 71 hours
    // an order has both; at 72 hours it has neither, although its first notice would come at 71.
    const std::vector<Case> cases{
        {"30 minutes ahead", now + hour / 2, {now + hour / 2}},
        {"exactly an hour ahead", now + hour, {now + hour}},
        {"2 hours ahead", now + 2 * hour, {now + hour, now + 2 * hour}},
        {"71 hours ahead", now + 71 * hour, {now + 70 * hour, now + 71 * hour}},
        {"72 hours ahead", now + 72 * hour, {}},
        {"80 hours ahead", now + 80 * hour, {}},
        {"due now", now, {}},
        {"overdue", now - hour, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> times;
        // The plan also holds morning summaries for these orders, so they are filtered out before
        // the times are compared.
        for (const auto& e : planReminders({order("1", "Ada Obi", c.due)}, now, 8, kLagos))
            if (perOrder(e))
                times.push_back(e.atMs);
        EXPECT_EQ(times, c.times);
    }
}

TEST(DueReminders, OrdersDueTogetherShareOnePairOfEntries)
{
    const auto now = at(kLagos, 2025, 12, 6, 12, 0);
    const auto due = at(kLagos, 2025, 12, 6, 16, 5);
    struct Case {
        std::size_t count;
        std::string title;
        std::string list;
    };
    // Up to four orders are named, by the first word of the customer's name. With six, four are
    // named and the other two only counted.
    const std::vector<Case> cases{
        {1, "1 order due at 4:05 PM", "#1 Ada"},
        {3, "3 orders due at 4:05 PM", "#1 Ada, #2 Bayo, #3 Chi"},
        {4, "4 orders due at 4:05 PM", "#1 Ada, #2 Bayo, #3 Chi, #4 Dayo"},
        {6, "6 orders due at 4:05 PM", "#1 Ada, #2 Bayo, #3 Chi, #4 Dayo and 2 more"},
    };
    const std::vector<std::string> names{"Ada Obi", "Bayo", "Chi Eze", "Dayo Ade", "Efe", "Funmi"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<ReminderOrder> orders;
        for (std::size_t i = 0; i < c.count; ++i)
            orders.push_back(order(std::to_string(i + 1), names[i], due));
        const auto plan = planReminders(orders, now, 8, kLagos);
        std::vector<PlannedReminder> own;
        std::copy_if(plan.begin(), plan.end(), std::back_inserter(own), perOrder);
        // Two notices whatever the count, because the orders are grouped by their due instant.
        ASSERT_EQ(own.size(), 2u);
        const std::string k = std::to_string(c.count) + (c.count == 1 ? " order" : " orders");
        // Shown at 3:05 PM, yet the title gives the due time, 4:05 PM.
        EXPECT_EQ(own[0], (PlannedReminder{due - 3'600'000, c.title, "Not marked ready yet: " + c.list}));
        EXPECT_EQ(own[1], (PlannedReminder{due, k + " now overdue", "Due at 4:05 PM, not marked ready: " + c.list}));
    }
}

TEST(DueReminders, MorningSummariesCountTheDayAndWhatIsOverdue)
{
    const int open = 8;
    const auto morning = at(kLagos, 2025, 12, 6, 7, 30);
    const auto today17 = at(kLagos, 2025, 12, 6, 17, 0);
    const auto yesterday = at(kLagos, 2025, 12, 5, 17, 0);
    {
        SCOPED_TRACE("two today and one from yesterday, at 07:30");
        const auto plan = planReminders({order("1", "A", today17), order("2", "B", today17), order("3", "C", yesterday)},
                                        morning, open, kLagos);
        const auto today = withTitle(plan, "Today: ");
        ASSERT_FALSE(today.empty());
        // At 07:30 the summary for 08:00 is still to come. It counts the two orders due at 17:00
        // as today's and the one from the day before as overdue.
        EXPECT_EQ(today[0], (PlannedReminder{at(kLagos, 2025, 12, 6, 8, 0), "Today: 2 orders due",
                                             "1 overdue from before. Open Vostrapine to see them."}));
        // Tomorrow nothing is due, and all three are overdue by then.
        const auto overdue = withTitle(plan, "3 orders overdue");
        // Summaries reach from today over the next three days. On 7, 8 and 9 December nothing is
        // due, so each of those speaks only of the three overdue orders.
        ASSERT_EQ(overdue.size(), 3u);
        EXPECT_EQ(overdue[0].atMs, at(kLagos, 2025, 12, 7, 8, 0));
        EXPECT_EQ(overdue[0].body, "Not marked ready yet. Open Vostrapine to see them.");
    }
    {
        SCOPED_TRACE("at 09:00 today's summary has passed");
        const auto plan = planReminders({order("1", "A", at(kLagos, 2025, 12, 7, 12, 0))},
                                        at(kLagos, 2025, 12, 6, 9, 0), open, kLagos);
        const auto today = withTitle(plan, "Today: ");
        // The 08:00 summary of 6 December lies an hour back and is left out rather than shown
        // late, so the first one is for the next day.
        ASSERT_EQ(today.size(), 1u);
        EXPECT_EQ(today[0].atMs, at(kLagos, 2025, 12, 7, 8, 0));
        EXPECT_EQ(today[0].body, "Open Vostrapine to see them.");
    }
    {
        SCOPED_TRACE("due tomorrow at 07:00 counts twice in tomorrow's summary");
        const auto plan = planReminders({order("1", "A", at(kLagos, 2025, 12, 7, 7, 0))},
                                        at(kLagos, 2025, 12, 6, 9, 0), open, kLagos);
        const auto today = withTitle(plan, "Today: ");
        ASSERT_EQ(today.size(), 1u);
        // The order belongs to the day by its date, and at 08:00 its due time of 07:00 has already
        // passed, so it is in both counts.
        EXPECT_EQ(today[0], (PlannedReminder{at(kLagos, 2025, 12, 7, 8, 0), "Today: 1 order due",
                                             "1 overdue from before. Open Vostrapine to see them."}));
    }
    {
        SCOPED_TRACE("an order 80 hours ahead counts in its day's summary only");
        const auto now = at(kLagos, 2025, 12, 6, 9, 0);
        // 80 hours after 09:00 on 6 December is 17:00 on the 9th. That is too far off for the
        // order's own two notices, but the summary at 08:00 that day is within reach. The days
        // between have nothing due or overdue and so get no summary.
        const auto plan = planReminders({order("1", "A", now + 80LL * 3'600'000)}, now, open, kLagos);
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0].title, "Today: 1 order due");
        EXPECT_EQ(plan[0].atMs, at(kLagos, 2025, 12, 9, 8, 0));
    }
}

TEST(DueReminders, TheOpeningHourIsAWholeHourOfTheDayOrEight)
{
    struct Case {
        std::optional<std::string> text;
        int hour;
    };
    // Blanks around the number are allowed and 0 is a real hour, not a missing one. Fractions,
    // values outside 0 to 23 and numbers too long for an int fall back to 8 instead of being
    // rounded or wrapped.
    for (const Case& c : {Case{std::nullopt, 8}, Case{std::string("abc"), 8}, Case{std::string(""), 8},
                          Case{std::string("7"), 7}, Case{std::string(" 10 "), 10}, Case{std::string("0"), 0},
                          Case{std::string("23"), 23}, Case{std::string("24"), 8}, Case{std::string("-1"), 8},
                          Case{std::string("7.5"), 8}, Case{std::string("99999999999"), 8}})
        EXPECT_EQ(openHourFrom(c.text), c.hour) << (c.text ? *c.text : "none");
    EXPECT_TRUE(remindersOn(std::nullopt));
    EXPECT_TRUE(remindersOn(std::string("true")));
    // Only the exact lower case word turns reminders off; other text leaves them on.
    EXPECT_TRUE(remindersOn(std::string("False")));
    EXPECT_FALSE(remindersOn(std::string("false")));
}

TEST(DueReminders, OnlyTheFortyEarliestStay)
{
    const auto now = at(kLagos, 2025, 12, 6, 12, 0);
    std::vector<ReminderOrder> orders;
    // Thirty due times, 2 to 31 hours ahead, make 60 notices before the summaries are added, so
    // the limit has to cut.
    for (int i = 0; i < 30; ++i)
        orders.push_back(order(std::to_string(i), "A", now + (2 + i) * 3'600'000LL));
    const auto plan = planReminders(orders, now, 8, kLagos);
    ASSERT_EQ(plan.size(), kMostPlannedReminders);
    // Equal times are allowed: the notice for one order at its due time falls together with the
    // one an hour before the next order.
    EXPECT_TRUE(std::is_sorted(plan.begin(), plan.end(),
                               [](const PlannedReminder& a, const PlannedReminder& b) { return a.atMs < b.atMs; }));
    EXPECT_EQ(plan.front().atMs, now + 3'600'000LL);
}

TEST(DueReminders, SummerTimeChangesNeitherRepeatNorSkipAnEntry)
{
    {
        SCOPED_TRACE("autumn: 01:30 comes twice");
        // 2025-10-26 in London: 01:30 BST is 00:30 UTC, 01:30 GMT is 01:30 UTC.
        const auto first = QDateTime(QDate(2025, 10, 26), QTime(0, 30), QTimeZone::utc()).toMSecsSinceEpoch();
        const auto second = first + 3'600'000;
        // Three hours before the first due time, so the hour-before notices of both orders are
        // still ahead.
        const auto now = first - 3 * 3'600'000;
        const auto plan = planReminders({order("1", "A", first), order("2", "B", second)}, now, 8, kLondon);
        std::vector<PlannedReminder> own;
        std::copy_if(plan.begin(), plan.end(), std::back_inserter(own), perOrder);
        // Two groups of one, not one group of two: four entries at four different instants.
        ASSERT_EQ(own.size(), 4u);
        EXPECT_EQ(own[0].atMs, first - 3'600'000);
        EXPECT_EQ(own[1].atMs, first);
        EXPECT_EQ(own[2].atMs, second - 3'600'000);
        EXPECT_EQ(own[3].atMs, second);
        EXPECT_EQ(own[1].title, "1 order now overdue");
        // The clock reads 1:30 at both due times, so only the order number differs in the texts.
        // Grouping by the shown time would have merged the two orders.
        EXPECT_EQ(own[1].body, "Due at 1:30 AM, not marked ready: #1 A");
        EXPECT_EQ(own[3].body, "Due at 1:30 AM, not marked ready: #2 B");
        // The same instant as the first due time: shown once, not twice.
        EXPECT_EQ(own[2].atMs, own[1].atMs);
        EXPECT_NE(own[2].title, own[1].title);
    }
    {
        SCOPED_TRACE("spring: the morning summary follows the clock");
        // The clocks go forward during the coming night. 08:00 the next morning is then 07:00 UTC,
        // 11 hours away and not 12; adding whole days of 24 hours would put the summary at 09:00.
        const auto now = at(kLondon, 2026, 3, 28, 20, 0);
        const auto plan = planReminders({order("1", "A", at(kLondon, 2026, 3, 29, 12, 0))}, now, 8, kLondon);
        const auto today = withTitle(plan, "Today: ");
        ASSERT_EQ(today.size(), 1u);
        EXPECT_EQ(today[0].atMs, QDateTime(QDate(2026, 3, 29), QTime(7, 0), QTimeZone::utc()).toMSecsSinceEpoch());
        // The hour between the two notices is an hour of elapsed time.
        EXPECT_EQ(withTitle(plan, "1 order now overdue")[0].atMs - withTitle(plan, "1 order due at")[0].atMs,
                  3'600'000);
    }
}

TEST(DueReminders, NotificationIdsAreStableAndWithin31Bits)
{
    // Same time and same body as the next one, so the title alone has to make the ids differ.
    const PlannedReminder a{1'765'000'000'000, "3 orders due at 4:05 PM", "x"};
    const PlannedReminder b{1'765'000'000'000, "3 orders now overdue", "x"};
    EXPECT_EQ(reminderNotificationId(a), reminderNotificationId(a));
    EXPECT_NE(reminderNotificationId(a), reminderNotificationId(b));
    EXPECT_LT(reminderNotificationId(a), 0x80000000u);
    // A time of 2 to the power of 50 is far wider than 32 bits, and its high bits must not reach
    // the id.
    EXPECT_LT(reminderNotificationId(PlannedReminder{std::int64_t(1) << 50, "x", ""}), 0x80000000u);
}

} // namespace
} // namespace vp::backoffice
