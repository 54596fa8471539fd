/*
 * Covers taking an item off the price list: the reads that find the packages listing it and the
 * customers still holding some of it, the dialog text built from such results, and
 * deleteGarmentType, which does the work. The fixture gives each database test two services, two
 * items and a manager. Deletion is soft: the item and its live prices get a deleted time, package
 * contents are rewritten and activity entries are added. A refusal comes back as text and success
 * as nullopt, while a database error is thrown and must leave no change behind.
 */
#include "pricing/item_removal.h"

#include "customers/package_contents.h"
#include "database/tables/customer_packages.h"
#include "database/tables/customers.h"
#include "database/tables/packages.h"
#include "pricing/pricing_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::pricing;
using test::kNowSeconds;
using test::secondsAt;
using Entries = std::vector<std::pair<std::string, std::string>>;

std::string addPackage(sql::Connection& c, const std::string& id, const std::string& name, const std::string& contents,
                       std::int64_t sort = 0)
{
    // The contents are stored as given, valid JSON or not, so a test can plant a broken package.
    db::PackagesCompanion p;
    p.id = id;
    p.name = name;
    p.price = 5000;
    p.contents = contents;
    p.sort = sort;
    c.insert(p);
    return id;
}

std::string addCustomer(sql::Connection& c, const std::string& id, const std::string& name)
{
    db::CustomersCompanion cu;
    cu.id = id;
    cu.name = name;
    // Built from the id, so customers with different ids also get different phone numbers.
    cu.phone = "23480" + id;
    c.insert(cu);
    return id;
}

