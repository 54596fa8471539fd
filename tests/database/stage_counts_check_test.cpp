/*
 * Runs the background check that recounts orders by stage, compares the result with the counts the
 * database keeps, and mends them. One test starts it through the app's container, and the other
 * drives it directly in steps of three while orders are being changed. Both pump until the shared
 * run object says it has finished, then compare the kept counts with a plain grouped query. The
 * captured console output shows whether a difference was reported.
 */
#include "shell/stage_counts_check.h"

#include "database/stage_counts.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QFuture>

#include <string>
#include <vector>

namespace vp::shell {
namespace {

using sql::Connection;

constexpr std::int64_t kT = 1'765'000'000;

class StageCountsCheckTest : public ::testing::Test, public test::AppFixture {
protected:
    void addOrders(int n)
    {
        query<int>([n](Connection& c) {
            c.execute("INSERT OR IGNORE INTO customers (id, created_at, updated_at, name, phone) "
                      "VALUES ('cu', ?, ?, 'Ada', '2348000')",
                      {kT, kT});
            // Every third order, starting with o0, is received and the rest are ready, so 30
            // orders give 10 received and 20 ready.
            for (int i = 0; i < n; ++i)
                c.write("INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                        "due_at, subtotal, total) VALUES (?, ?, ?, ?, 'cu', ?, ?, ?, 1000, 1000)",
                        {"o" + std::to_string(i), kT, kT, std::to_string(i), i % 3 ? "ready" : "received", kT, kT},
                        {"orders"});
            return 0;
        });
    }

    // A stage without live orders gets no entry, as GROUP BY makes no row for it. Equality
    // therefore also requires the kept counts to leave such stages out.
    db::StageCounts plainCount()
    {
        return query<db::StageCounts>([](Connection& c) {
            db::StageCounts out;
            for (const auto& row :
                 c.query("SELECT status, COUNT(id) FROM orders WHERE deleted_at IS NULL GROUP BY status"))
                out[row.text(0)] = row.integer(1);
            return out;
        });
    }
};

TEST_F(StageCountsCheckTest, RunsOncePerProgramRunAndMendsWhatItFinds)
{
    addOrders(30);
    query<int>([](Connection& c) {
        // The fill runs to its end before the count is spoiled, so the check meets complete counts
        // of which one is wrong: 24 ready where 20 exist.
        while (!db::fillStageCountsStep(c))
            ;
        c.execute("UPDATE temp.order_stage_counts SET live = live + 4 WHERE status = 'ready'");
        return 0;
    });
    test::ConsoleCapture console;
    ASSERT_TRUE(startStageCountCheck(container));
    EXPECT_FALSE(startStageCountCheck(container)) << "a second sign-in in the same run";
    const auto run = container.read(stageCountCheckRunProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return run->finished; }));
    EXPECT_EQ(query<std::optional<db::StageCounts>>([](Connection& c) { return db::keptStageCounts(c); }), plainCount());
    bool logged = false;
    // The marker and the figures must stand in the same line, with the spoiled total of 24 beside
    // the recounted 20.
    for (const auto& line : test::ConsoleCapture::lines())
        logged = logged || (line.find("[stage counts]") != std::string::npos &&
                            line.find("kept ready 24, received 10; counted ready 20, received 10") != std::string::npos);
    EXPECT_TRUE(logged);
}

// Small steps, so that the cashier's writes come between them: each job is one step, and
// nothing is reported when the kept counts were right.
TEST_F(StageCountsCheckTest, WritesBetweenStepsAreNoDifference)
{
    addOrders(40);
    test::ConsoleCapture console;
    auto run = std::make_shared<StageCountCheckRun>();
    std::optional<db::StageCountCheckStep> last;
    // The aliasing constructor shares ownership of what the provider returned while pointing at
    // the Database inside it, so that owner stays alive as long as the check holds the pointer.
    std::shared_ptr<sql::Database> shared(container.read(db::databaseProvider), &database().db());
    runStageCountCheck(shared, run, [&](const db::StageCountCheckStep& step) { last = step; }, 3);
    // A write submitted as soon as a step has come back (and the next is submitted) runs
    // between that next step and the one after it.
    int written = 0;
    std::vector<QFuture<int>> writes;
    for (int seen = 0;;) {
        // Wakes on a new step or on the end. Without the second condition the wait after the last
        // step could not be met.
        ASSERT_TRUE(test::pumpUntil([&] { return run->steps > seen || run->finished; }));
        if (run->finished)
            break;
        seen = run->steps;
        // The number is taken when the lambda is made, not when it runs, so each queued write
        // keeps its own.
        writes.push_back(database().run([n = written++](Connection& c) {
            // 7 and 40 share no factor, so the first 40 writes touch 40 different orders, jumping
            // about the table: o0, o7, o14 and so on. Some fall on rows already scanned and some
            // on rows still ahead.
            c.write("UPDATE orders SET status = ? WHERE id = ?",
                    {n % 2 ? "collected" : "washing", "o" + std::to_string((n * 7) % 40)}, {"orders"});
            // Gives 1 when the recount's tally is present, which tells that this write fell in the
            // middle of the recount.
            return c.query("SELECT 1 FROM temp.order_stage_scans WHERE tally = 'recount'").empty() ? 0 : 1;
        }));
    }
    int duringRecount = 0;
    for (auto& w : writes)
        duringRecount += test::await(w);
    ASSERT_TRUE(last.has_value());
    EXPECT_GT(run->steps, 30); // 14 steps each: the counts, the window of collections, the recount
    // Guards against an empty success: if no write had landed during the recount, the expectations
    // below would prove nothing about interleaving.
    EXPECT_GT(duringRecount, 0) << written << " writes, " << run->steps << " steps";
    EXPECT_EQ(last->wrongKept, std::nullopt);
    // The last write may come after the last step: the kept counts follow it.
    EXPECT_EQ(query<std::optional<db::StageCounts>>([](Connection& c) { return db::keptStageCounts(c); }), plainCount());
    for (const auto& line : test::ConsoleCapture::lines())
        EXPECT_EQ(line.find("[stage counts]"), std::string::npos) << line;
}

} // namespace
} // namespace vp::shell
