/*
 * Tests the counts of live orders per stage that a connection keeps in temporary tables: filling
 * them in small steps, following later writes, and recounting them to mend a wrong total.
 * keptStageCounts gives nothing until fillStageCountsStep has returned true, so most tests fill
 * first and write afterwards. The yardstick is plainCount, a grouped query run in the same
 * callback as the kept counts it is compared with. The check tests call checkStageCountsStep until
 * it reports that it has finished, spoiling the counts beforehand or writing orders between the
 * steps.
 */
#include "database/stage_counts.h"

#include "support/database_fixture.h"
#include "sync/shop_membership.h"
#include "sync/sync_apply.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::db {
namespace {

using sql::Connection;

constexpr std::int64_t kT = 1'765'000'000;

// What a plain grouped count of the live orders says.
StageCounts plainCount(Connection& c)
{
    // Stages without a live order are absent rather than zero, so the kept counts must drop a
    // stage once its last live order leaves it.
    StageCounts out;
    for (const auto& row :
         c.query("SELECT status, COUNT(id) FROM orders WHERE deleted_at IS NULL GROUP BY status"))
        out[row.text(0)] = row.integer(1);
    return out;
}

void addCustomer(Connection& c, const std::string& id)
{
    c.write("INSERT INTO customers (id, created_at, updated_at, name, phone) VALUES (?, ?, ?, ?, ?)",
            {id, kT, kT, "Customer " + id, "2348000" + id}, {"customers"});
}

void addOrder(Connection& c, const std::string& id, const std::string& status, bool removed = false)
{
    // A default SqlValue is written as NULL, which makes the order live. A removed one stays in
    // the table with a time in deleted_at.
    sql::SqlValue deleted = removed ? sql::SqlValue(kT) : sql::SqlValue();
    c.write("INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, due_at, "
            "subtotal, total, deleted_at) VALUES (?, ?, ?, ?, 'cu', ?, ?, ?, 1000, 1000, ?)",
            {id, kT, kT, "N" + id, status, kT, kT + 86400, deleted}, {"orders"});
}

void setStatus(Connection& c, const std::string& id, const std::string& status)
{
    c.write("UPDATE orders SET status = ? WHERE id = ?", {status, id}, {"orders"});
}

// With no time given, deleted_at goes back to NULL and the order counts as live again.
void setRemoved(Connection& c, const std::string& id, std::optional<std::int64_t> at)
{
    c.write("UPDATE orders SET deleted_at = ? WHERE id = ?", {at ? sql::SqlValue(*at) : sql::SqlValue(), id},
            {"orders"});
}

// Takes the row itself away, unlike setRemoved, so a live order must leave its stage's count and a
// removed one must change nothing.
void hardDelete(Connection& c, const std::string& id)
{
    c.write("DELETE FROM orders WHERE id = ?", {id}, {"orders"});
}

// A pulled order as another device sends it: every column it knows, its version after ours.
sync::PulledRow pulledOrder(const std::string& id, const std::string& status, std::optional<std::int64_t> removedAt,
                            std::int64_t updated)
{
    // An order that is not removed carries an explicit JSON null for deleted_at instead of lacking
    // the field. The restore of p2 further down depends on the pull being able to clear that
    // column.
    sync::Json record = {{"id", id},
                         {"created_at", kT},
                         {"updated_at", updated},
                         {"deleted_at", removedAt ? sync::Json(*removedAt) : sync::Json(nullptr)},
                         {"number", "P" + id},
                         {"customer_id", "cu"},
                         {"status", status},
                         {"received_at", kT},
                         {"due_at", kT + 86400},
                         {"subtotal", 1000},
                         {"total", 1000}};
    return sync::PulledRow{"orders", id, updated * 1000, record, "other-device"};
}

std::int64_t fillInSteps(Connection& c, std::int64_t rows)
{
    // Starts at 1 because the call that returns true ends the loop without passing through its
    // body.
    std::int64_t steps = 1;
    while (!fillStageCountsStep(c, rows))
        ++steps;
    return steps;
}

class StageCountsTest : public ::testing::Test, public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        // The orders made by addOrder and pulledOrder name the customer 'cu', so it is put in
        // place before each test.
        run([](Connection& c) {
            addCustomer(c, "cu");
            return 0;
        });
    }
};

