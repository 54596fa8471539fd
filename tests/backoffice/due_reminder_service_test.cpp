/*
 * Runs the reminder service against a test database, a clock set by hand and a notifier that
 * records what it is given. Orders go into the database, a replan turns them into a plan on the
 * database worker, and a tick shows the entries that fell due since the tick before. The order of
 * steps matters: start the service, wait for the plan, move the clock, then tick. Due times are
 * offsets from the clock as it stood when the fixture was built.
 */
#include "backoffice/due_reminder_service.h"

#include "database/settings_store.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/fake_notifications.h"

#include <gtest/gtest.h>

namespace vp::backoffice {
namespace {

using namespace vp::test;

// In milliseconds like the clock, while the orders table holds seconds.
constexpr std::int64_t kMinute = 60'000;

class DueReminderServiceTest : public testing::Test, public AppFixture {
public:
    DueReminderServiceTest()
    {
        // Set before a test body reads the service, so that it is built with the fake. The fixture
        // owns the fake, hence the empty deleter.
        container.overrideWithValue(notificationsProvider,
                                    std::shared_ptr<Notifications>(&notifications, [](Notifications*) {}));
        start = clock.nowMs();
    }

    // Customer and order ids are derived from the number, so a number can be used once per test.
    // Each order gets its own customer, and the due time is cut to whole seconds.
    void addOrder(const std::string& number, const std::string& customer, std::int64_t dueMs,
                  const std::string& status = "received")
    {
        query<int>([=](sql::Connection& c) {
            const std::string customerId = "c-" + number;
            c.execute("INSERT INTO customers (id, created_at, updated_at, name, phone) VALUES (?, 0, 0, ?, '0800')",
                      {customerId, customer});
            // The table is named so that watchers of the orders hear of the insert; the last test
            // waits for exactly that.
            c.write("INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, due_at, "
                    "subtotal, total) VALUES (?, 0, 0, ?, ?, ?, 0, ?, 100, 100)",
                    {"o-" + number, number, customerId, status, dueMs / 1000}, {"orders"});
            return 0;
        });
    }

    DueReminderService& service() { return *container.read(dueReminderServiceProvider); }

    // Re-plans and waits for the new plan.
    void replan()
    {
        service().replan();
        // The plan arrives from the database worker; one more job behind it marks its arrival.
        await(database().run([](sql::Connection&) {}));
        // The worker being done is not enough: the result still has to be taken in by this
        // thread's event loop.
        pumpEvents(20);
    }

    std::vector<std::string> shownTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& s : notifications.shown)
            titles.push_back(s.title);
        return titles;
    }

    FakeNotifications notifications;
    std::int64_t start = 0;
};

TEST_F(DueReminderServiceTest, StartsOnceWithTheProgramsIdentityAndPlansAtOnce)
{
    addOrder("12", "Ada Obi", start + 30 * kMinute);
    startDueReminders(container);
    // The second start must change nothing, which the single initialisation below confirms.
    startDueReminders(container);
    EXPECT_EQ(notifications.initialisations, 1);
    EXPECT_EQ(notifications.identity.appName, "Vostrapine");
    EXPECT_EQ(notifications.identity.appUserModelId, "Vostrapine.Vostrapine.App");
    EXPECT_EQ(notifications.identity.activatorId, "6f1c2c58-6b1e-4c43-9a5d-0d6d2b8c4a21");
    ASSERT_TRUE(pumpUntil([&] { return !service().plan().empty(); }));
    // The order is due in 30 minutes, so the notice an hour ahead has no place left and the first
    // entry is the one at the due time.
    EXPECT_EQ(service().plan().front().title, "1 order now overdue");
}

TEST_F(DueReminderServiceTest, AFailedStartLeavesRemindersOffAndALaterStartTriesAgain)
{
    notifications.refuseToStart = true;
    {
        ConsoleCapture console;
        startDueReminders(container);
        ASSERT_FALSE(ConsoleCapture::lines().empty());
        EXPECT_EQ(ConsoleCapture::lines().back(), "Reminders unavailable: no notification server");
    }
    EXPECT_FALSE(service().started());
    service().tick();
    EXPECT_TRUE(notifications.shown.empty());
    notifications.refuseToStart = false;
    startDueReminders(container);
    EXPECT_TRUE(service().started());
    // A failed start does not count as started, so the next one initialises again: one refused
    // attempt and one that worked.
    EXPECT_EQ(notifications.initialisations, 2);
}

