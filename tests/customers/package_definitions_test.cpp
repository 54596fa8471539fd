/*
 * Tests how package definitions reach the database: saving a new or existing one, removing one
 * while keeping its row, the role check, the number limits and the two settings switches. A case
 * usually builds a PackageDefinition from basic(), alters it through with(), and passes it to the
 * code under test inside run(), which supplies the connection. The outcome is read back by further
 * run() calls as a stored row, as activity entries or as a whole-database snapshot. Refusals
 * arrive as optional strings, empty when the write went through, and equal snapshots before and
 * after show that a refused or failed write left nothing behind.
 */
#include "customers/package_definitions.h"

#include "database/settings_store.h"
#include "database/tables/packages.h"
#include "pricing/pricing_test_support.h"
#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vp;
using namespace vp::customers;
using test::kNowSeconds;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Reads as "no refusal" or "no id" in the expectations, and as "new package" when passed as the id
// of a save.
constexpr std::nullopt_t none = std::nullopt;

// Builds one entry whose items share a single count: two items with 30 allow 30 pieces together,
// not 30 of each. The fields not set here keep their defaults.
PackageAllowance listed(std::vector<std::string> items, std::int64_t count)
{
    PackageAllowance entry;
    entry.items = std::move(items);
    entry.count = count;
    return entry;
}

// Builds an entry that names no items: the item list stays empty and the any flag makes the count
// apply to everything outside the except list.
PackageAllowance anyItem(std::int64_t count, std::vector<std::string> except = {})
{
    PackageAllowance entry;
    entry.count = count;
    entry.any = true;
    entry.except = std::move(except);
    return entry;
}

// The definition every case starts from: Basic, ₦5,000 for 30 days, 10 shirts, all services.
PackageDefinition basic()
{
    // Pickups, deliveries, services and note are left at their defaults, and tests depend on that:
    // a row saved without touching deliveries must hold 0, and one without services must hold
    // "[]".
    PackageDefinition d;
    d.name = "Basic";
    d.price = 5000;
    d.days = 30;
    d.contents = {listed({"g-shirt"}, 10)};
    return d;
}

// Calls basic() afresh each time, so a change made for one case cannot leak into the next one.
PackageDefinition with(std::function<void(PackageDefinition&)> change)
{
    auto d = basic();
    change(d);
    return d;
}

// Joins the GoogleTest fixture with the database one, from which run() and the adjustable clock
// come. The helpers below each use a run() of their own, so a test reads back what an earlier,
// finished run() left in the database.
class PackageDefinitions : public ::testing::Test, public test::DatabaseFixture {
protected:
    // As a member it is constructed before SetUp switches the currency and destroyed only after
    // the test body has ended.
    test::KeepCurrencyAndCountry keep;
    db::User manager;
    void SetUp() override
    {
        // The expected log lines and limit messages contain ₦ amounts, so the currency has to be
        // fixed before a case runs.
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        // The user returned here is the actor for most writes, and its id must turn up as the
        // userId of the logged entry.
        manager = run([](sql::Connection& c) {
            test::stockTwoServicesAndAShirt(c);
            return test::addUser(c, "manager");
        });
    }
    test::DatabaseSnapshot snapshot()
    {
        return run([](sql::Connection& c) { return test::snapshotDatabase(c); });
    }
    // An empty id asks for a new row; a given id asks for a change to that row.
    PackageSaved save(const std::optional<std::string>& id, const PackageDefinition& d, const Actor& actor)
    {
        return run([&](sql::Connection& c) { return savePackage(c, actor, id, d); });
    }
    // Saves as the manager and returns the new row's id. EXPECT is used because GoogleTest's
    // ASSERT macros need a function returning void; after an unexpected refusal the failure is
    // recorded and the caller gets an empty id.
    std::string saveNew(const PackageDefinition& d)
    {
        const auto saved = save(none, d, manager);
        EXPECT_EQ(saved.refusal, none);
        return saved.id.value_or("");
    }
    // Selects by id alone, without looking at deletedAt, so a removed row is still found. The
    // removal test needs that to compare the row before and after.
    db::Package stored(const std::string& id)
    {
        return run([&](sql::Connection& c) { return c.selectOne<db::Package>("WHERE id = ?", {id}); }).value();
    }
    // Gives pairs of action and details with the newest last, which is why the tests look at
    // back().
    Entries entries()
    {
        return run([](sql::Connection& c) { return test::activityEntries(c); });
    }
};

