/*
 * Checks that a map of the newest reminder per order, kept between refreshes, stays equal to the
 * one a statement over the whole activity log gives. The tests insert, delete, mark and prune
 * entries, then refresh the kept map and compare the two. One LastRemindersSince object has to
 * live through all the changes of a case, because what it carries from one refresh to the next is
 * what is being tested; a newly filled log gets a new object. The last test goes through the watch
 * instead and waits for it to emit.
 */
#include "orders/collection_reminders.h"

#include "shell/activity_log.h"
#include "support/database_fixture.h"
#include "support/generated_activity_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;
using test::GeneratedActivityLog;

constexpr std::int64_t kDayS = 86'400;

class LastRemindersSinceTest : public ::testing::Test, public test::DatabaseFixture {
public:
    // Whole seconds, the unit the log's dates are written in here; the clock's odd milliseconds
    // are cut off.
    std::int64_t nowS() const { return clock.nowMs() / 1000; }

    // Refreshes the kept map and checks it against the whole-log statement.
    void refreshAndCompare(const std::string& when)
    {
        // Both reads share one run call, so no change made by the test falls between them.
        const auto [kept, whole] = run([this](sql::Connection& c) {
            auto k = since->refresh(c);
            return std::pair{k, selectLastReminders(c)};
        });
        EXPECT_EQ(kept, whole) << when;
    }

    std::unique_ptr<LastRemindersSince> since = std::make_unique<LastRemindersSince>();
};

TEST_F(LastRemindersSinceTest, MatchesTheWholeLogStatementAfterEachChange)
{
    using Step = std::function<void(LastRemindersSinceTest&, sql::Connection&)>;
    struct Case {
        const char* name;
        std::vector<Step> steps; // a refresh follows every step
    };
    // The age sets the entry's date, not when it is written: remind("order-2", 900) inserts a row
    // now that is dated 900 days back.
    const auto remind = [](std::string order, int ageDays) {
        return Step([=](LastRemindersSinceTest& t, sql::Connection& c) {
            GeneratedActivityLog::insert(c, "reminder", t.nowS() - ageDays * kDayS, order);
        });
    };
    const auto exec = [](std::string statement) {
        return Step([=](LastRemindersSinceTest&, sql::Connection& c) { c.execute(statement); });
    };
    // Joins two changes into one step, so no refresh happens between them and the kept map meets
    // both at once.
    const auto both = [](Step a, Step b) {
        return Step([=](LastRemindersSinceTest& t, sql::Connection& c) {
            a(t, c);
            b(t, c);
        });
    };
    // A subquery to put after "rowid =". It is evaluated when the DELETE runs, so it picks the row
    // by date among the generated entries and those of the steps.
    const auto newestOf = [](std::string order) {
        return "(SELECT rowid FROM activity_log WHERE action = 'reminder' AND "
               "order_id = '" +
               order + "' ORDER BY created_at DESC LIMIT 1)";
    };
    const Case cases[] = {
        {"a reminder written now", {remind("order-1", 0), remind("order-new", 0)}},
        // Applied by sync after the last refresh with an older date: it must not
        // win over a newer one, and for an order not seen yet it is the newest.
        {"sync applies older-dated reminders", {remind("order-2", 900), remind("order-older", 400)}},
        {"a removed reminder still counts",
         {both(remind("order-3", 0), exec("UPDATE activity_log SET deleted_at = 1"))}},
        // A later entry follows each, so the deleted row is not the newest row of the log.
        {"the newest reminder of an order is deleted",
         {both(remind("order-4", 0), remind("order-later", 0)), exec("DELETE FROM activity_log WHERE rowid = " + newestOf("order-4"))}},
        {"the only reminder of an order is deleted",
         {both(remind("order-solo", 3), remind("order-later", 0)), exec("DELETE FROM activity_log WHERE order_id = 'order-solo'")}},
        {"a prune takes the oldest entries",
         {exec("DELETE FROM activity_log WHERE created_at < " +
              std::to_string(DatabaseFixture::kDefaultNowMs / 1000 - 300 * kDayS))}},
        // The marked row goes and the next insert gets its row number again.
        {"the marked row is deleted and its number reused",
         {remind("order-5", 0), both(exec("DELETE FROM activity_log WHERE rowid = "
                                         "(SELECT MAX(rowid) FROM activity_log)"),
                                     remind("order-6", 500))}},
        {"the log emptied, then written again", {exec("DELETE FROM activity_log"), remind("order-7", 1)}},
        {"entries of other actions and without an order", {Step([](LastRemindersSinceTest& t, sql::Connection& c) {
             // A refund that names an order, then a reminder that names none.
             GeneratedActivityLog::insert(c, "refund", t.nowS(), std::string("order-1"));
             GeneratedActivityLog::insert(c, "reminder", t.nowS());
         })}},
    };
    for (const auto& k : cases) {
        // The cases share one database, so the entries of the case before have to go first.
        run([](sql::Connection& c) { c.execute("DELETE FROM activity_log"); });
        since = std::make_unique<LastRemindersSince>();
        run([](sql::Connection& c) {
            GeneratedActivityLog log(11);
            // Seed, count and date range are the same for each case, so the cases differ in their
            // steps and not in the log they start from.
            log.insertMany(c, 80, c.clock().nowMs() / 1000, 800);
        });
        refreshAndCompare(std::string(k.name) + ": first refresh");
        for (std::size_t i = 0; i < k.steps.size(); ++i) {
            run([&](sql::Connection& c) { k.steps[i](*this, c); });
            refreshAndCompare(std::string(k.name) + ": after step " + std::to_string(i + 1));
        }
    }
}

