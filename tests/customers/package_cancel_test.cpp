/*
 * Runs cancelCustomerPackage against the fixture's database and checks the package row, the
 * activity log and the refusals. Each test seeds its rows in one run() call, cancels in a later
 * one, and carries ids and user rows between them as plain values. A successful cancel is judged
 * by the row's times and its log entry. A refusal is judged by the exception text and by two equal
 * snapshots, so the first snapshot has to come after the seeding and before the cancel. Seeded
 * dates count from kNow, while expected cancel times are read from the fixture's clock.
 */
#include "customers/package_cancel.h"

#include "customers/package_contents.h"
#include "database/tables/all_tables.h"
#include "shell/activity_log.h"
#include "shell/permissions.h"
#include "support/database_fixture.h"
#include "support/database_snapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::customers;

constexpr std::nullopt_t none = std::nullopt;
// In seconds, to match kNow and at(). The fixture clock is read in milliseconds through nowMs(),
// so the two must not be mixed without converting.
constexpr std::int64_t kDay = 86'400;
// The fixtures' clock: 6 Dec 2025 in the tests' time zone.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;

sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

// A removed customer keeps its row and only gets a deletedAt one day before kNow, which is what
// lets the log still find the name. The default name is the one the expected log texts spell out.
std::string addCustomer(sql::Connection& c, const std::string& name = "Ada Obi", bool removed = false)
{
    db::CustomersCompanion cu;
    cu.name = name;
    cu.phone = std::string("2348000000000");
    if (removed)
        cu.deletedAt = std::optional<sql::DateTime>(at(kNow - kDay));
    return c.insertReturning(cu).id;
}

// The number is stored as text, so "0012" keeps its leading zeros and comes out as #0012 in the
// log.
std::string addSaleOrder(sql::Connection& c, const std::string& customerId, const std::string& number)
{
    return c.insertReturning(db::OrdersCompanion::insert(number, customerId, at(kNow + kDay), 5000, 5000)).id;
}

// The defaults describe an open package sold without an order. Tests set only the fields they care
// about, by position or by name.
struct NewPackage {
    std::optional<std::string> orderId = none;
    bool closed = false;
    bool deleted = false;
};

// The expected log texts depend on two values here: the name "Family" and the start date. With
// kNow on 6 Dec, ten days earlier is 26 Nov, so changing the offset changes the "(26 Nov)" in
// those texts.
std::string addPackage(sql::Connection& c, const std::string& customerId, const NewPackage& p = {})
{
    PackageAllowance shirts;
    shirts.items = {"shirt"};
    shirts.count = 10;
    auto set = db::CustomerPackagesCompanion::insert(customerId, "Family", 5000, at(kNow - 10 * kDay),
                                                     at(kNow + 20 * kDay), encodePackageContents({shirts}));
    set.orderId = p.orderId;
    if (p.closed)
        set.closedAt = std::optional<sql::DateTime>(at(kNow - kDay));
    if (p.deleted)
        set.deletedAt = std::optional<sql::DateTime>(at(kNow - kDay));
    return c.insertReturning(set).id;
}

// Returns the whole row because the cancel call takes a user, not an id. The returned value is a
// copy taken at insert time, so later UPDATEs of the table don't reach it.
db::User addUser(sql::Connection& c, const std::string& role, bool active = true)
{
    auto u = db::UsersCompanion::insert("Bisi", role, "h", "s");
    u.active = active;
    return c.insertReturning(u);
}

// Filters by action alone, so it returns the cancel entries of earlier cases in the same test too.
// Callers must allow for those.
std::vector<db::Activity> cancelEntries(sql::Connection& c)
{
    return c.select<db::Activity>("WHERE action = ?", {std::string(shell::action::kPackageCancelled)});
}

class PackageCancelDb : public ::testing::Test, public test::DatabaseFixture {
protected:
    // Opens its own run() call, so tests use it between their steps and not inside another
    // callback.
    test::DatabaseSnapshot snapshot()
    {
        return run([](sql::Connection& c) { return test::snapshotDatabase(c); });
    }
};

// ---------------------------------------------------------------------------------------------
// What a cancellation writes