// Each write, applied with the kept counts filled, leaves them equal to a plain count.
struct Write {
    const char* name;
    std::function<void(Connection&)> apply;
};

// The entries run in this order on one database and build on each other: w0 to w5 come from the
// first, "gone" from the second, p1 and p2 from the first pull. Moving or dropping an entry
// changes what the later ones act on.
std::vector<Write> everyKindOfWrite()
{
    return {
        {"live orders added", [](Connection& c) {
             // w0 and w3 are received, w1 and w4 ready, w2 and w5 washing.
             for (int i = 0; i < 6; ++i)
                 addOrder(c, "w" + std::to_string(i), i % 3 == 0 ? "received" : i % 3 == 1 ? "ready" : "washing");
         }},
        {"a removed order added", [](Connection& c) { addOrder(c, "gone", "ready", true); }},
        {"a stage moved", [](Connection& c) { setStatus(c, "w0", "ready"); }},
        {"a stage set to what it was", [](Connection& c) { setStatus(c, "w1", "ready"); }},
        {"several moved at once", [](Connection& c) {
             // One statement moves w0, w1 and w4, and with them "gone", which is removed but still
             // has the stage ready. Only the three live ones may shift the counts.
             c.write("UPDATE orders SET status = 'collected' WHERE status = 'ready'", {}, {"orders"});
         }},
        {"a removed order moved", [](Connection& c) { setStatus(c, "gone", "washing"); }},
        {"an order removed", [](Connection& c) { setRemoved(c, "w2", kT); }},
        {"a removal's time changed", [](Connection& c) { setRemoved(c, "w2", kT + 5); }},
        {"a removal undone", [](Connection& c) { setRemoved(c, "gone", std::nullopt); }},
        {"a live order deleted", [](Connection& c) { hardDelete(c, "w3"); }},
        {"a removed order deleted", [](Connection& c) { hardDelete(c, "w2"); }},
        {"a rolled-back transaction", [](Connection& c) {
             try {
                 c.transaction([&] {
                     addOrder(c, "never", "received");
                     setStatus(c, "w4", "cancelled");
                     hardDelete(c, "w5");
                     // The exception leaves the transaction body and undoes all three writes.
                     // SQLite's temporary tables take part in the transaction too, so counts
                     // stored there go back along with the orders.
                     throw std::runtime_error("cut off");
                 });
             } catch (const std::runtime_error&) {
             }
         }},
        {"a rolled-back savepoint inside a kept transaction", [](Connection& c) {
             // The inner failure is caught inside the outer body, so w4's move to ready is
             // committed while w5 stays in washing and "never" is not added.
             c.transaction([&] {
                 setStatus(c, "w4", "ready");
                 try {
                     c.transaction([&] {
                         setStatus(c, "w5", "cancelled");
                         addOrder(c, "never", "received");
                         throw std::runtime_error("cut off");
                     });
                 } catch (const std::runtime_error&) {
                 }
             });
         }},
        {"pulled: a new order, a new removed one, a move of ours", [](Connection& c) {
             // p1 adds to received, p2 arrives already removed and must not count, and w4 leaves
             // ready for collected.
             sync::applyPulledRows(c, {pulledOrder("p1", "received", std::nullopt, kT + 10),
                                       pulledOrder("p2", "ready", kT, kT + 10),
                                       pulledOrder("w4", "collected", std::nullopt, kT + 4'000'000)});
         }},
        {"pulled: a removal, a restore, a pull that changes nothing", [](Connection& c) {
             // Now p1 drops out of received, p2 starts to count as ready, and w4 comes again with
             // the same stage and only a later time.
             sync::applyPulledRows(c, {pulledOrder("p1", "received", kT + 20, kT + 20),
                                       pulledOrder("p2", "ready", std::nullopt, kT + 20),
                                       pulledOrder("w4", "collected", std::nullopt, kT + 4'000'001)});
         }},
        {"the synced data wiped", [](Connection& c) { sync::wipeSyncedData(c); }},
        {"orders again after the wipe", [](Connection& c) {
             // The wipe takes the customer as well, so it is added again before orders that refer
             // to it.
             addCustomer(c, "cu");
             addOrder(c, "after", "received");
             addOrder(c, "after2", "received", true);
         }},
    };
}

