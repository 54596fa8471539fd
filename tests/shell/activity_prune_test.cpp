/*
 * Compares the prune that remembers its last run with the result of checking the whole log. Before
 * each run the tests select the rows past the limits with a plain query, then call
 * shell::pruneActivityLogSince and check that exactly those rows are gone. Between runs they move
 * the clock, insert entries of different ages and delete rows, since these changes could make a
 * remembered position misleading. The fixture carries the memory from run to run, so it has to be
 * reset whenever the log is started afresh.
 */
#include "shell/activity_prune.h"

#include "shell/activity_log.h"
#include "database/app_database.h"
#include "support/temp_dir.h"
#include "support/generated_activity_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vp;
using test::GeneratedActivityLog;

// In seconds, as created_at is stored, while the clock counts milliseconds; hence the division by
// 1000 in nowS() and the factor 1000 when the clock is advanced.
constexpr std::int64_t kDayS = 86'400;

std::int64_t kSignInKeepDaysS() { return shell::kSignInKeepDays * kDayS; }
std::int64_t kActivityKeepDaysS() { return shell::kActivityKeepDays * kDayS; }

// The default condition 1 is true for each row, so a call without one returns the ids of the whole
// log.
std::set<std::string> ids(sql::Connection& c, const std::string& where = "1", const sql::SqlArgs& args = {})
{
    std::set<std::string> out;
    for (const auto& row : c.query("SELECT id FROM activity_log WHERE " + where, args))
        out.insert(row.text(0));
    return out;
}

// The rows the two delete statements of the whole-log prune select, at the clock's now.
std::set<std::string> rowsPastTheLimits(sql::Connection& c)
{
    const std::int64_t nowS = c.clock().nowMs() / 1000; // the tests keep whole seconds
    return ids(c, "created_at < ? OR (action IN ('sign_in', 'sign_out') AND created_at < ?)",
               {nowS - kActivityKeepDaysS(), nowS - kSignInKeepDaysS()});
}

// The members are public because the steps reach them through an ActivityPrune reference from
// inside a derived test class, where protected access would not compile.
class ActivityPrune : public ::testing::Test {
public:
    template <class F>
    auto run(F f)
    {
        return test::await(db.run(std::move(f)));
    }
    std::int64_t nowS() const { return clock.nowMs() / 1000; }

    // Prunes with the memory and checks that exactly the rows past the limits went.
    void pruneAndCompare(const std::string& when)
    {
        // The rows due to go are selected before the prune, in one call with the full list of ids.
        // Afterwards they could no longer be found.
        const auto [before, expectedGone] = run([](sql::Connection& c) {
            return std::pair{ids(c), rowsPastTheLimits(c)};
        });
        const auto removed = run([this](sql::Connection& c) { return shell::pruneActivityLogSince(c, memory); });
        const auto after = run([](sql::Connection& c) { return ids(c); });
        std::set<std::string> expectedLeft;
        for (const auto& id : before)
            if (!expectedGone.count(id))
                expectedLeft.insert(id);
        EXPECT_EQ(after, expectedLeft) << when;
        EXPECT_EQ(removed, static_cast<std::int64_t>(expectedGone.size())) << when;
        // ASSERT leaves just this helper, not the test that called it, and needs a function
        // returning void.
        ASSERT_TRUE(memory.last.has_value()) << when;
    }

    test::TempDir tmp;
    // A whole second, so the limits fall on stored values exactly.
    ManualClock clock{1'765'000'000'000};
    db::AppDatabase db{tmp.paths(), clock};
    // Empty until the first prune fills it, and passed to each later one.
    shell::ActivityPruneMemory memory;
};

