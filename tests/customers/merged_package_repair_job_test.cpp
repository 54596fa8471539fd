/*
 * Runs the merged-package repair through the database's job queue and checks how it behaves among
 * other work, after a failed split and on a closed database. The cases fill the shared database
 * with two merged pairs and start a pass. They then read the remaining candidates, since a pair
 * that was split is no longer one of them. Failures are produced by a statement hook that counts
 * the statements naming the activity log.
 */
#include "customers/merged_package_repair_job.h"

#include "customers/merged_package_repair_reads.h"
#include "customers/merged_pairs.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::test::merged;
using sql::Connection;

class MergedPackageRepairJob : public ::testing::Test, public test::AppFixture {
protected:
    std::shared_ptr<db::AppDatabase> shared() { return container.read(db::databaseProvider); }

    // Two merged pairs, each with a line that goes back to the older package.
    void addTwoPairs()
    {
        // The entry has count 0 and carried 1, so the single shirt on the line goes back whole and
        // the split needs no second line.
        query<int>([](Connection& c) {
            addCustomer(c, "cu-1");
            addOrder(c, "ord-1", "cu-1", "0001", kNow - 2 * kDay);
            for (const std::string n : {"1", "2"}) {
                addMergedPair(c, {.id = "o-" + n, .customerId = "cu-1", .startsAt = kNow - 40 * kDay},
                              {.id = "p-" + n, .customerId = "cu-1", .contents = {listed({"shirt"}, 0, 1)}});
                addLine(c, {.id = "l-" + n, .orderId = "ord-1", .garmentTypeId = std::string("shirt"), .qty = 1,
                            .tagNo = "0001-" + n, .packageId = "p-" + n});
            }
            return 0;
        });
    }

    std::vector<std::string> candidates()
    {
        return query<std::vector<std::string>>([](Connection& c) { return customers::readMergedPackageCandidates(c); });
    }
};

TEST_F(MergedPackageRepairJob, SplitsEachPairInAJobOfItsOwnSoOtherWorkGoesBetween)
{
    addTwoPairs();
    const auto pass = customers::runMergedPackageRepair(shared());
    // Sent after the pass started, this runs before its first split: the pass reads the
    // candidates in one job and sends each split as a job of its own once that read is back.
    const auto seenBetween = database().run([](Connection& c) { return customers::readMergedPackageCandidates(c); });
    EXPECT_EQ(test::await(seenBetween), (std::vector<std::string>{"p-1", "p-2"}));
    EXPECT_EQ(test::await(pass), 2);
    EXPECT_TRUE(candidates().empty());
}

TEST_F(MergedPackageRepairJob, AFailedSplitEndsThePassWithItsErrorAndAPassStartedAloneLogsIt)
{
    addTwoPairs();
    // The split that writes the n-th log entry from now on fails at that write.
    const auto failAtLog = [](int n) {
        // The counter is made when the job runs and is shared with the hook, so it starts from
        // zero at each installation and lives as long as the hook does.
        return [n](Connection& c) {
            auto logs = std::make_shared<int>(0);
            c.setStatementHook([logs, n](std::string_view sql) {
                if (sql.find("activity_log") != std::string_view::npos && ++*logs == n)
                    throw std::runtime_error("disk I/O error");
            });
        };
    };
    // The first split writes log entry 1 and commits, then the second split fails at entry 2.
    test::await(database().run(failAtLog(2)));
    EXPECT_THROW(
        {
            try {
                test::await(customers::runMergedPackageRepair(shared()));
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "disk I/O error");
                // Rethrown so that EXPECT_THROW still sees the exception once its text has been
                // checked.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(candidates(), (std::vector<std::string>{"p-2"})) << "the first split stays, the failed one is undone";

    // Only p-2 is left, so its split now writes the first entry counted by the fresh hook.
    test::await(database().run(failAtLog(1)));
    test::ConsoleCapture console;
    customers::startMergedPackageRepair(shared());
    // This pass is not awaited, so the test pumps until the error shows up on the console.
    ASSERT_TRUE(test::pumpUntil([] {
        for (const auto& line : test::ConsoleCapture::lines())
            if (line.find("[error] disk I/O error") != std::string::npos)
                return true;
        return false;
    }));
    test::await(database().run([](Connection& c) { c.setStatementHook({}); }));
    EXPECT_EQ(candidates(), (std::vector<std::string>{"p-2"}));
}

TEST_F(MergedPackageRepairJob, APassOnAClosedDatabaseEndsQuietly)
{
    addTwoPairs();
    const auto database = shared();
    database->closeDatabase();
    // The result is 0 splits and no exception, although two pairs were waiting.
    EXPECT_EQ(test::await(customers::runMergedPackageRepair(database)), 0);
}

} // namespace