TEST_F(StageCountsTest, KeptCountsFollowEveryKindOfWrite)
{
    run([](Connection& c) {
        // s0 to s2 are received and s3 is collected. s4 is collected but removed, so the fill has
        // a row to pass over.
        for (int i = 0; i < 5; ++i)
            addOrder(c, "s" + std::to_string(i), i < 3 ? "received" : "collected", i == 4);
        return 0;
    });
    EXPECT_EQ(run([](Connection& c) { return keptStageCounts(c); }), std::nullopt) << "not filled before a scan";
    // Two rows at a time split the five orders over several steps.
    run([](Connection& c) { return fillInSteps(c, 2); });
    for (const auto& w : everyKindOfWrite()) {
        SCOPED_TRACE(w.name);
        // The write and both counts share one callback, so nothing else can change the orders
        // between them.
        const auto [kept, plain] = run([&](Connection& c) {
            w.apply(c);
            return std::pair{keptStageCounts(c), plainCount(c)};
        });
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(*kept, plain);
    }
}

// Writes between the steps of a fill land on both sides of where the scan has reached: the
// filled counts must be those of the orders at the end, whatever the step size.
TEST_F(StageCountsTest, WritesBetweenFillStepsAreCountedOnce)
{
    const std::vector<std::string> statuses = {"received", "washing", "ready", "collected", "cancelled"};
    // With 1, 3 or 17 rows a step there is room for writes during the scan. With 1000 the first
    // step takes in all 60 orders, which covers a fill without interruption.
    for (const std::int64_t rows : {1, 3, 17, 1000}) {
        SCOPED_TRACE("rows per step " + std::to_string(rows));
        const auto [kept, plain] = run([&](Connection& c) {
            c.execute("DELETE FROM orders");
            // Six of the 60 start out removed: f4, f15, f26, f37, f48 and f59.
            for (int i = 0; i < 60; ++i)
                addOrder(c, "f" + std::to_string(i), statuses[i % statuses.size()], i % 11 == 4);
            // Each round needs an unfilled start, while the one before ended with its counts
            // filled.
            installStageCounts(c);
            // Seeded with the step size, so each round repeats the same writes on every run and a
            // failure can be reproduced.
            std::mt19937 random(static_cast<unsigned>(rows));
            // New ids begin well clear of f0 to f59, so they cannot clash with the orders added
            // above.
            int next = 1000;
            while (!fillStageCountsStep(c, rows)) {
                // The id may belong to an order deleted in an earlier turn. The write then matches
                // no row and must leave the counts as they are.
                const auto id = "f" + std::to_string(random() % 60);
                switch (random() % 5) {
                case 0:
                    addOrder(c, "f" + std::to_string(next++), statuses[random() % statuses.size()]);
                    break;
                case 1:
                    setStatus(c, id, statuses[random() % statuses.size()]);
                    break;
                case 2:
                    setRemoved(c, id, random() % 2 ? std::optional(kT) : std::nullopt);
                    break;
                case 3:
                    hardDelete(c, id);
                    break;
                default:
                    // The newest order goes and its row number is given to the next one.
                    c.write("DELETE FROM orders WHERE rowid = (SELECT max(rowid) FROM orders)", {}, {"orders"});
                    addOrder(c, "f" + std::to_string(next++), "ready");
                    break;
                }
            }
            return std::pair{keptStageCounts(c), plainCount(c)};
        });
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(*kept, plain);
    }
}

