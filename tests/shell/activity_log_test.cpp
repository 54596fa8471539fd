/*
 * Checks how activity entries are written, sorted into categories and pruned, against a real
 * database in a temporary folder. Entries go in through shell::logActivity, which stamps them with
 * the manual clock, so a test sets the clock first to give an entry its age. The results are then
 * read back from the table or compared with fixed lists. Pruning works from the same clock, which
 * must therefore be put back to the present before it runs.
 */
#include "database/app_database.h"
#include "shell/activity_log.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace vp;
using vp::test::await;

// The LL keeps the arithmetic in 64 bits: 731 days are 63,158,400,000 ms, far more than 32 bits
// hold.
constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;

class ActivityLog : public ::testing::Test {
protected:
    // Hands the function to the database and waits for its result, so that the tests read as plain
    // sequential code.
    template <class F>
    auto run(F f)
    {
        return await(db.run(std::move(f)));
    }
    db::Activity log(std::string action, std::string details, std::optional<std::string> orderId = std::nullopt,
                     std::optional<std::string> userId = std::nullopt)
    {
        return run([=](sql::Connection& c) { return shell::logActivity(c, action, details, orderId, userId); });
    }
    std::set<std::string> remainingDetails()
    {
        std::set<std::string> out;
        for (const auto& a : run([](sql::Connection& c) { return c.select<db::Activity>(); }))
            out.insert(a.details);
        return out;
    }

    test::TempDir tmp;
    // A whole second, so the limits fall on stored values exactly.
    ManualClock clock{1'765'000'000'000};
    // Declared after the folder and the clock because it is built from both. Members are destroyed
    // in reverse order, so the database goes before either of them.
    db::AppDatabase db{tmp.paths(), clock};
};

TEST_F(ActivityLog, SignInsAndOutsGetPrefixedIdsOthersPlainOnes)
{
    struct Case {
        const char* action;
        bool prefixed;
    };
    // The last two actions differ from sign_in by a capital and by a trailing space. They get
    // plain ids, so the word must match exactly.
    const Case cases[] = {{"sign_in", true}, {"sign_out", true}, {"wrong_pin", false},
                          {"refund", false}, {"Sign_in", false}, {"sign_in ", false}};
    for (const auto& k : cases) {
        const auto entry = log(k.action, "text");
        std::string uuidPart = entry.id;
        if (k.prefixed) {
            ASSERT_EQ(entry.id.substr(0, 3), "si_") << k.action;
            uuidPart = entry.id.substr(3);
        }
        EXPECT_EQ(uuidPart.size(), 36u) << k.action << ": " << entry.id;
        // In the text form of a UUID the version digit follows two groups of 8 and 4 digits and
        // two hyphens: 8 + 1 + 4 + 1 = 14.
        EXPECT_EQ(uuidPart[14], '7') << "a version 7 record id: " << entry.id;
    }
}

TEST_F(ActivityLog, EntryKeepsWhatWasPassedAndTheClocksTime)
{
    const auto refund = log("refund", "Refunded ₦500 on 0012", std::string("order-1"), std::string("user-1"));
    const auto wrongPin = log("wrong_pin", "2 wrong PINs for Ada's account on Windows PC");
    EXPECT_EQ(refund.action, "refund");
    EXPECT_EQ(refund.details, "Refunded ₦500 on 0012");
    EXPECT_EQ(refund.orderId, "order-1");
    EXPECT_EQ(refund.userId, "user-1");
    EXPECT_EQ(refund.createdAt, sql::DateTime::fromMs(clock.nowMs()));
    EXPECT_EQ(wrongPin.orderId, std::nullopt);
    EXPECT_EQ(wrongPin.userId, std::nullopt);

    // Both entries carry the same time, so they are ordered by their text: the one starting with 2
    // sorts before the one starting with R.
    const auto stored = run([](sql::Connection& c) { return c.select<db::Activity>("ORDER BY details"); });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], wrongPin);
    EXPECT_EQ(stored[1], refund);
}