// Seeded runs mixing every kind of change between refreshes.
TEST_F(LastRemindersSinceTest, GeneratedLogsMatchTheWholeLogStatement)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        GeneratedActivityLog log(seed);
        run([](sql::Connection& c) { c.execute("DELETE FROM activity_log"); });
        since = std::make_unique<LastRemindersSince>();
        run([&](sql::Connection& c) { log.insertMany(c, 200, nowS(), 800); });
        for (int round = 0; round < 8; ++round) {
            refreshAndCompare("seed " + std::to_string(seed) + " round " + std::to_string(round));
            // Five days pass per round: 5 * 86,400 * 1,000 = 432,000,000 ms. Entries written at
            // nowS() are then newer than those of the round before.
            clock.advance(5 * kDayS * 1000);
            run([&](sql::Connection& c) {
                log.insertMany(c, 10, nowS(), 0);   // written here, now
                log.insertMany(c, 10, nowS(), 800); // applied by sync, any date
                log.deleteSome(c, 12);
                log.removeSome(c, 12, nowS());
                // True in rounds 2 and 5, so the prune meets a log that has just had inserts and
                // deletes.
                if (round % 3 == 2)
                    shell::pruneActivityLog(c);
            });
        }
    }
}

// The watch keeps one of these per watcher: a change announced on the log
// re-emits the map.
TEST_F(LastRemindersSinceTest, WatchReportsAReminderWrittenAfterIt)
{
    // Declared before the watch, whose callback writes to it by reference, so it outlives the
    // watch.
    std::vector<LastReminders> seen;
    QObject context;
    auto watch = watchLastReminders(db().db(), &context, [&](const LastReminders& m) { seen.push_back(m); });
    // Without this wait order-9 could already be in the first map, and the test would not show a
    // second emission.
    ASSERT_TRUE(test::pumpUntil([&] { return !seen.empty(); }));
    run([](sql::Connection& c) { shell::logActivity(c, shell::action::kReminder, "text", std::string("order-9")); });
    // Waits for the order itself, not for a number of maps. back() is valid because the wait above
    // ended with at least one map.
    ASSERT_TRUE(test::pumpUntil([&] { return seen.back().count("order-9") == 1; }));
    EXPECT_EQ(seen.back().at("order-9"), sql::DateTime::fromSeconds(nowS()));
    watch->stop();
}

} // namespace