TEST_F(StageCountsTest, CountsAreKeptOnTheConnectionNotInTheFile)
{
    run([](Connection& c) {
        addOrder(c, "a", "ready");
        return fillInSteps(c, kStageScanRows);
    });
    // A second connection to the same file. Temporary tables belong to the connection that made
    // them, so it sees the order but none of the counts.
    const auto direct = openDirect();
    EXPECT_FALSE(keepsStageCounts(*direct));
    EXPECT_EQ(keptStageCounts(*direct), std::nullopt);
    // True at once, so a loop that steps until the fill is done also ends on such a connection.
    EXPECT_TRUE(fillStageCountsStep(*direct)) << "nothing to fill on a connection that keeps none";
    // sqlite_master lists what is in the file; temporary tables are listed in a schema table of
    // their own.
    EXPECT_TRUE(direct->query("SELECT name FROM sqlite_master WHERE name LIKE 'order_stage%'").empty());

    // A restart starts from nothing and fills again.
    reopen();
    // The order survives the reopening because it is in the file, while the counts went with the
    // old connection.
    EXPECT_EQ(run([](Connection& c) { return keptStageCounts(c); }), std::nullopt);
    run([](Connection& c) { return fillInSteps(c, 1); });
    EXPECT_EQ(run([](Connection& c) { return keptStageCounts(c); }), (StageCounts{{"ready", 1}}));
}

TEST_F(StageCountsTest, ACountBelowZeroIsNotBelievedAndIsFilledAgain)
{
    run([](Connection& c) {
        addOrder(c, "a", "ready");
        addOrder(c, "b", "washing");
        fillInSteps(c, kStageScanRows);
        // No stage can have fewer than zero orders, so this is a count that gives itself away
        // without a recount.
        c.execute("UPDATE temp.order_stage_counts SET live = -1 WHERE status = 'washing'");
        return 0;
    });
    // The whole set is withheld, not just the washing entry, although ready is still right.
    EXPECT_EQ(run([](Connection& c) { return keptStageCounts(c); }), std::nullopt);
    // The fill had already finished once, yet it has to work again here and bring back both
    // stages.
    run([](Connection& c) { return fillInSteps(c, 1); });
    EXPECT_EQ(run([](Connection& c) { return keptStageCounts(c); }), (StageCounts{{"ready", 1}, {"washing", 1}}));
}

// ---------------------------------------------------------------------------------------------
// The check

struct CheckRun {
    StageCountCheckStep last;
    int steps = 0;
};

// Calls between after each step except the last, with step numbers from 1. No write can therefore
// follow the final step, and its result can be compared with a plain count straight away. An empty
// function is skipped.
CheckRun checkToTheEnd(Connection& c, std::int64_t rows, const std::function<void(Connection&, int)>& between = {})
{
    CheckRun out;
    for (;;) {
        out.last = checkStageCountsStep(c, rows);
        ++out.steps;
        if (out.last.finished)
            return out;
        if (between)
            between(c, out.steps);
    }
}