TEST_F(PackageCancelDb, ClosesThePackageAndLogsWhoseItWasAndWhy)
{
    // Removed means a row marked as deleted, Missing means an id that no customer row has. The
    // first must still give the name, the second falls back to the word "Customer".
    enum class Customer { Present, Removed, Missing };
    struct Case {
        const char* name;
        Customer customer;
        bool soldOnOrder;
        std::string reason;
        std::string details;
    };
    // The details are built from the package name, the order number if there is one, the start
    // date, the customer name and the reason. In the second case the two leading spaces and the
    // trailing space and tab are gone from the logged reason, while the space between its words
    // stays.
    const std::vector<Case> cases = {
        {"sold on an order", Customer::Present, true, "sold by mistake",
         "Cancelled Family #0012 (26 Nov) package for Ada Obi: sold by mistake"},
        {"the reason is stored trimmed", Customer::Present, true, "  customer refunded \t",
         "Cancelled Family #0012 (26 Nov) package for Ada Obi: customer refunded"},
        {"sold without an order", Customer::Present, false, "moved away",
         "Cancelled Family (26 Nov) package for Ada Obi: moved away"},
        {"a removed customer keeps their name", Customer::Removed, true, "moved away",
         "Cancelled Family #0012 (26 Nov) package for Ada Obi: moved away"},
        {"no customer row reads as Customer", Customer::Missing, false, "moved away",
         "Cancelled Family (26 Nov) package for Customer: moved away"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        struct Setup {
            db::User user;
            std::string packageId;
            std::optional<std::string> orderId;
        };
        const auto setup = run([&](sql::Connection& c) {
            const auto user = addUser(c, "manager");
            const std::string customer =
                tc.customer == Customer::Missing ? std::string("no-such-customer")
                                                 : addCustomer(c, "Ada Obi", tc.customer == Customer::Removed);
            std::optional<std::string> orderId;
            // Three of the cases store an order with the number 0012, so the number can't tell
            // their orders apart. The check on the entry's orderId does.
            if (tc.soldOnOrder)
                orderId = addSaleOrder(c, customer, "0012");
            return Setup{user, addPackage(c, customer, {orderId}), orderId};
        });
        // Moves time on between the sale and the cancel, so that a closedAt or updatedAt equal to
        // the clock can only come from the cancel.
        clock.advance(5000);
        const auto [row, entries] = run([&](sql::Connection& c) {
            const auto before = cancelEntries(c).size();
            cancelCustomerPackage(c, setup.packageId, setup.user, tc.reason);
            // The call must end its own transaction before it returns, or the next statements on
            // this connection would run inside it.
            EXPECT_FALSE(c.inTransaction());
            auto all = cancelEntries(c);
            // The cases share one database, so entries from earlier cases are dropped from the
            // front. In the third case `before` is 2 and a single new entry should remain.
            all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(before));
            return std::pair{*c.selectOne<db::CustomerPackage>("WHERE id = ?", {setup.packageId}), all};
        });
        EXPECT_EQ(row.closedAt, std::optional(sql::DateTime::fromMs(clock.nowMs())));
        EXPECT_EQ(row.updatedAt, sql::DateTime::fromMs(clock.nowMs()));
        // Must be an ASSERT: with no entry, the reads of entries[0] below would go past the end of
        // the vector.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].details, tc.details);
        // For a package sold without an order both sides are empty, so this also checks that no
        // order is made up for the entry.
        EXPECT_EQ(entries[0].orderId, setup.orderId);
        EXPECT_EQ(entries[0].userId, std::optional(setup.user.id));
    }
}

// ---------------------------------------------------------------------------------------------
// Refusals: nothing written

TEST_F(PackageCancelDb, OnlyAnActiveManagerOrOwnerAsStoredNowMayCancel)
{
    // In the last two kinds the caller holds a user value that still looks like an active manager,
    // while the stored row has changed.
    enum class Actor { Owner, Manager, Cashier, InactiveManager, Nobody, ManagerNowCashier, RemovedManager };
    struct Case {
        const char* name;
        Actor actor;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"an owner", Actor::Owner, true},
        {"a manager", Actor::Manager, true},
        {"a cashier", Actor::Cashier, false},
        {"an inactive manager", Actor::InactiveManager, false},
        {"nobody signed in", Actor::Nobody, false},
        {"a manager made a cashier since sign-in", Actor::ManagerNowCashier, false},
        {"a manager removed since sign-in", Actor::RemovedManager, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto setup = run([&](sql::Connection& c) {
            std::optional<db::User> actor;
            switch (tc.actor) {
            case Actor::Owner: actor = addUser(c, "owner"); break;
            case Actor::Manager: actor = addUser(c, "manager"); break;
            case Actor::Cashier: actor = addUser(c, "cashier"); break;
            case Actor::InactiveManager: actor = addUser(c, "manager", false); break;
            // Leaves the optional empty, which is how the cancel call is told that nobody is
            // signed in.
            case Actor::Nobody: break;
            case Actor::ManagerNowCashier:
                actor = addUser(c, "manager");
                // Changes only the stored row. `actor` still says manager, so the cancel is
                // refused only if it reads the role from the database again.
                c.execute("UPDATE users SET role = 'cashier' WHERE id = ?", {actor->id});
                break;
            case Actor::RemovedManager:
                actor = addUser(c, "manager");
                // As above, the copy in `actor` shows no removal. Only the stored row does.
                c.execute("UPDATE users SET deleted_at = ? WHERE id = ?", {kNow, actor->id});
                break;
            }
            return std::pair{actor, addPackage(c, addCustomer(c))};
        });
        const auto before = snapshot();
        const auto refusal = run([&](sql::Connection& c) -> std::optional<std::string> {
            // Catches PermissionError and nothing else, so a failure of another kind escapes and
            // fails the test instead of passing as a refusal.
            try {
                cancelCustomerPackage(c, setup.second, setup.first, "sold by mistake");
            } catch (const shell::PermissionError& e) {
                // By the time the exception reaches the caller the connection must be out of any
                // transaction, so that it can be used again.
                EXPECT_FALSE(c.inTransaction());
                return std::string(e.what());
            }
            return none;
        });
        if (tc.allowed) {
            EXPECT_EQ(refusal, none);
            // Shows only that something was written. What is written is checked in the test above.
            EXPECT_NE(snapshot(), before);
        } else {
            EXPECT_EQ(refusal, std::optional<std::string>("Only the owner or a manager can cancel a package."));
            EXPECT_EQ(snapshot(), before) << "nothing written";
        }
    }
}