void sellPackage(sql::Connection& c, const std::string& customer, const std::string& contents,
                 std::int64_t endsIn = 86'400, std::optional<std::int64_t> closedAt = std::nullopt)
{
    // The end lies endsIn seconds after kNowSeconds: the default of 86,400 gives a package with a
    // day left, and 0 gives one that ends exactly now.
    auto p = db::CustomerPackagesCompanion::insert(customer, "Monthly", 5000, secondsAt(kNowSeconds - 86'400),
                                                   secondsAt(kNowSeconds + endsIn), contents);
    // Set only when given, so an ordinary sale leaves the column out of the insert.
    if (closedAt)
        p.closedAt = std::optional<sql::DateTime>(secondsAt(*closedAt));
    c.insert(p);
}

std::string packageContents(sql::Connection& c, const std::string& id)
{
    // Returns the text as stored, so comparisons also cover key order and spacing. The row must
    // exist, because the result is dereferenced at once.
    return c.selectOne<db::Package>("WHERE id = ?", {id})->contents;
}

class ItemRemoval : public ::testing::Test, public test::DatabaseFixture {
protected:
    // Holds the user as it was at set-up. Later changes to the stored row do not reach this copy,
    // which the demotion case below depends on.
    db::User manager;
    void SetUp() override
    {
        // The price list is cleared first, so the tests work with just the services and items
        // added here.
        manager = run([](sql::Connection& c) {
            test::clearPriceList(c);
            test::addService(c, "s-wash", "Wash & Iron", 1);
            test::addService(c, "s-dry", "Dry Clean", 2);
            test::addItem(c, "g-shirt", "Shirt");
            test::addItem(c, "g-suit", "Suit");
            return test::addUser(c, "manager");
        });
    }
};

// ---------------------------------------------------------------------------------------------
// The two reads

TEST_F(ItemRemoval, PackagesListingTheItemAreThoseWithAListedEntryNamingIt)
{
    // An entry counts only if its items name the id. An any-item entry covers shirts without
    // listing them, and an except names the id only to leave it out. The broken text contains the
    // id too, yet it has to be passed over without failing the read for the other packages.
    const auto names = run([](sql::Connection& c) {
        addPackage(c, "p-b", "Shirts ten", R"([{"items":["g-shirt"],"count":10}])", 2);
        addPackage(c, "p-a", "Mixed", R"([{"items":["g-suit","g-shirt"],"count":4}])", 1);
        addPackage(c, "p-any", "Anything", R"([{"items":[],"count":20,"any":true}])", 0);
        addPackage(c, "p-except", "Anything but shirts", R"([{"items":[],"count":20,"any":true,"except":["g-shirt"]}])");
        addPackage(c, "p-broken", "Broken", "g-shirt is not JSON");
        addPackage(c, "p-suits", "Suits", R"([{"items":["g-suit"],"count":3}])");
        std::vector<std::string> out;
        for (const auto& p : packagesContainingGarmentType(c, "g-shirt"))
            out.push_back(p.name);
        return out;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Mixed", "Shirts ten"}));
}

TEST_F(ItemRemoval, HoldingsCountTheFirstListingEntryOfRunningPackagesPerCustomer)
{
    // The defaults repeat those of sellPackage, so a case spells out the end and closing times
    // only when they matter.
    struct Sale {
        std::string customer;
        std::string contents;
        std::int64_t endsIn = 86'400;
        std::optional<std::int64_t> closedAt = std::nullopt;
    };
    struct Case {
        const char* name;
        std::vector<Sale> sales;
        std::vector<GarmentTypeHolding> holdings;
    };
    const std::string shirts3 = R"([{"items":["g-shirt"],"count":3}])";
    // In each package the first entry listing the item gives the count, and the counts are added
    // up per customer: Ada's two packages of 3 make 6. If that first entry is at 0, a later one
    // with 9 adds nothing. An endsIn of 0 shows that a package ending exactly now has already
    // ended. When the customer row is missing, the holding is kept under the name Customer, so the
    // 3 items do not vanish from the warning.
    const std::vector<Case> cases = {
        {"one package", {{"c-ada", shirts3}}, {{"Ada", 3}}},
        {"two packages of one customer are one holding",
         {{"c-ada", shirts3}, {"c-ben", R"([{"items":["g-suit","g-shirt"],"count":2}])"}, {"c-ada", shirts3}},
         {{"Ada", 6}, {"Ben", 2}}},
        {"first listing entry empty, a later one full: not counted",
         {{"c-ada", R"([{"items":["g-shirt"],"count":0},{"items":["g-shirt"],"count":9}])"}},
         {}},
        {"only an any-item entry: not counted", {{"c-ada", R"([{"items":[],"count":9,"any":true}])"}}, {}},
        {"ended, closed and used-up packages: not counted",
         {{"c-ada", shirts3, 0}, {"c-ben", shirts3, 86'400, kNowSeconds - 10}, {"c-ben", R"([{"items":["g-shirt"],"count":0}])"}},
         {}},
        {"the id only as part of another id: not counted", {{"c-ada", R"([{"items":["g-shirt-xl"],"count":3}])"}}, {}},
        {"a customer row that is gone", {{"c-gone", shirts3}}, {{"Customer", 3}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto holdings = run([&](sql::Connection& c) {
            // The cases share one database, so the rows of the previous one are removed first. Ada
            // and Ben are added again each time; c-gone is not, which leaves its package without a
            // customer.
            c.execute("DELETE FROM customer_packages");
            c.execute("DELETE FROM customers");
            addCustomer(c, "c-ada", "Ada");
            addCustomer(c, "c-ben", "Ben");
            for (const auto& s : tc.sales)
                sellPackage(c, s.customer, s.contents, s.endsIn, s.closedAt);
            return customersHoldingGarmentType(c, "g-shirt");
        });
        EXPECT_EQ(holdings, tc.holdings);
    }
}

// The quick filter takes the id as a value: quotes and LIKE's wildcards in an id (ids arrive by
// sync) neither break the query nor widen it.
TEST_F(ItemRemoval, AnIdWithQuotesAndWildcardsIsReadAsAValue)
{
    const auto holdings = run([](sql::Connection& c) {
        addCustomer(c, "c-ada", "Ada");
        addCustomer(c, "c-ben", "Ben");
        // Only Ben's package holds this id. Ada's gx1 starts with the same letter and must stay
        // out of the result.
        test::addItem(c, "g'_%", "Odd");
        sellPackage(c, "c-ada", R"([{"items":["gx1"],"count":3}])");
        sellPackage(c, "c-ben", R"([{"items":["g'_%"],"count":2}])");
        return customersHoldingGarmentType(c, "g'_%");
    });
    EXPECT_EQ(holdings, (std::vector<GarmentTypeHolding>{{"Ben", 2}}));
}

// ---------------------------------------------------------------------------------------------
// The dialog's paragraphs

TEST(ItemRemovalText, ParagraphsFollowWhatWasFound)
{
    // Only the names are filled in, because the text is built from names and counts alone and
    // needs no database.
    db::Package a;
    a.name = "Monthly";
    db::Package b;
    b.name = "Family";
    const std::string first = "It leaves the price list and New order. Old orders and invoices keep it as they were.";
    const std::string last =
        "To bring it back later, add it again. To put it away for a while instead, use \"Hide from new orders\".";
    struct Case {
        const char* name;
        std::vector<db::Package> packages;
        std::vector<GarmentTypeHolding> holdings;
        std::vector<std::string> paragraphs;
    };
    // The first and last paragraphs appear in each case; the ones between are added only for a
    // list that is not empty. The total sums all holdings, named or not: 1 + 2 + 3 + 4 + 5 gives
    // 15, although just Ada, Ben and Chi are named before the ellipsis. Exactly three customers
    // get no ellipsis, and a single one changes the verb to "has".
    const std::vector<Case> cases = {
        {"nothing found", {}, {}, {first, last}},
        {"two packages",
         {a, b},
         {},
         {first, "It is in Monthly, Family: packages sold from now on will not include it.", last}},
        {"one customer",
         {},
         {{"Ada", 2}},
         {first,
          "1 customer still has 2 Shirt left in their packages (Ada: 2). They can still use them: it stays on New "
          "order for them only, until their packages end.",
          last}},
        {"five customers",
         {a},
         {{"Ada", 1}, {"Ben", 2}, {"Chi", 3}, {"Dayo", 4}, {"Efe", 5}},
         {first, "It is in Monthly: packages sold from now on will not include it.",
          "5 customers still have 15 Shirt left in their packages (Ada: 1, Ben: 2, Chi: 3, …). They can still use "
          "them: it stays on New order for them only, until their packages end.",
          last}},
        {"three customers, no ellipsis",
         {},
         {{"Ada", 1}, {"Ben", 2}, {"Chi", 3}},
         {first,
          "3 customers still have 6 Shirt left in their packages (Ada: 1, Ben: 2, Chi: 3). They can still use "
          "them: it stays on New order for them only, until their packages end.",
          last}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(deleteGarmentTypeParagraphs("Shirt", tc.packages, tc.holdings), tc.paragraphs);
    }
    // The body joins the same paragraphs with a blank line between them and nothing after the
    // last.
    EXPECT_EQ(deleteGarmentTypeBody("Shirt", {}, {}), first + "\n\n" + last);
    EXPECT_EQ(deleteGarmentTypeTitle("Shirt"), "Delete Shirt?");
    EXPECT_EQ(garmentTypeDeletedMessage("Shirt"), "Shirt deleted");
}

// ---------------------------------------------------------------------------------------------
// The deletion

TEST_F(ItemRemoval, DeletesItemAndLivePricesAtOneTimeAndTakesItOutOfPackages)
{
    // Each row tests one limit. p1 and p2 are live and must go, p-old was deleted a day earlier
    // and must keep that time, and p-suit belongs to another item. The shirt stands alone in an
    // entry of pk-alone, shares one with the suit in pk-mixed and is absent from pk-suits.
    run([](sql::Connection& c) {
        test::addPrice(c, "p1", "g-shirt", "s-wash", 700);
        test::addPrice(c, "p2", "g-shirt", "s-dry", 1200);
        test::addService(c, "s-iron", "Iron Only", 3);
        test::addPrice(c, "p-old", "g-shirt", "s-iron", 900, kNowSeconds - 86'400);
        test::addPrice(c, "p-suit", "g-suit", "s-wash", 1500);
        addPackage(c, "pk-alone", "Shirts ten", R"([{"items":["g-shirt"],"count":10},{"items":[],"count":5,"any":true,"except":["g-shirt"]}])");
        addPackage(c, "pk-mixed", "Mixed", R"([{"items":["g-suit","g-shirt"],"count":4,"carried":2}])");
        addPackage(c, "pk-suits", "Suits", R"([{"items":["g-suit"],"count":3}])");
    });
    // The clock advances in milliseconds while the stored times are in seconds, so 5,000 becomes
    // kNowSeconds + 5. The step sets the deletion time apart from the time of the set-up.
    clock.advance(5'000);
    const std::int64_t t = kNowSeconds + 5;
    EXPECT_EQ(run([&](sql::Connection& c) { return deleteGarmentType(c, "g-shirt", manager); }), std::nullopt);

    run([&](sql::Connection& c) {
        EXPECT_EQ(test::deletedSeconds(c, "garment_types", "g-shirt"), t);
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p1"), t);
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p2"), t);
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p-old"), kNowSeconds - 86'400);
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p-suit"), std::nullopt);
        // An entry that loses its only item is removed, since it would otherwise list nothing. The
        // any-item entry stays, and its except still names the deleted id. In pk-mixed the entry
        // keeps the suit and its count of 4, but the carried key is not written back.
        EXPECT_EQ(packageContents(c, "pk-alone"), R"([{"items":[],"count":5,"any":true,"except":["g-shirt"]}])");
        EXPECT_EQ(packageContents(c, "pk-mixed"), R"([{"items":["g-suit"],"count":4}])");
        EXPECT_EQ(packageContents(c, "pk-suits"), R"([{"items":["g-suit"],"count":3}])");
        // One entry for the item comes first, then one for each package that was changed. Suits is
        // untouched and gets none, and the two deleted prices are covered by the item's entry.
        EXPECT_EQ(test::activityEntries(c),
                  (Entries{{"price", "Deleted Shirt from the price list"},
                           {"package", "Took Shirt out of package Shirts ten (deleted from the price list)"},
                           {"package", "Took Shirt out of package Mixed (deleted from the price list)"}}));
        for (const auto& a : c.select<db::Activity>())
            EXPECT_EQ(a.userId, manager.id);
    });
}

TEST_F(ItemRemoval, AnAlreadyDeletedItemWritesNothing)
{
    run([](sql::Connection& c) {
        test::addPrice(c, "p1", "g-shirt", "s-wash", 700);
        addPackage(c, "pk", "Shirts", R"([{"items":["g-shirt"],"count":10}])");
    });
    // Must succeed before the test goes on, or the snapshots below would say nothing about a
    // repeated deletion.
    ASSERT_EQ(run([&](sql::Connection& c) { return deleteGarmentType(c, "g-shirt", manager); }), std::nullopt);
    // A second click ten minutes later, or the same deletion arriving by sync.
    clock.advance(600'000);
    // The clock has moved, so stamping the rows again would change their deleted times and show in
    // the comparison. The repeat still returns nullopt, the same as a first success.
    const auto before = run([](sql::Connection& c) { return test::snapshotDatabase(c); });
    EXPECT_EQ(run([&](sql::Connection& c) { return deleteGarmentType(c, "g-shirt", manager); }), std::nullopt);
    EXPECT_EQ(run([](sql::Connection& c) { return test::snapshotDatabase(c); }), before);
}

TEST_F(ItemRemoval, OnlyManagersAndOwnersDelete)
{
    // The inactive manager shows that the role alone is not enough. A case without a role adds no
    // user and passes an empty actor.
    const std::vector<test::RoleCase> refused = {
        {"nobody signed in", std::nullopt}, {"cashier", "cashier"}, {"inactive manager", "manager", false}};
    run([](sql::Connection& c) { test::addPrice(c, "p1", "g-shirt", "s-wash", 700); });
    for (const auto& rc : refused) {
        SCOPED_TRACE(rc.name);
        const auto result = run([&](sql::Connection& c) {
            std::optional<db::User> actor;
            if (rc.role)
                actor = test::addUser(c, *rc.role, rc.active);
            // Taken after the user is added, because that insert is a change of its own. From here
            // on a refusal must write nothing, not even an activity entry.
            const auto after = test::snapshotDatabase(c);
            auto refusal = deleteGarmentType(c, "g-shirt", actor);
            EXPECT_EQ(test::snapshotDatabase(c), after);
            return refusal;
        });
        EXPECT_EQ(result, std::string(kOnlyManagerChangesPrices));
    }
    // A manager demoted on another device since signing in is refused by the stored row.
    const auto demoted = run([&](sql::Connection& c) {
        // Only the role is set, so the other columns keep their values. The manager passed in
        // below still says manager, so a refusal is possible only if deleteGarmentType looks up
        // the stored row and does not go by the caller's copy.
        db::UsersCompanion set;
        set.role = std::string("cashier");
        c.update(set, "id = ?", {manager.id});
        return deleteGarmentType(c, "g-shirt", manager);
    });
    EXPECT_EQ(demoted, std::string(kOnlyManagerChangesPrices));
    // Comes last because it succeeds: afterwards the item is gone, and the refusals above would no
    // longer be tried on a live one.
    const auto owner = run([](sql::Connection& c) {
        return deleteGarmentType(c, "g-shirt", test::addUser(c, "owner"));
    });
    EXPECT_EQ(owner, std::nullopt);
}

TEST_F(ItemRemoval, AFailureLeavesNothingOfTheDeletion)
{
    run([](sql::Connection& c) {
        test::addPrice(c, "p1", "g-shirt", "s-wash", 700);
        addPackage(c, "pk", "Shirts", R"([{"items":["g-shirt"],"count":10}])");
    });
    const auto before = run([](sql::Connection& c) { return test::snapshotDatabase(c); });
    EXPECT_THROW(run([&](sql::Connection& c) {
                     // Makes the deletion fail at its package update. Anything it wrote before
                     // that point has to be undone. The table name is matched with and without
                     // quotes, so the failure does not depend on how the statement spells it.
                     c.setStatementHook([](std::string_view sqlText) {
                         if (sqlText.find("UPDATE \"packages\"") != std::string_view::npos ||
                             sqlText.find("UPDATE packages") != std::string_view::npos)
                             throw sql::SqlError(1, "disk full");
                     });
                     // The hook is cleared on both ways out, or it would stay on the connection
                     // and could break later statements. The error is thrown again so that it
                     // leaves run, where EXPECT_THROW waits for it.
                     try {
                         deleteGarmentType(c, "g-shirt", manager);
                     } catch (...) {
                         c.setStatementHook({});
                         throw;
                     }
                     c.setStatementHook({});
                 }),
                 sql::SqlError);
    EXPECT_EQ(run([](sql::Connection& c) { return test::snapshotDatabase(c); }), before);
}

} // namespace
