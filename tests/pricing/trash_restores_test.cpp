/*
 * Restores items, services and packages from Trash in a fixture database and checks which rows are
 * live afterwards, what is logged and what is refused. The fixture leaves a price list of just
 * five services; each test adds rows with chosen removal times and then calls a restore as some
 * user. A restore returns none when it succeeds or has nothing to do, a message when it refuses,
 * and throws when the row does not exist. Where nothing may be written, snapshots of the database
 * from before and after the call are compared.
 */
#include "pricing/trash_restores.h"

#include "database/tables/packages.h"
#include "pricing/item_removal.h"
#include "pricing/pricing_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::pricing;
using test::kNowSeconds;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Stands for every absent value here: a row that is not deleted, a restore that was not refused, a
// case with nobody signed in.
constexpr std::nullopt_t none = std::nullopt;
// An hour before the fixture's starting time, so that a price removed up to 121 seconds after the
// item still has a removal time in the past.
constexpr std::int64_t kDeletedAt = kNowSeconds - 3'600;

// Inserts a package with an empty contents list. deletedAt has no default, so each call has to say
// whether the package is live (none) or in Trash.
std::string addPackage(sql::Connection& c, const std::string& id, const std::string& name,
                       std::optional<std::int64_t> deletedAt)
{
    db::PackagesCompanion p;
    p.id = id;
    p.name = name;
    p.price = 5000;
    p.contents = "[]";
    if (deletedAt)
        p.deletedAt = std::optional<sql::DateTime>(test::secondsAt(*deletedAt));
    c.insert(p);
    return id;
}

class TrashRestores : public ::testing::Test, public test::DatabaseFixture {
protected:
    db::User owner;
    void SetUp() override
    {
        owner = run([](sql::Connection& c) {
            test::clearPriceList(c);
            // Ids run from s1 to s5, so a test can price one item at several services without
            // repeating a pair.
            for (int i = 1; i <= 5; ++i)
                test::addService(c, "s" + std::to_string(i), "Service " + std::to_string(i), i);
            return test::addUser(c, "owner");
        });
    }
    // Take it after all set-up and again after the call under test: equal snapshots mean the call
    // left the database as it was.
    test::DatabaseSnapshot snapshot()
    {
        return run([](sql::Connection& c) { return test::snapshotDatabase(c); });
    }
};

// ---------------------------------------------------------------------------------------------
// Items and the prices removed with them

