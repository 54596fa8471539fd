/*
 * Checks the ready-by time of an order: how it follows from the hours of services and speeds, is
 * rounded up to a full hour and moved into the shop's opening hours, and which days the picker
 * offers for changing it. dueText does the shared work, turning a DueCase into a clock, inputs and
 * a screen state and giving the result of computeDueDate as local text. fitToOpeningHours and
 * openingHours are also tested directly. Times are built and read in the process's time zone, so
 * both must happen under the same zone.
 */
#include "counter/ready_by.h"

#include "counter/counter_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vp::counter {
namespace {

using namespace vp::counter::test;
constexpr std::nullopt_t none = std::nullopt;

// The process's zone for one test; the tests otherwise run in Africa/Lagos (no daylight saving).
class PinnedTimeZone {
public:
    // The old value is copied into a string because the pointer from getenv may no longer be good
    // once setenv has changed the variable.
    explicit PinnedTimeZone(const char* zone) : old_(std::getenv("TZ") ? std::getenv("TZ") : "")
    {
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again; setting the variable alone need not change a zone
        // already in use.
        tzset();
    }
    // Runs at the end of the scope, also when an ASSERT returns from the test early. The zone
    // belongs to the whole process and would otherwise stay pinned for later tests.
    ~PinnedTimeZone()
    {
        setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

struct DueCase {
    const char* name;
    std::int64_t nowMs;
    std::vector<orders::DraftLine> lines;
    // Left empty, the shop has its default hours: open from 8 to 19, closed on Sundays.
    db::SettingsMap settings;
    std::string expected;
};

// Builds a fresh clock, inputs and state on each call, so nothing carries over from one case to
// the next. The last two arguments are the choice made on the screen, which decides when the case
// has no lines.
std::string dueText(const DueCase& c, const std::vector<db::Service>& services,
                    const shell::SpeedOptions& speeds, std::optional<std::string> serviceId = none,
                    std::optional<std::string> speedId = none)
{
    ManualClock clock(c.nowMs);
    CounterInputs inputs(clock);
    inputs.services = services;
    inputs.speeds = speeds;
    inputs.settings = c.settings;
    NewOrderScreenState state;
    state.lines = c.lines;
    state.serviceId = std::move(serviceId);
    state.speed = std::move(speedId);
    return localText(computeDueDate(state, inputs));
}

TEST(ComputeDueDate, RoundsUpToTheHourAndFitsTheOpeningHours)
{
    // The two numbers are hours, normal and then express. The lines of this test have no speed, so
    // the normal ones count.
    const std::vector<db::Service> services = {service("wash", "Wash & Iron", 48, 24), service("one", "Quick", 1, 1),
                                               service("two", "Two", 2, 2), service("zero", "Now", 0, 0)};
    const auto one = [](const char* id) { return std::vector{line("shirt", 1, none, 700, id)}; };
    const db::SettingsMap sundays = {{"open_sundays", "true"}};
    // The hours are added, seconds dropped, the time rounded up to the hour and then fitted to the
    // opening hours. Monday 17:30 plus 2 is 19:30, rounded to 20:00, which is past closing at 19
    // and so becomes Tuesday 08:00. Monday 09:00:40 plus 1 gives 10:00, where rounding with the
    // seconds still there would give 11:00. Saturday 18:10 plus 1 rounds to 20:00, and the next
    // morning is a Sunday, which is passed over unless the setting is exactly "true".
    const DueCase cases[] = {
        {"48 hours from Monday 10:20", localMs(2026, 12, 14, 10, 20), one("wash"), {}, "Wed 2026-12-16 11:00"},
        {"after closing: next morning", localMs(2026, 12, 14, 17, 30), one("two"), {}, "Tue 2026-12-15 08:00"},
        {"exactly at closing stays", localMs(2026, 12, 14, 18, 0), one("one"), {}, "Mon 2026-12-14 19:00"},
        {"before opening: same morning", localMs(2026, 12, 14, 4, 10), one("one"), {}, "Mon 2026-12-14 08:00"},
        {"Saturday evening, closed on Sundays", localMs(2026, 12, 19, 18, 10), one("one"), {}, "Mon 2026-12-21 08:00"},
        {"Saturday evening, open on Sundays", localMs(2026, 12, 19, 18, 10), one("one"), sundays,
         "Sun 2026-12-20 08:00"},
        {"\"True\" is not \"true\"", localMs(2026, 12, 19, 18, 10), one("one"), {{"open_sundays", "True"}},
         "Mon 2026-12-21 08:00"},
        {"\"yes\" means closed", localMs(2026, 12, 19, 18, 10), one("one"), {{"open_sundays", "yes"}},
         "Mon 2026-12-21 08:00"},
        {"seconds are dropped", localMs(2026, 12, 14, 9, 0, 40), one("one"), {}, "Mon 2026-12-14 10:00"},
        {"the largest of the lines", localMs(2026, 12, 14, 10, 20),
         {line("shirt", 1, none, 700, "one"), line("shirt", 1, none, 700, "wash")}, {}, "Wed 2026-12-16 11:00"},
        {"lines whose service is gone are left out", localMs(2026, 12, 14, 10, 20),
         {line("shirt", 1, none, 700, "gone"), line("shirt", 1, none, 700, "two")}, {}, "Mon 2026-12-14 13:00"},
        {"only gone services: hours 0", localMs(2026, 12, 14, 10, 20), one("gone"), {}, "Mon 2026-12-14 11:00"},
        {"shop hours of its own", localMs(2026, 12, 14, 5, 20), one("zero"), {{"open_hour", "7"}, {"close_hour", "9"}},
         "Mon 2026-12-14 07:00"},
        {"hours outside 0-23 count as missing", localMs(2026, 12, 14, 5, 20), one("zero"),
         {{"open_hour", "25"}, {"close_hour", "-1"}}, "Mon 2026-12-14 08:00"},
        {"a closing hour of 24 counts as 19", localMs(2026, 12, 14, 19, 20), one("zero"), {{"close_hour", "24"}},
         "Tue 2026-12-15 08:00"},
        {"unreadable hours count as missing", localMs(2026, 12, 14, 19, 20), one("zero"),
         {{"open_hour", "eight"}, {"close_hour", "7.5"}}, "Tue 2026-12-15 08:00"},
    };
    // The cases with bad hours are set so that the fallback shows: with a closing hour of 24 taken
    // as it stands, Monday 20:00 would be kept, while the default of 19 sends it to Tuesday.
    for (const auto& c : cases)
        EXPECT_EQ(dueText(c, services, {}), c.expected) << c.name;
}

TEST(ComputeDueDate, ExpressLinesUseTheOptionsWindowElseTheServicesExpressHours)
{
    const std::vector<db::Service> services = {service("wash", "Wash & Iron", 48, 24)};
    // The express option has a limit of 8 hours and plain has none, so a line at plain falls back
    // to the service's 24 express hours. An id missing from this list does the same; it is not
    // treated as normal speed, which would give 48.
    const shell::SpeedOptions speeds = {speed("express", 50, 8), speed("plain", 30)};
    const std::int64_t monday = localMs(2026, 12, 14, 9, 0);
    // From 09:00, 8 hours lead to 17:00, and a time already on the hour is not rounded further.
    // With a second line at normal speed the larger number wins, 48 over 8, since the order is
    // ready when its slowest line is.
    const DueCase cases[] = {
        {"an option's most hours", monday, {line("shirt", 1, "express")}, {}, "Mon 2026-12-14 17:00"},
        {"normal 48 beats express 8", monday, {line("shirt", 1, "express"), line("shirt", 1)}, {},
         "Wed 2026-12-16 09:00"},
        {"an option without most hours: the service's express hours", monday, {line("shirt", 1, "plain")}, {},
         "Tue 2026-12-15 09:00"},
        {"an option that is gone: the service's express hours", monday, {line("shirt", 1, "gone")}, {},
         "Tue 2026-12-15 09:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dueText(c, services, speeds), c.expected) << c.name;
}

TEST(ComputeDueDate, WithoutLinesTheChosenServiceAtTheChosenSpeedDecides)
{
    const std::vector<db::Service> services = {service("wash", "Wash & Iron", 48, 24), service("dry", "Dry", 72, 4)};
    const shell::SpeedOptions speeds = {speed("express", 50)};
    // Has no lines, so the service and speed passed to dueText decide. The express option sets no
    // limit here, so dry takes its own 4 express hours to 13:00, or without a speed its 72 normal
    // hours to Thursday.
    const DueCase monday{"", localMs(2026, 12, 14, 9, 0), {}, {}, ""};
    EXPECT_EQ(dueText(monday, services, speeds, "dry", "express"), "Mon 2026-12-14 13:00");
    EXPECT_EQ(dueText(monday, services, speeds, "dry"), "Thu 2026-12-17 09:00");
    // The first service is wash, whose 48 hours lead to Wednesday. The order of the services
    // vector therefore matters for this fallback.
    EXPECT_EQ(dueText(monday, services, speeds), "Wed 2026-12-16 09:00") << "no service chosen: the first";
    EXPECT_EQ(dueText(monday, services, speeds, "gone"), "Wed 2026-12-16 09:00") << "one not among them: the first";
    EXPECT_EQ(dueText(monday, {}, speeds), "Mon 2026-12-14 09:00") << "no services at all: hours 0";
}

TEST(ComputeDueDate, AHandPickedTimeIsUsedUnchanged)
{
    CounterShop shop(localMs(2026, 12, 14, 9, 0));
    NewOrderScreenState state;
    state.lines = {line("shirt", 1)};
    // Sets dueOverride, which takes the place of the whole computation, so neither the line's
    // hours nor the opening hours move the time.
    pickDueDate(state, QDate(2026, 12, 20), 23, 0); // a Sunday, after closing
    EXPECT_EQ(localText(computeDueDate(state, shop.inputs)), "Sun 2026-12-20 23:00");
}

TEST(ComputeDueDate, AlwaysAValidLocalTimeAcrossADaylightSavingGap)
{
    // New York moves from 02:00 to 03:00 on Sunday 8 March 2026: 02:00 does not exist.
    const PinnedTimeZone zone("America/New_York");
    // Opening at 2 makes the fit itself land on the missing hour. Sundays have to be open, or the
    // results would move on to Monday.
    const db::SettingsMap earlyShop = {{"open_hour", "2"}, {"close_hour", "22"}, {"open_sundays", "true"}};
    const std::vector<db::Service> services = {service("zero", "Now", 0, 0), service("one", "Quick", 1, 1)};
    // 00:10 rounds up to 01:00, which is before opening and moves to 02:00; as that time is
    // missing, the result is 03:00. 01:30 rounds up to the same missing 02:00. One elapsed hour
    // after 01:00 reads 03:00 on the clock.
    const DueCase cases[] = {
        {"opening hour inside the gap", localMs(2026, 3, 8, 0, 10), {line("shirt", 1, none, 700, "zero")}, earlyShop,
         "Sun 2026-03-08 03:00"},
        {"rounding up into the gap", localMs(2026, 3, 8, 1, 30), {line("shirt", 1, none, 700, "zero")}, earlyShop,
         "Sun 2026-03-08 03:00"},
        {"an hour across the gap", localMs(2026, 3, 8, 1, 0), {line("shirt", 1, none, 700, "one")}, earlyShop,
         "Sun 2026-03-08 03:00"},
    };
    for (const auto& c : cases) {
        const std::string text = dueText(c, services, {});
        EXPECT_EQ(text, c.expected) << c.name;
    }
    // A picked time inside the gap becomes the first moment after it.
    NewOrderScreenState state;
    // 02:30 becomes 03:00 and not 03:30: the time goes to the end of the gap instead of being
    // shifted by its length.
    pickDueDate(state, QDate(2026, 3, 8), 2, 30);
    ASSERT_TRUE(state.dueOverride);
    EXPECT_TRUE(QDateTime::fromMSecsSinceEpoch(state.dueOverride->ms, Qt::LocalTime).isValid());
    EXPECT_EQ(localText(*state.dueOverride), "Sun 2026-03-08 03:00");
}

TEST(FitToOpeningHours, MovesAfterClosingBeforeOpeningAndPastSundays)
{
    // Here close comes before open, as in the call to fitToOpeningHours, while OpeningHours lists
    // open first. Both are plain ints, so swapped values would still compile.
    const struct {
        std::int64_t t;
        int close, open;
        bool sundays;
        const char* expected;
    } cases[] = {
        {localMs(2026, 12, 14, 19, 0), 19, 8, false, "Mon 2026-12-14 19:00"},
        {localMs(2026, 12, 14, 19, 1), 19, 8, false, "Tue 2026-12-15 08:00"},
        {localMs(2026, 12, 14, 7, 59), 19, 8, false, "Mon 2026-12-14 08:00"},
        {localMs(2026, 12, 20, 9, 0), 19, 8, false, "Mon 2026-12-21 08:00"},
        {localMs(2026, 12, 20, 9, 0), 19, 8, true, "Sun 2026-12-20 09:00"},
    };
    // Closing time is inclusive to the minute: 19:00 stays and 19:01 goes to the next morning.
    // 07:59 moves forward within the same day. 20 December is a Sunday, so 09:00 becomes Monday
    // 08:00 unless Sundays are open.
    for (const auto& c : cases)
        EXPECT_EQ(localText(fitToOpeningHours(sql::DateTime::fromMs(c.t), c.close, c.open, c.sundays)), c.expected);
}

TEST(DueDatePicker, SpansYesterdayToSixtyDaysAndWidensToTheShownTime)
{
    const ManualClock clock(localMs(2026, 12, 14, 10, 20));
    const auto range = [&](std::int64_t shownMs) { return dueDatePickerRange(sql::DateTime::fromMs(shownMs), clock); };

    // Today is 14 December, so the range begins on the 13th and ends 60 days on: 17 days to the
    // end of December, 31 for January and 12 into February. The start values come from the shown
    // time, not from the clock.
    const auto usual = range(localMs(2026, 12, 16, 11, 0));
    EXPECT_EQ(usual.first, QDate(2026, 12, 13));
    EXPECT_EQ(usual.last, QDate(2027, 2, 12));
    EXPECT_EQ(usual.start, QDate(2026, 12, 16));
    EXPECT_EQ(usual.startHour, 11);
    EXPECT_EQ(usual.startMinute, 0);

    // 14 March lies past the usual end of 12 February, so the end moves out to it and the day
    // already set stays inside the range.
    const auto farAhead = range(localMs(2027, 3, 14, 9, 30));
    EXPECT_EQ(farAhead.last, QDate(2027, 3, 14));

    // Picked yesterday at noon, seen today: still inside the range.
    const auto yesterdayNoon = range(localMs(2026, 12, 13, 12, 0));
    EXPECT_EQ(yesterdayNoon.first, QDate(2026, 12, 13));
    EXPECT_EQ(yesterdayNoon.start, QDate(2026, 12, 13));

    // Earlier than yesterday, so this time the beginning of the range moves.
    const auto lastWeek = range(localMs(2026, 12, 7, 12, 0));
    EXPECT_EQ(lastWeek.first, QDate(2026, 12, 7));
}

TEST(OpeningHours, ReadsTheSettingsWithTheirDefaults)
{
    EXPECT_EQ(openingHours({}), (OpeningHours{8, 19, false}));
    // 0 and 23 are the outermost hours accepted. Beyond them, 24 and 99 fall back to 8 and 19
    // instead of being cut to 23.
    EXPECT_EQ(openingHours({{"open_hour", "0"}, {"close_hour", "23"}, {"open_sundays", "true"}}),
              (OpeningHours{0, 23, true}));
    EXPECT_EQ(openingHours({{"open_hour", "24"}, {"close_hour", "99"}}), (OpeningHours{8, 19, false}));
}

} // namespace
} // namespace vp::counter
