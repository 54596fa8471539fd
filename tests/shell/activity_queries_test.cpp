/*
 * Checks who may read the activity log, what each filter lists and in what order, how much work
 * SQLite does for a listing, and how entries are worded and given icons. Most tests write entries
 * through shell::logActivity under a manual clock and read them with shell::readActivityLog, which
 * is given both the user held since sign-in and the current database. The last group goes through
 * the provider, which loads asynchronously, so those tests pump until the value they expect has
 * arrived.
 */
#include "shell/activity_queries.h"

#include "shell/activity_log.h"
#include "shell/permissions.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>
#include <stdexcept>

namespace {

using namespace vp;
using vp::test::pumpUntil;

// Builds a user in memory without storing it, so a test can hold one version of a person and store
// another with the same id.
db::User person(std::string id, std::string role, bool active = true)
{
    db::User u;
    u.id = std::move(id);
    u.name = "Person " + u.id;
    u.role = std::move(role);
    u.active = active;
    return u;
}

const db::User kOwner = person("owner-1", "owner");

// Every action word the program writes, and one it does not know.
const std::vector<std::string> kEveryAction = {
    "sign_in",     "sign_out",      "wrong_pin",   "discount",  "refund",         "released_unpaid", "order_cancelled",
    "item_removed", "package_sold", "package_cancelled", "order_edited", "items_added", "item_edited", "moved_back",
    "collected_by", "sync_conflict", "price",      "package",   "reminder",       "mystery_word",
};

// Stores a user row as given, so the stored row can differ from the one held since sign-in.
void storeUser(sql::Connection& c, const db::User& u)
{
    // The companion's insert takes the name, the role and the two PIN fields. The id and the
    // active flag must be set afterwards to match the given user.
    auto row = db::UsersCompanion::insert(u.name, u.role, "hash", "salt");
    row.id = u.id;
    row.active = u.active;
    c.insert(row);
}

class ActivityQueries : public ::testing::Test {
protected:
    // The owner has to be in the database as well as in the actor argument, because permission is
    // judged by the stored row.
    ActivityQueries()
    {
        app.query<int>([](sql::Connection& c) {
            storeUser(c, kOwner);
            return 0;
        });
    }
    // One entry, one second after the previous one unless told otherwise.
    void log(const std::string& action, const std::string& details, std::int64_t secondsLater = 1)
    {
        // The clock moves before the entry is written, so passing 0 stamps it with the same second
        // as the one before.
        app.clock.advance(secondsLater * 1000);
        app.query<int>([=](sql::Connection& c) {
            shell::logActivity(c, action, details);
            return 0;
        });
    }
    // Reads as the owner unless a test passes another actor; an empty one stands for nobody signed
    // in.
    std::vector<db::Activity> read(const shell::ActivityFilter& filter, const std::optional<db::User>& actor = kOwner)
    {
        return app.query<std::vector<db::Activity>>(
            [=](sql::Connection& c) { return shell::readActivityLog(c, actor, filter); });
    }
    static std::vector<std::string> detailsOf(const std::vector<db::Activity>& rows)
    {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.details);
        return out;
    }

    test::AppFixture app;
};