TEST_F(TrashRestores, AnItemBringsBackThePricesRemovedWithin120SecondsOfIt)
{
    struct Case {
        const char* name;
        std::vector<std::optional<std::int64_t>> priceOffsets; // removal time against the item's; none: live
        std::vector<bool> back;                                // each price live afterwards
        std::string details;
    };
    // The window includes both ends: 120 seconds either side of the item's removal comes back, 121
    // does not. The logged count covers only prices the restore revived, so {none, 0} ends with
    // two live prices but logs "1 price".
    const std::vector<Case> cases = {
        {"three removed with it", {0, 0, 0}, {true, true, true}, "Restored Shirt from Trash (3 prices)"},
        {"one removed with it", {0}, {true}, "Restored Shirt from Trash (1 price)"},
        {"none", {}, {}, "Restored Shirt from Trash (0 prices)"},
        {"120 seconds before and after come back",
         {-120, 120},
         {true, true},
         "Restored Shirt from Trash (2 prices)"},
        {"121 seconds before and after stay removed",
         {-121, 121, 0},
         {false, false, true},
         "Restored Shirt from Trash (1 price)"},
        {"a live price stays as it was", {none, 0}, {true, true}, "Restored Shirt from Trash (1 price)"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        run([&](sql::Connection& c) {
            // The cases share one database and reuse the ids g-shirt and p0 onwards, so the
            // previous case's rows must go first. Emptying the log lets the check below expect
            // exactly one entry.
            c.execute("DELETE FROM prices");
            c.execute("DELETE FROM garment_types");
            c.execute("DELETE FROM activity_log");
            test::addItem(c, "g-shirt", "Shirt", kDeletedAt);
            for (std::size_t i = 0; i < tc.priceOffsets.size(); ++i) {
                const auto& offset = tc.priceOffsets[i];
                // Price i goes to service i + 1, so p0 is for s1. An offset of -121 stores
                // kDeletedAt - 121 as the removal time, while none leaves the price live.
                test::addPrice(c, "p" + std::to_string(i), "g-shirt", "s" + std::to_string(i + 1), 700,
                               offset ? std::optional<std::int64_t>(kDeletedAt + *offset) : none);
            }
        });
        EXPECT_EQ(run([&](sql::Connection& c) { return restoreGarmentType(c, "g-shirt", owner); }), none);
        run([&](sql::Connection& c) {
            EXPECT_EQ(test::deletedSeconds(c, "garment_types", "g-shirt"), none);
            // A live price has no removal time, so having one must be the opposite of back[i].
            for (std::size_t i = 0; i < tc.back.size(); ++i)
                EXPECT_EQ(test::deletedSeconds(c, "prices", "p" + std::to_string(i)).has_value(), !tc.back[i])
                    << "price " << i;
            EXPECT_EQ(test::activityEntries(c), (Entries{{"price", tc.details}}));
            // The log holds a single entry by now, so this row is the one the restore wrote, and
            // it must name the user who restored.
            EXPECT_EQ(c.selectOne<db::Activity>()->userId, owner.id);
        });
    }
}

TEST_F(TrashRestores, DeleteThenRestoreGivesBackTheItemAsItWas)
{
    run([](sql::Connection& c) {
        test::addItem(c, "g-shirt", "Shirt");
        test::addPrice(c, "p1", "g-shirt", "s1", 700);
        // Removed a day before the item. If deleting the item stamped this price with the new
        // time, it would fall within the 120 seconds and wrongly return with the item.
        test::addPrice(c, "p2", "g-shirt", "s2", 900, kNowSeconds - 86'400);
    });
    ASSERT_EQ(run([&](sql::Connection& c) { return deleteGarmentType(c, "g-shirt", owner); }), none);
    // The clock advances in milliseconds, so this is one hour. p1 must still come back, because
    // the window compares the price's removal time with the item's, not with the time of the
    // restore.
    clock.advance(3'600'000);
    ASSERT_EQ(run([&](sql::Connection& c) { return restoreGarmentType(c, "g-shirt", owner); }), none);
    run([](sql::Connection& c) {
        EXPECT_EQ(test::deletedSeconds(c, "garment_types", "g-shirt"), none);
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p1"), none);
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p2"), kNowSeconds - 86'400);
        const auto item = c.selectOne<db::GarmentType>("WHERE id = 'g-shirt'");
        // The restore stamps the item with its own time, one hour after the start, not with the
        // time of the deletion.
        EXPECT_EQ(item->updatedAt.seconds(), kNowSeconds + 3'600);
        EXPECT_TRUE(item->active);
    });
}

TEST_F(TrashRestores, AnItemAlreadyLiveWritesNothing)
{
    run([](sql::Connection& c) {
        test::addItem(c, "g-shirt", "Shirt");
        // This price was removed at the current second, yet restoring an item that is already live
        // must not revive it.
        test::addPrice(c, "p1", "g-shirt", "s1", 700, kNowSeconds);
    });
    const auto before = snapshot();
    EXPECT_EQ(run([&](sql::Connection& c) { return restoreGarmentType(c, "g-shirt", owner); }), none);
    EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------------------------------------
// Names taken by live rows

TEST_F(TrashRestores, ALiveRowWithTheSameNameRefusesTheRestore)
{
    struct Case {
        const char* name;
        std::function<void(sql::Connection&)> setUp;
        std::function<std::optional<std::string>(sql::Connection&, const db::User&)> restore;
        std::optional<std::string> refusal;
    };
    // Names match regardless of case and outer spaces, but the message quotes the stored name
    // untouched, so " shirt " leaves two spaces on each side. In the "live already" cases the only
    // live row of that name is the one being restored, and services and packages refuse it,
    // whereas a live item returns none.
    const std::vector<Case> cases = {
        {"item against a live item in other case",
         [](sql::Connection& c) {
             test::addItem(c, "g-old", " shirt ", kDeletedAt);
             test::addItem(c, "g-live", "Shirt");
         },
         [](sql::Connection& c, const db::User& u) { return restoreGarmentType(c, "g-old", u); },
         "There is already an item called  shirt  on the price list."},
        {"item against a deleted item of the same name",
         [](sql::Connection& c) {
             test::addItem(c, "g-old", "Shirt", kDeletedAt);
             test::addItem(c, "g-older", "Shirt", kDeletedAt - 10);
         },
         [](sql::Connection& c, const db::User& u) { return restoreGarmentType(c, "g-old", u); },
         none},
        {"service live already",
         [](sql::Connection& c) { test::addService(c, "s-live", "Starch"); },
         [](sql::Connection& c, const db::User& u) { return restoreService(c, "s-live", u); },
         "There is already a service called Starch."},
        {"service against a live one",
         [](sql::Connection& c) {
             test::addService(c, "s-old", "STARCH", 9, kDeletedAt);
             test::addService(c, "s-live", "starch");
         },
         [](sql::Connection& c, const db::User& u) { return restoreService(c, "s-old", u); },
         "There is already a service called STARCH."},
        {"package live already",
         [](sql::Connection& c) { addPackage(c, "pk", "Monthly", none); },
         [](sql::Connection& c, const db::User& u) { return restorePackage(c, "pk", u); },
         "There is already a package called Monthly."},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        run([&](sql::Connection& c) {
            c.execute("DELETE FROM garment_types");
            c.execute("DELETE FROM packages");
            // In LIKE, _ matches exactly one character, so this keeps s1 to s5 from the fixture
            // and deletes s-old and s-live from earlier cases.
            c.execute("DELETE FROM services WHERE id NOT LIKE 's_'");
            tc.setUp(c);
        });
        const auto before = snapshot();
        EXPECT_EQ(run([&](sql::Connection& c) { return tc.restore(c, owner); }), tc.refusal);
        // A restore that goes through does write, so only refusals must leave the database
        // unchanged.
        if (tc.refusal) {
            EXPECT_EQ(snapshot(), before);
        }
    }
}

TEST_F(TrashRestores, ServicesAndPackagesComeBackWithTheirEntries)
{
    run([](sql::Connection& c) {
        test::addService(c, "s-old", "Starch", 9, kDeletedAt);
        test::addItem(c, "g-shirt", "Shirt");
        // Removed a day before its service. Bringing the service back must leave this price in
        // Trash with its removal time intact.
        test::addPrice(c, "p1", "g-shirt", "s-old", 700, kDeletedAt - 86'400);
        addPackage(c, "pk", "Monthly", kDeletedAt);
    });
    EXPECT_EQ(run([&](sql::Connection& c) { return restoreService(c, "s-old", owner); }), none);
    EXPECT_EQ(run([&](sql::Connection& c) { return restorePackage(c, "pk", owner); }), none);
    run([](sql::Connection& c) {
        EXPECT_EQ(test::deletedSeconds(c, "services", "s-old"), none);
        EXPECT_EQ(test::deletedSeconds(c, "packages", "pk"), none);
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p1"), kDeletedAt - 86'400);
        // Entries are read in the order they were written. A service is logged under the action
        // "price", as items are, while a package has its own action.
        EXPECT_EQ(test::activityEntries(c), (Entries{{"price", "Restored the service Starch from Trash"},
                                                     {"package", "Restored package Monthly from Trash"}}));
    });
    EXPECT_EQ(garmentTypeRestoredMessage("Shirt"),
              "Shirt is back on the price list with its prices. If it was in a package, add it again in Packages.");
    EXPECT_EQ(serviceRestoredMessage("Starch"), "Starch is back.");
    EXPECT_EQ(packageRestoredMessage("Monthly"), "Monthly can be sold again.");
}

TEST_F(TrashRestores, OnlyTheOwnerRestores)
{
    run([](sql::Connection& c) {
        test::addItem(c, "g-shirt", "Shirt", kDeletedAt);
        test::addService(c, "s-old", "Starch", 9, kDeletedAt);
        addPackage(c, "pk", "Monthly", kDeletedAt);
    });
    // The inactive owner shows that the role alone is not enough: the account must be active too.
    const std::vector<test::RoleCase> refused = {{"nobody signed in", none},
                                                 {"cashier", "cashier"},
                                                 {"manager", "manager"},
                                                 {"inactive owner", "owner", false}};
    for (const auto& rc : refused) {
        SCOPED_TRACE(rc.name);
        // The actor is added before the snapshot is taken, since that insert would itself make the
        // two snapshots differ.
        const auto actor = run([&](sql::Connection& c) { return test::addUserOf(c, rc); });
        const auto before = snapshot();
        EXPECT_EQ(run([&](sql::Connection& c) { return restoreGarmentType(c, "g-shirt", actor); }),
                  std::string(kOnlyOwnerRestores));
        EXPECT_EQ(run([&](sql::Connection& c) { return restoreService(c, "s-old", actor); }),
                  std::string(kOnlyOwnerRestores));
        EXPECT_EQ(run([&](sql::Connection& c) { return restorePackage(c, "pk", actor); }),
                  std::string(kOnlyOwnerRestores));
        EXPECT_EQ(snapshot(), before);
    }
    // An owner whose role was changed on another device since signing in.
    run([&](sql::Connection& c) {
        // Only the stored row changes; the owner object passed below still says "owner". The
        // refusal therefore shows that a restore checks the role in the database, not the one in
        // the object it is given.
        db::UsersCompanion set;
        set.role = std::string("manager");
        c.update(set, "id = ?", {owner.id});
    });
    EXPECT_EQ(run([&](sql::Connection& c) { return restoreGarmentType(c, "g-shirt", owner); }),
              std::string(kOnlyOwnerRestores));
}

TEST_F(TrashRestores, NameCheckReadsOnlyLiveRowsOfTheGivenTable)
{
    run([](sql::Connection& c) {
        test::addItem(c, "g1", "Shirt");
        test::addItem(c, "g2", "Gown", kDeletedAt);
        addPackage(c, "pk", "Shirt", kDeletedAt);
    });
    struct Case {
        NamedTable table;
        std::string name;
        bool taken;
    };
    // "Shirts" and "Service" show that whole names are compared, not beginnings. "Shirt" is free
    // among packages although an item of that name is live, because the package that bears it is
    // deleted.
    const std::vector<Case> cases = {
        {NamedTable::garmentTypes, "  SHIRT ", true}, {NamedTable::garmentTypes, "Gown", false},
        {NamedTable::garmentTypes, "Shirts", false},  {NamedTable::packages, "Shirt", false},
        {NamedTable::services, "service 1", true},    {NamedTable::services, "Service", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(run([&](sql::Connection& c) { return nameTakenByLiveRow(c, tc.table, tc.name); }), tc.taken);
    }
}

// An unknown id is an error, not a refusal, so it throws instead of returning a message. The
// active owner is used so that the role check cannot answer first.
TEST_F(TrashRestores, AMissingRowFailsTheRestore)
{
    EXPECT_THROW(run([&](sql::Connection& c) { return restoreGarmentType(c, "nope", owner); }), std::runtime_error);
    EXPECT_THROW(run([&](sql::Connection& c) { return restoreService(c, "nope", owner); }), std::runtime_error);
    EXPECT_THROW(run([&](sql::Connection& c) { return restorePackage(c, "nope", owner); }), std::runtime_error);
}

} // namespace