TEST_F(StageCountsTest, TheCheckFindsAndMendsAWrongKeptCount)
{
    struct Case {
        const char* name;
        const char* corrupt;
    };
    const std::vector<Case> cases = {
        {"one stage too many", "UPDATE temp.order_stage_counts SET live = live + 2 WHERE status = 'ready'"},
        {"one stage too few", "UPDATE temp.order_stage_counts SET live = live - 1 WHERE status = 'collected'"},
        {"a stage missing", "DELETE FROM temp.order_stage_counts WHERE status = 'washing'"},
        {"a stage nobody has", "INSERT INTO temp.order_stage_counts (status, live) VALUES ('lost', 3)"},
    };
    // The cases share these orders, and each relies on the check having mended what the one before
    // it spoiled.
    run([](Connection& c) {
        // c0, c9, c18, c27 and c36 are removed, which leaves 8 ready, 9 washing and 18 collected.
        // In the first case the kept ready is thus 10 against a counted 8.
        for (int i = 0; i < 40; ++i)
            addOrder(c, "c" + std::to_string(i), i % 4 == 0 ? "ready" : i % 4 == 1 ? "washing" : "collected", i % 9 == 0);
        fillInSteps(c, kStageScanRows);
        return 0;
    });
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto [found, wrong, after, plain] = run([&](Connection& c) {
            c.execute(k.corrupt);
            // Read before the check runs, because the check puts the counts right and the wrong
            // ones would be lost.
            auto wrong = keptStageCounts(c);
            auto found = checkToTheEnd(c, 7);
            return std::tuple{found, wrong, keptStageCounts(c), plainCount(c)};
        });
        // Forty orders at seven a step cannot be done in one, so the result must have been carried
        // across steps.
        EXPECT_GT(found.steps, 1);
        ASSERT_TRUE(found.last.wrongKept.has_value());
        // The report must hold the counts as they stood before mending, including a missing
        // washing entry or the made-up stage 'lost'.
        EXPECT_EQ(found.last.wrongKept, wrong);
        EXPECT_EQ(found.last.counted, plain);
        EXPECT_EQ(after, plain);
    }
}

TEST_F(StageCountsTest, TheCheckReportsNothingWhenWritesComeBetweenItsSteps)
{
    const auto [found, kept, plain, scans] = run([](Connection& c) {
        for (int i = 0; i < 50; ++i)
            addOrder(c, "c" + std::to_string(i), i % 2 ? "ready" : "received");
        fillInSteps(c, kStageScanRows);
        auto found = checkToTheEnd(c, 4, [](Connection& c, int step) {
            // Steps 1 to 4 show the pattern: c7 becomes collected, c14 is removed, c21 is deleted
            // and new4 is added. Jumping by 7 puts the changes on both sides of the scan.
            const auto id = "c" + std::to_string((step * 7) % 50);
            switch (step % 4) {
            case 0:
                addOrder(c, "new" + std::to_string(step), "washing");
                break;
            case 1:
                setStatus(c, id, "collected");
                break;
            case 2:
                setRemoved(c, id, step % 3 ? std::optional(kT) : std::nullopt);
                break;
            default:
                hardDelete(c, id);
                break;
            }
        });
        return std::tuple{found, keptStageCounts(c),
                          plainCount(c),
                          c.query("SELECT COUNT(*) FROM temp.order_stage_scans WHERE tally = 'recount'").front().integer(0)};
    });
    // Makes sure that many writes really came between the steps; a check that ended in one step
    // would pass without testing that.
    EXPECT_GT(found.steps, 10);
    EXPECT_EQ(found.last.wrongKept, std::nullopt);
    // Counted and plain agree on the final state of the orders, not on the state when the check
    // began.
    EXPECT_EQ(found.last.counted, plain);
    EXPECT_EQ(kept, plain);
    EXPECT_EQ(scans, 0) << "the check's own tally is gone once it finished";
}

TEST_F(StageCountsTest, TheCheckFillsTheCountsFirst)
{
    const auto [found, kept, plain] = run([](Connection& c) {
        for (int i = 0; i < 20; ++i)
            addOrder(c, "c" + std::to_string(i), i % 2 ? "ready" : "received");
        // Starts on counts that were never filled, unlike the tests above, which call fillInSteps
        // beforehand.
        auto found = checkToTheEnd(c, 3);
        return std::tuple{found, keptStageCounts(c), plainCount(c)};
    });
    // Seven steps fill the counts (20 row numbers three at a time), seven the window of recent
    // collections, seven more count the orders again.
    EXPECT_EQ(found.steps, 21);
    // Having had no counts before is not a difference: only complete counts that disagree with the
    // recount are reported.
    EXPECT_EQ(found.last.wrongKept, std::nullopt);
    EXPECT_EQ(kept, plain);
}

} // namespace
} // namespace vp::db