// ---------------------------------------------------------------------------------------------
// Saving: the stored row and the activity entry

TEST_F(PackageDefinitions, ANewDefinitionIsStoredTrimmedWithItsOwnEntry)
{
    // The clock counts milliseconds while updatedAt holds seconds: advancing by 5,000 must give a
    // stamp of kNowSeconds + 5, which proves the time was taken at the save.
    clock.advance(5'000);
    const auto id = saveNew(with([](PackageDefinition& d) {
        d.name = "  Family  ";
        d.note = "  Duvets not included ";
        d.pickups = 2;
        d.contents = {listed({"g-shirt", "g-trousers"}, 30), anyItem(5, {"g-suit"})};
        d.services = {"s-dry", "s-wash"};
        d.forSale = false;
    }));
    const auto row = stored(id);
    EXPECT_EQ(row.name, "Family");
    EXPECT_EQ(row.note, std::optional<std::string>("Duvets not included"));
    EXPECT_EQ(row.price, 5000);
    EXPECT_EQ(row.days, 30);
    EXPECT_EQ(row.pickups, 2);
    EXPECT_EQ(row.deliveries, 0);
    // The encoded form writes "any" and "except" for the any-item entry but leaves them out of the
    // plain group, whereas "items" is written even when it is empty.
    EXPECT_EQ(row.contents, R"([{"items":["g-shirt","g-trousers"],"count":30},{"items":[],"count":5,"any":true,"except":["g-suit"]}])");
    EXPECT_EQ(row.services, R"(["s-dry","s-wash"])");
    // The definition's forSale flag is stored in the active column.
    EXPECT_FALSE(row.active);
    EXPECT_EQ(row.sort, 0);
    EXPECT_EQ(row.deletedAt, std::nullopt);
    EXPECT_EQ(row.updatedAt, test::secondsAt(kNowSeconds + 5));
    run([&](sql::Connection& c) {
        const auto logged = c.select<db::Activity>("ORDER BY rowid");
        // The size must hold before logged[0] is touched. Inside a lambda a failed ASSERT leaves
        // just the lambda, so the test would go on with the checks below it.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].action, "package");
        EXPECT_EQ(logged[0].details, "New package Family: ₦5,000 for 30 days");
        EXPECT_EQ(logged[0].orderId, std::nullopt);
        EXPECT_EQ(logged[0].userId, std::optional<std::string>(manager.id));
    });

    // A note of blanks only and no services are stored as NULL and an empty list.
    const auto plain = saveNew(with([](PackageDefinition& d) { d.note = "   "; }));
    EXPECT_EQ(stored(plain).note, std::nullopt);
    EXPECT_EQ(stored(plain).services, "[]");
}

// Each case saves a starting definition, saves a changed one under the same id, and compares the
// newest activity entry with the full expected text. The part before the bracket shows the new
// name, price and days; the bracket lists the differences and is absent when there are none.
TEST_F(PackageDefinitions, AChangeLogsWhatDiffersFromTheStoredRowInOneBracket)
{
    struct Case {
        const char* name;
        std::function<void(PackageDefinition&)> before; // the stored definition, from basic()
        std::function<void(PackageDefinition&)> after;  // the saved one, from the stored one
        // The complete details text of the newest entry, bracket included.
        std::string logged;
    };
    const auto same = [](PackageDefinition&) {};
    // Values are compared after trimming, so "  Basic " is no renaming of "Basic" and a note of
    // blanks equals an absent one. Order does count: swapping two content entries or two services
    // is logged as a change.
    const std::vector<Case> cases = {
        {"nothing changed", same, same, "Changed package Basic: ₦5,000 for 30 days"},
        {"name changed only by blanks", same, [](PackageDefinition& d) { d.name = "  Basic "; },
         "Changed package Basic: ₦5,000 for 30 days"},
        {"renamed", same, [](PackageDefinition& d) { d.name = "Gold"; },
         "Changed package Gold: ₦5,000 for 30 days (renamed from Basic)"},
        {"price", same, [](PackageDefinition& d) { d.price = 650000; },
         "Changed package Basic: ₦650,000 for 30 days (price ₦5,000 → ₦650,000)"},
        {"days", same, [](PackageDefinition& d) { d.days = 60; },
         "Changed package Basic: ₦5,000 for 60 days (30 → 60 days)"},
        {"only the pickups", same, [](PackageDefinition& d) { d.pickups = 1; },
         "Changed package Basic: ₦5,000 for 30 days (contents changed)"},
        {"only the deliveries", same, [](PackageDefinition& d) { d.deliveries = 3; },
         "Changed package Basic: ₦5,000 for 30 days (contents changed)"},
        {"a count", same, [](PackageDefinition& d) { d.contents[0].count = 11; },
         "Changed package Basic: ₦5,000 for 30 days (contents changed)"},
        {"the same entries in another order",
         [](PackageDefinition& d) { d.contents.push_back(anyItem(3)); },
         [](PackageDefinition& d) { std::swap(d.contents[0], d.contents[1]); },
         "Changed package Basic: ₦5,000 for 30 days (contents changed)"},
        {"a service added", same, [](PackageDefinition& d) { d.services = {"s-wash"}; },
         "Changed package Basic: ₦5,000 for 30 days (services changed)"},
        {"the same services in another order",
         [](PackageDefinition& d) { d.services = {"s-wash", "s-dry"}; },
         [](PackageDefinition& d) { d.services = {"s-dry", "s-wash"}; },
         "Changed package Basic: ₦5,000 for 30 days (services changed)"},
        {"a note added", same, [](PackageDefinition& d) { d.note = " Duvets not included "; },
         "Changed package Basic: ₦5,000 for 30 days (note \"Duvets not included\")"},
        {"a note changed to nothing", [](PackageDefinition& d) { d.note = "Old"; },
         [](PackageDefinition& d) { d.note = "  "; },
         "Changed package Basic: ₦5,000 for 30 days (note \"\")"},
        {"a note left absent", same, [](PackageDefinition& d) { d.note = " "; },
         "Changed package Basic: ₦5,000 for 30 days"},
        {"no longer sold", same, [](PackageDefinition& d) { d.forSale = false; },
         "Changed package Basic: ₦5,000 for 30 days (no longer sold)"},
        {"on sale again", [](PackageDefinition& d) { d.forSale = false; },
         [](PackageDefinition& d) { d.forSale = true; },
         "Changed package Basic: ₦5,000 for 30 days (on sale again)"},
        {"everything at once, in a fixed order", [](PackageDefinition& d) { d.note = "Old"; },
         [](PackageDefinition& d) {
             // Touches each part of the bracket at once to pin its order: name, price, days,
             // contents, services, note, sale state. Deliveries have no wording of their own; the
             // changed 1 shows up as "contents changed".
             d.name = "Gold";
             d.price = 6000;
             d.days = 31;
             d.deliveries = 1;
             d.services = {"s-dry"};
             d.note = "New";
             d.forSale = false;
         },
         "Changed package Gold: ₦6,000 for 31 days (renamed from Basic, price ₦5,000 → ₦6,000, 30 → 31 days, "
         "contents changed, services changed, note \"New\", no longer sold)"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto before = basic();
        tc.before(before);
        // Each case adds a row of its own, so several packages called Basic exist side by side; a
        // repeated name is not refused.
        const auto id = saveNew(before);
        // Starting from the definition just saved means that whatever the case leaves alone is
        // equal on both sides and must not be logged.
        auto after = before;
        tc.after(after);
        // Moves on by one whole second, the smallest step updatedAt can show, so the stamp checked
        // below can only come from the second save.
        clock.advance(1'000);
        const auto saved = save(id, after, manager);
        EXPECT_EQ(saved.refusal, none);
        EXPECT_EQ(saved.id, std::optional<std::string>(id));
        const auto logged = entries();
        // Calling back() on an empty vector is undefined behaviour, so the case stops here if
        // nothing was logged.
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back(), (std::pair<std::string, std::string>{"package", tc.logged}));
        EXPECT_EQ(stored(id).updatedAt, sql::DateTime::fromSeconds(clock.nowMs() / 1000));
    }
}

TEST_F(PackageDefinitions, ACopyIsANewRowAndLeavesTheCopiedOneAsItWas)
{
    const auto original = saveNew(basic());
    const auto before = stored(original);
    // Copying has no function of its own at this level: it is a save without an id, and the
    // "(copy)" name comes from the caller.
    const auto copy = saveNew(with([](PackageDefinition& d) { d.name = "Basic (copy)"; }));
    EXPECT_NE(copy, original);
    EXPECT_EQ(stored(original), before);
    EXPECT_EQ(entries().back(), (std::pair<std::string, std::string>{"package", "New package Basic (copy): ₦5,000 for 30 days"}));
}

TEST_F(PackageDefinitions, AnIdThatMatchesNoRowWritesNothing)
{
    // Puts a real row in the table, so that a write reaching the wrong row would show in the
    // snapshot.
    saveNew(basic());
    const auto before = snapshot();
    // An unknown id must not fall back to inserting a new row. The refusal comes with an empty id,
    // and the snapshot below would reveal an insert.
    const auto saved = save(std::string("pkg-gone"), basic(), manager);
    EXPECT_EQ(saved.refusal, std::optional<std::string>(std::string(kPackageNotOnDevice)));
    EXPECT_EQ(saved.id, none);
    EXPECT_EQ(run([&](sql::Connection& c) { return removePackage(c, manager, "pkg-gone"); }),
              std::optional<std::string>(std::string(kPackageNotOnDevice)));
    EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------------------------------------
// Removing

TEST_F(PackageDefinitions, RemovingKeepsTheRowAndLogsOnceOnly)
{
    const auto id = saveNew(with([](PackageDefinition& d) { d.name = "Gold"; }));
    const auto before = stored(id);
    clock.advance(60'000);
    EXPECT_EQ(run([&](sql::Connection& c) { return removePackage(c, manager, id); }), none);
    // Not const, because the two time stamps are set back below so that a single comparison can
    // cover the rest of the row.
    auto after = stored(id);
    EXPECT_EQ(after.deletedAt, test::secondsAt(kNowSeconds + 60));
    EXPECT_EQ(after.updatedAt, test::secondsAt(kNowSeconds + 60));
    // No other column moves.
    after.deletedAt = before.deletedAt;
    after.updatedAt = before.updatedAt;
    EXPECT_EQ(after, before);
    EXPECT_EQ(entries().back(), (std::pair<std::string, std::string>{"package", "Removed package Gold"}));

    // A second click, later: nothing changes and nothing more is logged.
    const auto removed = snapshot();
    clock.advance(60'000);
    EXPECT_EQ(run([&](sql::Connection& c) { return removePackage(c, manager, id); }), none);
    EXPECT_EQ(snapshot(), removed);
}

// ---------------------------------------------------------------------------------------------
// Roles, limits and whole transactions

TEST_F(PackageDefinitions, EveryWriteRefusesAnyoneButManagersAndOwners)
{
    const auto id = saveNew(basic());
    using Write = std::function<std::optional<std::string>(sql::Connection&, const Actor&)>;
    // The order matters for the owner's run at the end, where these writes succeed: the edit needs
    // the row to be present still, so it comes before the removal of the same id.
    const std::vector<std::pair<const char*, Write>> writes = {
        {"savePackage new", [](sql::Connection& c, const Actor& a) { return savePackage(c, a, none, basic()).refusal; }},
        {"savePackage edit",
         [id](sql::Connection& c, const Actor& a) {
             // A price of 1 is within the limits, so a refusal here can come from the role check
             // alone.
             return savePackage(c, a, id, with([](PackageDefinition& d) { d.price = 1; })).refusal;
         }},
        {"removePackage", [id](sql::Connection& c, const Actor& a) { return removePackage(c, a, id); }},
        {"setPackagesEnabled", [](sql::Connection& c, const Actor& a) { return setPackagesEnabled(c, a, true); }},
        {"setPackageCarryOver", [](sql::Connection& c, const Actor& a) { return setPackageCarryOver(c, a, false); }},
    };
    // The inactive manager has the right role but is still refused, so the role alone does not
    // decide.
    const std::vector<test::RoleCase> refused = {
        {"nobody signed in", none}, {"cashier", "cashier"}, {"inactive manager", "manager", false}};
    for (const auto& rc : refused) {
        // The user is added before the snapshot is taken, since adding one changes the database
        // too.
        const auto actor = run([&](sql::Connection& c) { return test::addUserOf(c, rc); });
        const auto before = snapshot();
        for (const auto& [name, write] : writes) {
            SCOPED_TRACE(std::string(rc.name) + ": " + name);
            EXPECT_EQ(run([&](sql::Connection& c) { return write(c, actor); }),
                      std::optional<std::string>(std::string(kOnlyManagerChangesPackages)));
        }
        EXPECT_EQ(snapshot(), before) << rc.name;
    }

    // The row held since sign-in says manager; the stored one was made a cashier since.
    const auto demoted = run([](sql::Connection& c) { return test::addUser(c, "manager"); });
    // Changes the table but not the demoted object, which still says manager. A check that relied
    // on the passed actor instead of the stored user would let these writes through.
    run([&](sql::Connection& c) { c.execute("UPDATE users SET role = 'cashier' WHERE id = ?", {demoted.id}); });
    const auto before = snapshot();
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(std::string("demoted: ") + name);
        EXPECT_EQ(run([&](sql::Connection& c) { return write(c, demoted); }),
                  std::optional<std::string>(std::string(kOnlyManagerChangesPackages)));
    }
    EXPECT_EQ(snapshot(), before);

    // Running the same writes successfully as an owner shows that the earlier refusals were due to
    // the actor and not to the arguments.
    const auto owner = run([](sql::Connection& c) { return test::addUser(c, "owner"); });
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run([&](sql::Connection& c) { return write(c, owner); }), none);
    }
    // The two switches run after the removal, yet the removal is still the newest entry: switching
    // a setting adds nothing to the activity log.
    EXPECT_EQ(entries().back().second, "Removed package Basic");
}

// Checks each definition three ways: through packageDefinitionRefusal alone, as a new package and
// as a change to an existing one. The three must agree on the message or on acceptance.
TEST_F(PackageDefinitions, NumbersOutOfRangeAreRefusedNeverWrapped)
{
    struct Case {
        const char* name;
        std::function<void(PackageDefinition&)> change;
        std::optional<std::string> refusal;
    };
    // Limits are tried at the largest allowed value and one above it, for example 1,000,000 pieces
    // and 1,000,001. The ends of the 64-bit range catch a check that narrows or wraps the number
    // first: INT64_MIN days must read as too few, INT64_MAX pieces as too many.
    const std::vector<Case> cases = {
        {"blank name", [](PackageDefinition& d) { d.name = "   "; }, "Give the package a name"},
        {"price 0", [](PackageDefinition& d) { d.price = 0; }, "Enter the price"},
        {"negative price", [](PackageDefinition& d) { d.price = -5000; }, "Enter the price"},
        {"largest price", [](PackageDefinition& d) { d.price = kMaxPackagePrice; }, none},
        {"price past the largest", [](PackageDefinition& d) { d.price = kMaxPackagePrice + 1; },
         "The price can be at most ₦1,000,000,000,000"},
        {"price at the end of 64 bits", [](PackageDefinition& d) { d.price = INT64_MAX; },
         "The price can be at most ₦1,000,000,000,000"},
        {"0 days", [](PackageDefinition& d) { d.days = 0; }, "Enter how many days it lasts"},
        {"negative days", [](PackageDefinition& d) { d.days = -30; }, "Enter how many days it lasts"},
        {"most days", [](PackageDefinition& d) { d.days = kMaxPackageDays; }, none},
        {"too many days", [](PackageDefinition& d) { d.days = kMaxPackageDays + 1; },
         "A package can last at most 1,000,000 days"},
        {"days at the start of 64 bits", [](PackageDefinition& d) { d.days = INT64_MIN; }, "Enter how many days it lasts"},
        {"negative pickups", [](PackageDefinition& d) { d.pickups = -1; }, "Pickups cannot be below 0"},
        {"most pickups", [](PackageDefinition& d) { d.pickups = kMaxPackageCount; }, none},
        {"too many pickups", [](PackageDefinition& d) { d.pickups = kMaxPackageCount + 1; },
         "Pickups can be at most 1,000,000"},
        {"negative deliveries", [](PackageDefinition& d) { d.deliveries = -2; }, "Deliveries cannot be below 0"},
        {"too many deliveries", [](PackageDefinition& d) { d.deliveries = INT64_MAX; },
         "Deliveries can be at most 1,000,000"},
        {"negative count", [](PackageDefinition& d) { d.contents.push_back(anyItem(-1)); },
         "A count of pieces cannot be below 0"},
        {"too large a count", [](PackageDefinition& d) { d.contents[0].count = kMaxPackageCount + 1; },
         "A count of pieces can be at most 1,000,000"},
        {"too many carried", [](PackageDefinition& d) { d.contents[0].carried = INT64_MAX; },
         "A count of pieces can be at most 1,000,000"},
        {"most pieces", [](PackageDefinition& d) { d.contents[0].count = kMaxPackageCount; }, none},
    };
    const auto id = saveNew(basic());
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto d = with(tc.change);
        EXPECT_EQ(packageDefinitionRefusal(d), tc.refusal);
        // Taken anew for each case, because the accepted cases before it have added and changed
        // rows.
        const auto before = snapshot();
        const auto added = save(none, d, manager);
        const auto changed = save(id, d, manager);
        EXPECT_EQ(added.refusal, tc.refusal);
        EXPECT_EQ(changed.refusal, tc.refusal);
        if (tc.refusal) {
            // One comparison covers both attempts: neither the insert nor the change may have left
            // a row or a log entry.
            EXPECT_EQ(snapshot(), before);
        } else {
            // Accepted limits must come back from the database exactly as given. Contents are
            // compared in encoded form because the column holds text.
            EXPECT_EQ(stored(id).price, d.price);
            EXPECT_EQ(stored(id).days, d.days);
            EXPECT_EQ(stored(id).pickups, d.pickups);
            EXPECT_EQ(stored(id).contents, encodePackageContents(d.contents));
        }
    }
}

// The row change and its activity entry must stand or fall together, so the log statement is made
// to fail for a new package, an edit and a removal in turn.
TEST_F(PackageDefinitions, AFailedLogEntryTakesTheRowChangeWithIt)
{
    const auto id = saveNew(basic());
    using Write = std::function<void(sql::Connection&)>;
    // The three can share one id because none of them takes effect: after the failed edit the row
    // is still there for the removal.
    const std::vector<std::pair<const char*, Write>> writes = {
        {"new", [this](sql::Connection& c) { savePackage(c, manager, none, basic()); }},
        {"edit", [this, id](sql::Connection& c) { savePackage(c, manager, id, with([](PackageDefinition& d) { d.price = 9; })); }},
        {"remove", [this, id](sql::Connection& c) { removePackage(c, manager, id); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        const auto before = snapshot();
        EXPECT_THROW(run([&](sql::Connection& c) {
                         // Throws on a statement whose text mentions activity_log and lets the
                         // others pass, so the package row's own statement can run and its change
                         // then has to be undone.
                         c.setStatementHook([](std::string_view sqlText) {
                             if (sqlText.find("activity_log") != std::string_view::npos)
                                 throw sql::SqlError(13, "database or disk is full");
                         });
                         try {
                             write(c);
                         } catch (...) {
                             // The hook has to come off on both paths, or it could throw again in
                             // the snapshot below or in the next case. Rethrowing lets run() see
                             // the failure, on which the undoing depends.
                             c.setStatementHook({});
                             throw;
                         }
                         c.setStatementHook({});
                     }),
                     sql::SqlError);
        EXPECT_EQ(snapshot(), before);
    }
}

// ---------------------------------------------------------------------------------------------
// The Packages tab's switches

TEST_F(PackageDefinitions, SwitchesWriteTheirSettingsAsTrueOrFalse)
{
    struct Case {
        const char* name;
        std::function<std::optional<std::string>(sql::Connection&, const Actor&, bool)> write;
        const char* key;
        bool on;
        const char* stored;
    };
    // Each setting is written twice with opposite values, so the second case of a pair also checks
    // that an existing value is replaced. The functions fit the write field directly because their
    // signatures match it.
    const std::vector<Case> cases = {
        {"selling on", setPackagesEnabled, "packages_enabled", true, "true"},
        {"selling off", setPackagesEnabled, "packages_enabled", false, "false"},
        {"carry-over off", setPackageCarryOver, "package_carry_over", false, "false"},
        {"carry-over on", setPackageCarryOver, "package_carry_over", true, "true"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(run([&](sql::Connection& c) { return tc.write(c, manager, tc.on); }), none);
        EXPECT_EQ(run([&](sql::Connection& c) { return db::readSetting(c, tc.key); }),
                  std::optional<std::string>(tc.stored));
    }
}

} // namespace