TEST_F(DueReminderServiceTest, EveryEntryIsShownExactlyOnceHoweverOftenTheCounterReplans)
{
    // Two orders due 30 and 45 minutes after the start, not ready; one ready one that never shows.
    addOrder("1", "Ada Obi", start + 30 * kMinute);
    addOrder("2", "Bayo Ade", start + 45 * kMinute);
    addOrder("3", "Chi Eze", start + 40 * kMinute, "ready");
    startDueReminders(container);
    replan();
    // A busy counter re-plans every few seconds; the minute tick comes now and then.
    for (std::int64_t t = start; t <= start + 60 * kMinute; t += 30'000) {
        clock.set(t);
        replan();
        if ((t - start) % (3 * kMinute) == 0)
            service().tick();
    }
    // The clock has not moved since the tick at 60 minutes, so this one must add nothing.
    service().tick();
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"1 order now overdue", "1 order now overdue"}));
    ASSERT_EQ(notifications.shown.size(), 2u);
    // Both titles read the same, so only the bodies show that each order had its own notice.
    EXPECT_NE(notifications.shown[0].body.find("#1 Ada"), std::string::npos);
    EXPECT_NE(notifications.shown[1].body.find("#2 Bayo"), std::string::npos);
}

TEST_F(DueReminderServiceTest, TheFirstTickShowsWhatFellDueSinceTheServiceWasMade)
{
    addOrder("1", "Ada", start + 2 * kMinute);
    startDueReminders(container);
    replan();
    // The clock jumps over the due time without a tick in between. The first tick has to look back
    // to when the service was made, or the order due at 2 minutes would be missed.
    clock.set(start + 5 * kMinute);
    service().tick();
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"1 order now overdue"});
    EXPECT_EQ(service().lastTick(), start + 5 * kMinute);
}

TEST_F(DueReminderServiceTest, RemindersTurnedOffPlanNothing)
{
    addOrder("1", "Ada", start + 2 * kMinute);
    query<int>([](sql::Connection& c) {
        // Written before the start, so that the first plan already sees it. The value is text and
        // must be exactly this, in lower case.
        db::writeSetting(c, "due_reminders", "false");
        return 0;
    });
    startDueReminders(container);
    replan();
    EXPECT_TRUE(service().plan().empty());
    clock.set(start + 5 * kMinute);
    service().tick();
    EXPECT_TRUE(notifications.shown.empty());
}

TEST_F(DueReminderServiceTest, ANoticeThatFailsKeepsNoOtherBack)
{
    addOrder("1", "Ada", start + 2 * kMinute);
    addOrder("2", "Bayo", start + 3 * kMinute);
    // Due together with order 2, so the two share a notice with a title of its own. That lets the
    // fake refuse the notice for order 1 by title and take this one.
    addOrder("3", "Chi", start + 3 * kMinute);
    startDueReminders(container);
    replan();
    notifications.failingTitles = {"1 order now overdue"};
    clock.set(start + 5 * kMinute);
    service().tick();
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"2 orders now overdue"});
    EXPECT_EQ(service().lastTick(), start + 5 * kMinute);
    // The failed one is not tried again: the tick has moved past it.
    notifications.failingTitles.clear();
    service().tick();
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"2 orders now overdue"});
}

TEST_F(DueReminderServiceTest, OrderChangesAndTheTwoSettingsAskForANewPlan)
{
    startDueReminders(container);
    replan();
    // A finished replan clears the mark, which gives the waits below a known starting point.
    EXPECT_FALSE(service().replanPending());
    addOrder("1", "Ada", start + 90 * kMinute);
    ASSERT_TRUE(pumpUntil([&] { return service().replanPending(); }));
    // Takes back the mark the new order left. Otherwise the wait below would be met by the order
    // and prove nothing about the setting.
    service().replan();
    query<int>([](sql::Connection& c) {
        db::writeSetting(c, "open_hour", "9");
        return 0;
    });
    // The settings map only moves when the container's live map has been read.
    EXPECT_TRUE(pumpUntil([&] { return service().replanPending(); }));
}

} // namespace
} // namespace vp::backoffice