// Each case is a series of steps between prunes; every prune is compared with the whole-log one.
TEST_F(ActivityPrune, DeletesWhatTheWholeLogPruneDeletes)
{
    using Step = std::function<void(ActivityPrune&, sql::Connection&)>;
    struct Case {
        const char* name;
        std::vector<Step> steps; // a prune follows every step
    };
    const auto write = [](std::string action, int ageDays) {
        // The age is subtracted from the time at which the step runs, not from when the case was
        // written, so it holds after the clock has moved.
        return Step([=](ActivityPrune& t, sql::Connection& c) {
            GeneratedActivityLog::insert(c, action, t.nowS() - ageDays * kDayS);
        });
    };
    const auto advance = [](int days) {
        return Step([=](ActivityPrune& t, sql::Connection&) { t.clock.advance(days * kDayS * 1000); });
    };
    // Joins two changes into one step, so that no prune runs between them and the memory still
    // points at the row deleted by the first.
    const auto both = [](Step a, Step b) {
        return Step([=](ActivityPrune& t, sql::Connection& c) { a(t, c); b(t, c); });
    };
    const auto deleteNewest = Step([](ActivityPrune&, sql::Connection& c) {
        c.execute("DELETE FROM activity_log WHERE rowid = (SELECT MAX(rowid) FROM activity_log)");
    });
    // The ages are chosen to pass a limit at a known step. A sign-in written at 80 days is 85,
    // then 91 days old, so it goes after the third step. A refund at 725 days is 728, then 732
    // days old, past its 731.
    const Case cases[] = {
        {"fresh device, nothing remembered", {write("sign_in", 100)}},
        {"sign-ins crossing 90 days between runs", {write("sign_in", 80), advance(5), advance(6), advance(1)}},
        {"entries crossing 731 days between runs", {write("refund", 725), advance(3), advance(4)}},
        // A sync brings an old sign-in after the last run: it sorts before the mark by date but
        // after it by row number.
        {"sync applies an older-dated sign-in", {write("sign_in", 10), write("sign_in", 200), write("sign_out", 91)}},
        {"sync applies an entry past 731 days", {write("refund", 1), write("refund", 800)}},
        // The marked row goes, so the next insert reuses its row number.
        {"the marked row is deleted and its number reused",
         {write("refund", 1), both(deleteNewest, write("sign_in", 120))}},
        {"the log emptied, then written again", {Step([](ActivityPrune&, sql::Connection& c) {
                                                      c.execute("DELETE FROM activity_log");
                                                  }),
                                                  write("sign_out", 95)}},
        {"clock set back a day, then forward", {write("sign_in", 89), advance(-1), advance(3)}},
    };
    for (const auto& k : cases) {
        run([](sql::Connection& c) { c.execute("DELETE FROM activity_log"); });
        // Cleared together with the log; otherwise the first run of a case would start from the
        // mark of the case before.
        memory.last.reset();
        run([](sql::Connection& c) {
            // The fixed seed gives repeatable entries, dated up to 800 days back, so some can lie
            // beyond the 731-day limit.
            GeneratedActivityLog log(7);
            log.insertMany(c, 60, c.clock().nowMs() / 1000, 800);
        });
        pruneAndCompare(std::string(k.name) + ": first run");
        for (std::size_t i = 0; i < k.steps.size(); ++i) {
            run([&](sql::Connection& c) { k.steps[i](*this, c); });
            pruneAndCompare(std::string(k.name) + ": after step " + std::to_string(i + 1));
        }
    }
}

// Seeded runs mixing every kind of change between prunes.
TEST_F(ActivityPrune, GeneratedLogsMatchTheWholeLogPrune)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        GeneratedActivityLog log(seed);
        run([](sql::Connection& c) { c.execute("DELETE FROM activity_log"); });
        memory.last.reset();
        run([&](sql::Connection& c) { log.insertMany(c, 300, nowS(), 800); });
        for (int round = 0; round < 8; ++round) {
            const std::string when = "seed " + std::to_string(seed) + " round " + std::to_string(round);
            pruneAndCompare(when);
            // Both ends are included, so a round may set the clock back a day or leave it where it
            // is.
            std::uniform_int_distribution<int> days(-1, 30);
            clock.advance(days(log.rng()) * kDayS * 1000);
            run([&](sql::Connection& c) {
                log.insertMany(c, 20, nowS(), 0);   // written here, now
                log.insertMany(c, 20, nowS(), 800); // applied by sync, any date
                log.deleteSome(c, 15);
                log.removeSome(c, 15, nowS());
            });
        }
    }
}

TEST_F(ActivityPrune, RemembersTheNewestRowAfterEachRun)
{
    run([this](sql::Connection& c) {
        GeneratedActivityLog::insert(c, "refund", nowS());
        GeneratedActivityLog::insert(c, "sign_in", nowS() - 100 * kDayS); // pruned
    });
    run([this](sql::Connection& c) { shell::pruneActivityLogSince(c, memory); });
    // The sign-in was inserted last and then pruned, so the newest row is now the refund. The
    // remembered mark must equal the one read after the deletion.
    const auto newest = run([](sql::Connection& c) { return shell::currentActivityLogMark(c); });
    ASSERT_TRUE(memory.last.has_value());
    EXPECT_EQ(memory.last->mark, newest);
    EXPECT_EQ(memory.last->keepSignInsFrom, nowS() - kSignInKeepDaysS());
}

} // namespace