TEST_F(ActivityQueries, NewestFirstAndTheLaterRowFirstWithinOneSecond)
{
    // Counted in seconds from the start, the entries fall at 1 and 61, then after stepping back 30
    // at 31, and after 10 more at 21 for the last three. The expected list is this order reversed,
    // with C, B, A within second 21.
    log("refund", "oldest");
    log("discount", "newest", 60);
    // Written later but stamped earlier, as an entry synced from another device can be.
    app.clock.advance(-30'000);
    log("price", "middle", 0);
    // Three in the same second: the last written comes first.
    app.clock.advance(-10'000);
    log("refund", "same second A", 0);
    log("refund", "same second B", 0);
    log("refund", "same second C", 0);

    EXPECT_EQ(detailsOf(read({})), (std::vector<std::string>{"newest", "middle", "same second C", "same second B",
                                                             "same second A", "oldest"}));
}

TEST_F(ActivityQueries, EachFilterListsExactlyItsActionWords)
{
    for (const auto& action : kEveryAction)
        log(action, "entry " + action);

    struct Case {
        std::optional<std::string> category;
        std::set<std::string> actions;
    };
    // Without a category the listing holds 18 of the 20 words: sign-ins and sign-outs appear under
    // their own filter alone. The words reminder and mystery_word belong to no category and show
    // up here and nowhere else.
    const Case cases[] = {
        {std::nullopt,
         {"wrong_pin", "discount", "refund", "released_unpaid", "order_cancelled", "item_removed", "package_sold",
          "package_cancelled", "order_edited", "items_added", "item_edited", "moved_back", "collected_by",
          "sync_conflict", "price", "package", "reminder", "mystery_word"}},
        {"money",
         {"discount", "refund", "released_unpaid", "order_cancelled", "item_removed", "package_sold",
          "package_cancelled"}},
        {"edits", {"order_edited", "items_added", "item_edited", "moved_back", "collected_by", "sync_conflict"}},
        {"price", {"price", "package"}},
        {"security", {"wrong_pin"}},
        {"signins", {"sign_in", "sign_out"}},
    };
    for (const auto& k : cases) {
        const auto rows = read({k.category, shell::kActivityPageSize});
        // A multiset, so an entry listed twice would make the comparison fail.
        std::multiset<std::string> got;
        for (const auto& r : rows)
            got.insert(r.action);
        EXPECT_EQ(got, std::multiset<std::string>(k.actions.begin(), k.actions.end()))
            << k.category.value_or("(all)");
    }
}

TEST_F(ActivityQueries, UnknownCategoryIsRefused)
{
    // reminder is a known action word but no category has the key reminders. The read throws
    // instead of returning an empty list, which would look like a log without such entries.
    EXPECT_THROW(read({std::string("reminders"), 300}), std::invalid_argument);
}

TEST_F(ActivityQueries, LimitKeepsTheNewestRows)
{
    app.query<int>([this](sql::Connection& c) {
        // One transaction for the 610 entries spares a commit for each. The refund and the sign-in
        // of a round share one second.
        c.transaction([&] {
            for (int i = 0; i < 305; ++i) {
                app.clock.advance(1000);
                shell::logActivity(c, "refund", "refund " + std::to_string(i));
                shell::logActivity(c, "sign_in", "sign-in " + std::to_string(i));
            }
        });
        return 0;
    });

    struct Case {
        std::optional<std::string> category;
        int limit;
        std::size_t expected;
        const char* newest;
        const char* oldest;
    };
    // There are 305 refunds, numbered 0 to 304, so a limit of 300 ends at number 5. The limit
    // applies after filtering: 600 without a category gives the 305 refunds and not the 610
    // entries written.
    const Case cases[] = {
        {std::nullopt, 300, 300, "refund 304", "refund 5"},
        {std::nullopt, 600, 305, "refund 304", "refund 0"},
        {std::nullopt, 305, 305, "refund 304", "refund 0"},
        {std::string("money"), 300, 300, "refund 304", "refund 5"},
        {std::string("signins"), 300, 300, "sign-in 304", "sign-in 5"},
        {std::string("signins"), 600, 305, "sign-in 304", "sign-in 0"},
        {std::string("security"), 300, 0, nullptr, nullptr},
    };
    for (const auto& k : cases) {
        const auto rows = read({k.category, k.limit});
        ASSERT_EQ(rows.size(), k.expected) << k.category.value_or("(all)") << " " << k.limit;
        // An empty list has no first or last row to look at, and the expected texts are null in
        // that case.
        if (k.expected > 0) {
            EXPECT_EQ(rows.front().details, k.newest);
            EXPECT_EQ(rows.back().details, k.oldest);
        }
    }
}

TEST_F(ActivityQueries, OnlyAnActiveOwnerMayRead)
{
    log("refund", "a refund");
    // held: the row kept since sign-in; stored: the row in the database now (none: removed).
    struct Case {
        const char* who;
        std::optional<db::User> held;
        std::optional<db::User> stored;
        bool allowed;
    };
    // The last four cases differ between the held and the stored user, and the stored one decides
    // both ways: a former owner is refused and a cashier made owner is let in. The role must match
    // exactly, so Owner with a capital is refused.
    const Case cases[] = {
        {"owner", kOwner, kOwner, true},
        {"nobody signed in", std::nullopt, std::nullopt, false},
        {"cashier", person("c", "cashier"), person("c", "cashier"), false},
        {"manager", person("m", "manager"), person("m", "manager"), false},
        {"inactive owner", person("o", "owner", false), person("o", "owner", false), false},
        {"role in capitals", person("O", "Owner"), person("O", "Owner"), false},
        {"owner made a cashier since sign-in", person("d", "owner"), person("d", "cashier"), false},
        {"owner switched off since sign-in", person("s", "owner"), person("s", "owner", false), false},
        {"owner removed since sign-in", person("r", "owner"), std::nullopt, false},
        {"cashier made the owner since sign-in", person("p", "cashier"), person("p", "owner"), true},
    };
    for (const auto& k : cases) {
        // The constructor has already stored this owner, and a second row with the same id must
        // not be added. Where nothing is stored, the user is missing from the database.
        if (k.stored && k.stored->id != kOwner.id)
            app.query<int>([&](sql::Connection& c) {
                storeUser(c, *k.stored);
                return 0;
            });
        // Tries the read with and without a category, so that neither form of the listing can skip
        // the permission check.
        for (const auto& category : {std::optional<std::string>(), std::optional<std::string>("money")}) {
            if (k.allowed) {
                EXPECT_EQ(read({category, 300}, k.held).size(), 1u) << k.who;
                continue;
            }
            // Written out instead of EXPECT_THROW because the message is checked too. An exception
            // of another type is not caught and fails the test.
            try {
                read({category, 300}, k.held);
                ADD_FAILURE() << k.who << " could read the log";
            } catch (const shell::PermissionError& e) {
                EXPECT_STREQ(e.what(), "Only the owner can see the activity log.") << k.who;
            }
        }
    }
}

// The SQLite statement behind each listing, caught as it finishes.
struct StatementCost {
    std::string sql;
    // How often SQLite sorted during the run; 0 means that the rows came out of an index or the
    // table already in order.
    int sorts = 0;
    int scanSteps = 0; // rows stepped over in a table or index scan
};

// Has the signature sqlite3_trace_v2 asks for. The context is the vector that collects the costs,
// and for a profile event the third argument is the statement that has just finished.
int recordCost(unsigned type, void* context, void* statement, void*)
{
    if (type != SQLITE_TRACE_PROFILE)
        return 0;
    auto* st = static_cast<sqlite3_stmt*>(statement);
    const std::string sql = sqlite3_sql(st);
    // Keeps statements that begin with SELECT and read activity_log, so other queries made by the
    // same read, such as one for the user, are left out.
    if (sql.find("FROM \"activity_log\"") != std::string::npos && sql.rfind("SELECT", 0) == 0) {
        // The final 1 resets each counter after reading it, so a cached statement reports the cost
        // of one run and not a running total.
        static_cast<std::vector<StatementCost>*>(context)->push_back(
            {sql, sqlite3_stmt_status(st, SQLITE_STMTSTATUS_SORT, 1),
             sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1)});
    }
    return 0;
}

TEST_F(ActivityQueries, ListingStopsAtTheLimitWithoutSortingTheLog)
{
    // An old part that no listing of 300 needs, then a recent part in which every filter finds
    // its 300 rows.
    constexpr int kOld = 1000;
    // One word from each of the five categories, written in turn, so the 1,500 recent entries hold
    // 300 of each. Without a category 1,200 of them qualify, more than the 300 asked for.
    const std::vector<std::string> recentActions{"refund", "order_edited", "price", "wrong_pin", "sign_in"};
    const int recent = 300 * static_cast<int>(recentActions.size());
    app.query<int>([&](sql::Connection& c) {
        c.transaction([&] {
            for (int i = 0; i < kOld; ++i) {
                app.clock.advance(1000);
                shell::logActivity(c, kEveryAction[static_cast<std::size_t>(i) % kEveryAction.size()], "old");
            }
            for (int i = 0; i < recent; ++i) {
                app.clock.advance(1000);
                shell::logActivity(c, recentActions[static_cast<std::size_t>(i) % recentActions.size()], "recent");
            }
        });
        return 0;
    });
    std::vector<std::optional<std::string>> filters{std::nullopt};
    for (const auto& category : shell::activityCategories())
        filters.emplace_back(std::string(category.key));

    for (const auto& category : filters) {
        const auto costs = app.query<std::vector<StatementCost>>([category](sql::Connection& c) {
            std::vector<StatementCost> seen;
            // Installed before both reads, so each adds one entry to seen: the first carries older
            // counts and the second is the one judged.
            sqlite3_trace_v2(c.handle(), SQLITE_TRACE_PROFILE, recordCost, &seen);
            // The first run clears what earlier runs of the cached statement counted.
            shell::readActivityLog(c, kOwner, {category, 300});
            const auto rows = shell::readActivityLog(c, kOwner, {category, 300});
            // The callback must be removed before the lambda returns, because it holds a pointer
            // to the local vector.
            sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
            EXPECT_EQ(rows.size(), 300u);
            for (const auto& r : rows)
                EXPECT_EQ(r.details, "recent");
            return seen;
        });
        ASSERT_EQ(costs.size(), 2u) << category.value_or("(all)");
        EXPECT_EQ(costs[1].sorts, 0) << costs[1].sql;
        // A filter may step over recent rows of other words, up to all 1,500, to find its 300.
        // Going beyond that would mean it had also walked into the old part.
        EXPECT_LE(costs[1].scanSteps, recent) << costs[1].sql;
    }
}

TEST(ActivityQueriesText, WhoDidIt)
{
    const std::map<std::string, std::string> names{{"u1", "Ada"}, {"u2", "<b>Ben</b>"}};
    struct Case {
        const char* action;
        std::optional<std::string> userId;
        const char* expected;
    };
    // The action is looked at before the user: a sync conflict shows Sync even with a known user
    // id, and a wrong PIN shows the lock screen. Names come back unchanged, markup included, and
    // the program's own id counts in lower case alone.
    const Case cases[] = {
        {"sync_conflict", std::nullopt, "Sync"},
        {"sync_conflict", "u1", "Sync"},
        {"wrong_pin", std::nullopt, "Lock screen"},
        {"wrong_pin", "vostrapine", "Lock screen"},
        {"package", "vostrapine", "Vostrapine (automatic)"},
        {"refund", "u1", "Ada"},
        {"refund", "u2", "<b>Ben</b>"},
        {"refund", "gone-user", "Unknown"},
        {"refund", std::nullopt, "Unknown"},
        {"refund", "Vostrapine", "Unknown"},
    };
    for (const auto& k : cases) {
        db::Activity entry;
        entry.action = k.action;
        entry.userId = k.userId;
        EXPECT_EQ(shell::activityActorText(entry, names), k.expected) << k.action << " " << k.userId.value_or("-");
    }
}

TEST(ActivityQueriesText, EveryKnownWordHasItsOwnIconButTheTwoCards)
{
    std::map<shell::ActivityIcon, std::set<std::string>> byIcon;
    // Groups the words by icon, so a shared icon shows as a set with more than one word. The
    // unknown word is skipped because it falls back to the icon of order_edited and would spoil
    // that set.
    for (const auto& action : kEveryAction)
        if (action != "mystery_word")
            byIcon[shell::activityIconOf(action)].insert(action);
    for (const auto& [icon, actions] : byIcon) {
        if (icon == shell::activityIconOf("package"))
            EXPECT_EQ(actions, (std::set<std::string>{"package", "package_sold"}));
        else
            EXPECT_EQ(actions.size(), 1u) << *actions.begin();
    }
    EXPECT_EQ(shell::activityIconOf("mystery_word"), shell::activityIconOf("order_edited"));
    EXPECT_EQ(shell::activityIconOf("Refund"), shell::activityIconOf("order_edited"));
}

class ActivityQueriesProvider : public ::testing::Test {
protected:
    // Asks the container afresh on each call, so a condition inside pumpUntil sees the newest
    // state and not one read earlier.
    const shell::ActivityLogValue& value(const shell::ActivityFilter& filter)
    {
        return app.container.read(shell::activityLogProvider(filter));
    }
    void log(const std::string& action, const std::string& details)
    {
        // Moves the clock so that the new entry is dated later than the one before and is listed
        // first.
        app.clock.advance(1000);
        app.query<int>([=](sql::Connection& c) {
            shell::logActivity(c, action, details);
            return 0;
        });
    }

    test::AppFixture app;
};

TEST_F(ActivityQueriesProvider, ReadsAgainWhenTheLogChanges)
{
    const auto ada = app.addUser("Ada", "owner", "2580");
    app.signIn(ada);
    log("refund", "first refund");
    const shell::ActivityFilter all{};
    const shell::ActivityFilter money{std::string("money"), 300};
    const shell::ActivityFilter signIns{std::string("signins"), 300};
    int changes = 0;
    auto sub = app.container.listen(shell::activityLogProvider(all),
                                    std::function<void(const shell::ActivityLogValue&)>(
                                        [&](const shell::ActivityLogValue&) { ++changes; }));
    // Loading takes several passes of the event loop, so the three lists are awaited together.
    // Each is asked for hasValue() before its value is used.
    ASSERT_TRUE(pumpUntil([&] { return value(all).hasValue() && value(money).hasValue() && value(signIns).hasValue(); }));
    EXPECT_EQ(value(all).value().size(), 1u);
    EXPECT_EQ(value(signIns).value().size(), 1u) << "the sign-in of Ada";

    // The listener has already been told about the first load, so only calls beyond this number
    // can be due to the new entry.
    const int before = changes;
    log("discount", "a discount");
    // Waits for two rows and not just for a value, since the list with one row may still be held
    // when the check starts.
    ASSERT_TRUE(pumpUntil([&] { return value(all).hasValue() && value(all).value().size() == 2; }));
    EXPECT_EQ(value(all).value().front().details, "a discount");
    ASSERT_TRUE(pumpUntil([&] { return value(money).hasValue() && value(money).value().size() == 2; }));
    EXPECT_GT(changes, before);
    // The discount does not belong to the sign-ins, so that list still holds Ada's entry alone.
    EXPECT_EQ(value(signIns).value().size(), 1u);
}

TEST_F(ActivityQueriesProvider, ACashierGetsTheRefusalAsTheValue)
{
    const auto ada = app.addUser("Ada", "owner", "2580");
    const auto cal = app.addUser("Cal", "cashier", "1357");
    log("refund", "a refund");
    app.signIn(cal);
    const shell::ActivityFilter all{};
    // Waits for loading to end in either way, so a read that was wrongly allowed fails at the next
    // line instead of running into the timeout.
    ASSERT_TRUE(pumpUntil([&] { return !value(all).isLoading(); }));
    ASSERT_TRUE(value(all).hasError());
    EXPECT_EQ(value(all).errorText(), "Only the owner can see the activity log.");

    // The list follows the user who is signed in.
    app.signIn(ada);
    // The filter is the same as before and no refund was added; the change of user alone must
    // replace the error by a list. It holds the one refund, since sign-ins are left out of it.
    ASSERT_TRUE(pumpUntil([&] { return value(all).hasValue(); }));
    EXPECT_EQ(value(all).value().size(), 1u);
}

} // namespace