TEST_F(ActivityLog, ActionWordsFallIntoTheirCategories)
{
    struct Case {
        const char* action;
        const char* category; // nullptr: none
    };
    const Case cases[] = {
        {"discount", "money"},        {"refund", "money"},          {"released_unpaid", "money"},
        {"order_cancelled", "money"}, {"item_removed", "money"},    {"package_sold", "money"},
        {"package_cancelled", "money"}, {"order_edited", "edits"},  {"items_added", "edits"},
        {"item_edited", "edits"},     {"moved_back", "edits"},      {"collected_by", "edits"},
        {"sync_conflict", "edits"},   {"price", "price"},           {"package", "price"},
        {"wrong_pin", "security"},    {"sign_in", "signins"},       {"sign_out", "signins"},
        {"reminder", nullptr},        {"Refund", nullptr},          {"", nullptr},
    };
    for (const auto& k : cases) {
        const auto* category = shell::activityCategoryOf(k.action);
        EXPECT_EQ(category ? std::string(category->key) : "none", k.category ? k.category : "none") << k.action;
    }

    std::vector<std::pair<std::string, std::string>> chips;
    std::size_t words = 0;
    for (const auto& c : shell::activityCategories()) {
        chips.emplace_back(c.key, c.label);
        words += c.actions.size();
        // Compares addresses, not contents: the lookup must return the very element of the list,
        // which is why the loop takes its elements by reference.
        EXPECT_EQ(shell::findActivityCategory(c.key), &c);
    }
    EXPECT_EQ(chips, (std::vector<std::pair<std::string, std::string>>{{"money", "Money"},
                                                                        {"edits", "Order changes"},
                                                                        {"price", "Prices"},
                                                                        {"security", "Wrong PINs"},
                                                                        {"signins", "Sign-ins"}}));
    // The table above places 18 words: 7 + 6 + 2 + 1 + 2. With the total also 18, no category can
    // hold a word twice or one missing from the table.
    EXPECT_EQ(words, 18u) << "every word in exactly one category";
    EXPECT_EQ(shell::findActivityCategory("all"), nullptr);
}

TEST_F(ActivityLog, PruningKeepsEntriesUpToEachLimit)
{
    const std::int64_t now = clock.nowMs();
    struct Case {
        const char* action;
        std::int64_t ageMs;
        bool kept;
    };
    // Ages sit on both sides of the two limits, 731 days for entries in general and 90 days for
    // sign-ins and sign-outs. An entry exactly at its limit stays and one a second older goes. The
    // wrong PIN at 91 days shows that the short limit does not apply to it.
    const Case cases[] = {
        {"refund", 730 * kDay, true},
        {"refund", 731 * kDay, true}, // exactly at the limit: not earlier than it
        {"refund", 731 * kDay + 1000, false},
        {"refund", 732 * kDay, false},
        {"wrong_pin", 91 * kDay, true},
        {"reminder", 500 * kDay, true},
        {"sign_in", 89 * kDay, true},
        {"sign_in", 90 * kDay, true},
        {"sign_in", 90 * kDay + 1000, false},
        {"sign_in", 91 * kDay, false},
        {"sign_out", 90 * kDay, true},
        {"sign_out", 91 * kDay, false},
        {"sign_in", 0, true},
    };
    std::set<std::string> expected;
    for (const auto& k : cases) {
        clock.set(now - k.ageMs);
        // Age and action together make each text unique, as the comparison by set needs; two equal
        // texts would count as one.
        const std::string details = std::string(k.action) + " " + std::to_string(k.ageMs / 1000) + "s ago";
        log(k.action, details);
        if (k.kept)
            expected.insert(details);
    }
    clock.set(now);

    const auto removed = run([](sql::Connection& c) { return shell::pruneActivityLog(c); });
    // Of the 13 entries 8 are kept, so 5 must be reported as removed.
    EXPECT_EQ(removed, static_cast<std::int64_t>(std::size(cases) - expected.size()));
    EXPECT_EQ(remainingDetails(), expected);

    // A day later the entries that were exactly at a limit are past it; those a day short of
    // it have reached it and stay.
    clock.advance(kDay);
    run([](sql::Connection& c) { return shell::pruneActivityLog(c); });
    const auto left = remainingDetails();
    // 63,158,400 s are 731 days, now 732, so that entry is gone, while 730 days have become 731
    // and stay. For sign-ins, 90 days became 91 and 89 became 90.
    EXPECT_EQ(left.count("refund 63158400s ago"), 0u);
    EXPECT_EQ(left.count("refund 63072000s ago"), 1u);
    EXPECT_EQ(left.count("sign_in 7776000s ago"), 0u);
    EXPECT_EQ(left.count("sign_in 7689600s ago"), 1u);
}

} // namespace