TEST_F(PackageCancelDb, RefusalsOfTheReasonOrTheRowWriteNothing)
{
    enum class Package { Open, ClosedElsewhere, Removed, Unknown };
    // Refused stands for PackageCancelRefused, Failed for another std::runtime_error. Callers can
    // tell a request that was turned down from a package that could not be found.
    enum class Error { Refused, Failed };
    struct Case {
        const char* name;
        Package package;
        std::string reason;
        Error error;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"an empty reason", Package::Open, "", Error::Refused, std::string(kPackageCancelNeedsReason)},
        {"a reason of spaces", Package::Open, "   ", Error::Refused, std::string(kPackageCancelNeedsReason)},
        {"a reason of tabs and line breaks", Package::Open, "\t\n ", Error::Refused,
         std::string(kPackageCancelNeedsReason)},
        {"closed by another device", Package::ClosedElsewhere, "sold by mistake", Error::Refused,
         "That package was already cancelled."},
        {"a removed package", Package::Removed, "sold by mistake", Error::Failed, std::string(kPackageNotOnDevice)},
        {"no row has the id", Package::Unknown, "sold by mistake", Error::Failed, std::string(kPackageNotOnDevice)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto setup = run([&](sql::Connection& c) {
            const auto customer = addCustomer(c);
            std::string id = "no-such-package";
            // For Unknown no package is inserted and the made-up id goes to the cancel call. The
            // other kinds differ only in the closed and deleted flags, and Open sets neither.
            if (tc.package != Package::Unknown)
                id = addPackage(c, customer,
                                {.closed = tc.package == Package::ClosedElsewhere, .deleted = tc.package == Package::Removed});
            // An owner acts in each case, so the permission check can't be the reason for a
            // refusal here.
            return std::pair{addUser(c, "owner"), id};
        });
        const auto before = snapshot();
        const auto outcome = run([&](sql::Connection& c) -> std::pair<std::optional<Error>, std::string> {
            // Handlers are tried from top to bottom, so the specific one stands first. Behind the
            // std::runtime_error handler, a refusal derived from that type would be reported as
            // Failed.
            try {
                cancelCustomerPackage(c, setup.second, setup.first, tc.reason);
            } catch (const PackageCancelRefused& e) {
                return {Error::Refused, e.what()};
            } catch (const std::runtime_error& e) {
                return {Error::Failed, e.what()};
            }
            // A cancel that goes through returns no error, which never equals the expected one, so
            // the comparison below fails.
            return {none, ""};
        });
        EXPECT_EQ(outcome.first, std::optional(tc.error));
        EXPECT_EQ(outcome.second, tc.message);
        EXPECT_EQ(snapshot(), before) << "nothing written";
    }
}

TEST_F(PackageCancelDb, ASecondCancelWritesNothingAndSaysItWasAlreadyCancelled)
{
    const auto setup = run([](sql::Connection& c) { return std::pair{addUser(c, "owner"), addPackage(c, addCustomer(c))}; });
    run([&](sql::Connection& c) { cancelCustomerPackage(c, setup.second, setup.first, "sold by mistake"); });
    const auto afterFirst = snapshot();
    // Without this step a second cancel could write the same closed_at again and the snapshots
    // would still match. With a later clock, a rewritten time shows up as a difference.
    clock.advance(60'000);
    const auto second = run([&](sql::Connection& c) -> std::string {
        try {
            cancelCustomerPackage(c, setup.second, setup.first, "pressed twice");
        } catch (const PackageCancelRefused& e) {
            return e.what();
        }
        // Reached only if the second call doesn't throw. The text differs from the expected
        // message on purpose, so the comparison fails with a readable result.
        return "cancelled again";
    });
    EXPECT_EQ(second, "That package was already cancelled.");
    EXPECT_EQ(snapshot(), afterFirst) << "closed_at keeps the first time and one entry is logged";
    EXPECT_EQ(run([](sql::Connection& c) { return cancelEntries(c).size(); }), 1u);
}

} // namespace
