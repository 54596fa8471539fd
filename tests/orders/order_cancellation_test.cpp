/*
 * Checks that cancelling an order refunds what is still held, closes the packages sold on it,
 * marks the order and writes one activity entry, or else changes nothing. The helpers insert rows
 * directly, so a test can set up states such as a payment that is already refunded. Most tests
 * then advance the clock and call cancelOrder, which returns no value on success, a text when it
 * refuses, and throws when the order is missing or a statement fails. Refusals and failures are
 * checked by comparing database snapshots taken before and after the call.
 */
#include "orders/order_cancellation.h"

#include "database/tables/all_tables.h"
#include "orders/orders_db_fixture.h"
#include "orders/payments.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;

constexpr std::nullopt_t none = std::nullopt;
// The fixture's starting time in seconds. Expected times are written as offsets from it, so they
// hold only as long as a test counts its own clock advances.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;

sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

std::string addCustomer(sql::Connection& c)
{
    db::CustomersCompanion cu;
    cu.name = std::string("Ada");
    cu.phone = std::string("2348000000000");
    return c.insertReturning(cu).id;
}

// The same amount is stored as subtotal and total, so there is no discount or extra to account
// for. The paid argument sets only the order's column; a test that wants payments behind it has to
// add those rows and keep the two in step.
std::string addOrder(sql::Connection& c, const std::string& customer, std::int64_t total, std::int64_t paid = 0)
{
    auto set = db::OrdersCompanion::insert("0001", customer, at(kNow + 86'400), total, total);
    set.paid = paid;
    return c.insertReturning(set).id;
}

// A refund is a payment row with a negative amount whose reversesId names the payment it gives
// back.
std::string addPayment(sql::Connection& c, const std::string& orderId, std::int64_t amount, std::string method,
                       std::optional<std::string> reverses = none)
{
    auto p = db::PaymentsCompanion::insert(orderId, std::move(method), amount);
    p.reversesId = std::move(reverses);
    return c.insertReturning(p).id;
}

// Runs from a day ago to 29 days ahead, so it is current at kNow. Without a closedAt it is open,
// and replaces names the older package it took over from.
std::string addPackage(sql::Connection& c, const std::string& customer, std::optional<std::string> orderId,
                       std::optional<sql::DateTime> closedAt = none, std::optional<std::string> replaces = none)
{
    auto p = db::CustomerPackagesCompanion::insert(customer, "Monthly", 5000, at(kNow - 86'400),
                                                   at(kNow + 29 * 86'400), "[]");
    p.orderId = std::move(orderId);
    p.closedAt = closedAt;
    p.replacesId = std::move(replaces);
    return c.insertReturning(p).id;
}

db::User addUser(sql::Connection& c, const std::string& role, bool active = true)
{
    auto u = db::UsersCompanion::insert("Bisi", role, "h", "s");
    u.active = active;
    return c.insertReturning(u);
}

// The reason as stored: trimmed.
std::optional<std::string> blankOrTrimmed(const std::string& reason) { return shell::blankToNull(reason); }

// The result is dereferenced without a check, so the id must belong to an existing row.
db::Order orderRow(sql::Connection& c, const std::string& id) { return *c.selectOne<db::Order>("WHERE id = ?", {id}); }

// An empty result means the package is open. The package itself has to exist, as the row is used
// unchecked.
std::optional<sql::DateTime> closedAt(sql::Connection& c, const std::string& packageId)
{
    return c.selectOne<db::CustomerPackage>("WHERE id = ?", {packageId})->closedAt;
}

class OrderCancellationDb : public test::NairaShopDb {};

// ---------------------------------------------------------------------------------------------
// Refunds, status and the one entry

TEST_F(OrderCancellationDb, GivesBackWhatIsStillHeldAndMarksTheOrderCancelled)
{
    struct Payment {
        std::int64_t amount;
        std::string method;
        int reverses = -1; // index of the earlier payment it gives back
    };
    struct Refund {
        // Negative, as stored: giving back 1,000 is a row of -1,000.
        std::int64_t amount;
        std::string method;
        int reverses;
    };
    struct Case {
        const char* name;
        std::vector<Payment> payments;
        std::string reason;
        std::vector<Refund> refunds;
        std::int64_t paidAfter;
        std::string details;
    };
    // Only payments without a refund are given back. In the last case 700 and 300 were paid and
    // the 300 already returned, so one refund of -700 follows and paid goes from 700 to 0. The
    // entry names the order's total of 2,000 and adds "Refunded" only when money went back now.
    const std::vector<Case> cases = {
        {"cash deposit and a POS payment",
         {{1000, "cash"}, {500, "pos"}},
         "Entered by mistake",
         {{-1000, "cash", 0}, {-500, "pos", 1}},
         0,
         "Cancelled #0001 (₦2,000): Entered by mistake. Refunded ₦1,500"},
        {"the only payment already refunded",
         {{1000, "cash"}, {-1000, "cash", 0}},
         "Duplicate order",
         {},
         0,
         "Cancelled #0001 (₦2,000): Duplicate order"},
        {"nothing paid", {}, "Customer changed their mind", {}, 0, "Cancelled #0001 (₦2,000): Customer changed their mind"},
        {"one of two refunded, a typed reason trimmed",
         {{700, "transfer"}, {300, "card"}, {-300, "card", 1}},
         "  wrong customer \n",
         {{-700, "transfer", 0}},
         0,
         "Cancelled #0001 (₦2,000): wrong customer. Refunded ₦700"},
    };
    for (const auto& role : {std::string("manager"), std::string("owner")}) {
        for (const auto& tc : cases) {
            SCOPED_TRACE(role + ": " + tc.name);
            struct Result {
                std::optional<std::string> refusal;
                db::Order order;
                std::vector<db::Payment> payments;
                std::vector<db::Activity> activity;
                std::string userId;
                sql::DateTime now;
            };
            // The cases and roles add to the same database, so every lookup below goes by this
            // order's id; the number 0001 is shared by all of them.
            const auto r = run([&](sql::Connection& c) {
                const auto user = addUser(c, role);
                const auto id = addOrder(c, addCustomer(c), 2000);
                std::vector<std::string> ids;
                std::int64_t paid = 0;
                for (const auto& p : tc.payments) {
                    // The index points into the ids collected so far, so a refund must be listed
                    // after the payment it reverses.
                    ids.push_back(addPayment(c, id, p.amount, p.method,
                                             p.reverses >= 0 ? std::optional(ids[p.reverses]) : none));
                    paid += p.amount;
                }
                // Sets the paid column to the sum of the rows just added, refunds included: 700 +
                // 300 - 300 = 700.
                c.execute("UPDATE orders SET paid = ? WHERE id = ?", {paid, id});
                // Moves one minute on, so a time written by the cancellation cannot be mistaken
                // for one from the setup.
                clock.advance(60'000);
                Result out;
                out.refusal = cancelOrder(c, id, user, tc.reason);
                out.order = orderRow(c, id);
                // Row order is insertion order here, which puts the refunds after the payments of
                // the setup; the checks below index them that way.
                out.payments = c.select<db::Payment>("WHERE order_id = ? ORDER BY rowid", {id});
                out.activity = c.select<db::Activity>("WHERE order_id = ?", {id});
                out.userId = user.id;
                out.now = sql::DateTime::fromMs(clock.nowMs());
                // Refunds name the payments by id; the test compares them by position.
                for (auto& p : out.payments)
                    if (p.reversesId)
                        for (std::size_t i = 0; i < ids.size(); ++i)
                            if (*p.reversesId == ids[i])
                                p.reversesId = std::to_string(i);
                return out;
            });
            // No refusal text means the cancellation went through.
            EXPECT_EQ(r.refusal, none);
            EXPECT_EQ(r.order.status, "cancelled");
            EXPECT_EQ(r.order.cancelledAt, std::optional(r.now));
            EXPECT_EQ(r.order.cancelledBy, std::optional(r.userId));
            EXPECT_EQ(r.order.cancelReason, blankOrTrimmed(tc.reason));
            EXPECT_EQ(r.order.updatedAt, r.now);
            EXPECT_EQ(r.order.paid, tc.paidAfter);
            EXPECT_EQ(r.order.total, 2000) << "totals stay";
            EXPECT_EQ(r.order.subtotal, 2000);

            // Must stop the test on a wrong count, because the loop below indexes past the
            // original payments.
            ASSERT_EQ(r.payments.size(), tc.payments.size() + tc.refunds.size());
            for (std::size_t i = 0; i < tc.refunds.size(); ++i) {
                // Skips the rows of the setup: with two payments, the first refund is at index 2.
                const auto& got = r.payments[tc.payments.size() + i];
                const auto& want = tc.refunds[i];
                EXPECT_EQ(got.amount, want.amount);
                EXPECT_EQ(got.method, want.method);
                EXPECT_EQ(got.reversesId, std::optional(std::to_string(want.reverses)));
                // The note carries the trimmed reason, so "  wrong customer \n" is stored as
                // "Refund: wrong customer".
                EXPECT_EQ(got.note, std::optional("Refund: " + *blankOrTrimmed(tc.reason)));
                EXPECT_EQ(got.receivedBy, std::optional(r.userId));
            }
            ASSERT_EQ(r.activity.size(), 1u) << "one entry, no separate refund entries";
            EXPECT_EQ(r.activity[0].action, "order_cancelled");
            EXPECT_EQ(r.activity[0].details, tc.details);
            EXPECT_EQ(r.activity[0].userId, std::optional(r.userId));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Packages sold on the order

TEST_F(OrderCancellationDb, ClosesThePackagesSoldOnTheOrderAndReopensTheOnesTheyReplaced)
{
    // The five packages differ in which order sold them, whether they are already closed and
    // whether one replaced another. The cancellation may touch just three: the two open ones sold
    // on this order and the one that was replaced.
    const auto r = run([&](sql::Connection& c) {
        const auto user = addUser(c, "manager");
        const auto customer = addCustomer(c);
        const auto id = addOrder(c, customer, 5000, 0);
        const auto other = addOrder(c, customer, 5000, 0);
        // Sold on another order and closed ten minutes ago. It has to open again because the
        // package that replaced it is being cancelled, not because of its own order.
        const auto older = addPackage(c, customer, other, at(kNow - 600));
        const auto sold = addPackage(c, customer, id, none, older);
        const auto soldPlain = addPackage(c, customer, id);
        // Sold on this order but closed five minutes ago. Closing it again would overwrite that
        // date with the time of the cancellation.
        const auto closedBefore = addPackage(c, customer, id, at(kNow - 300));
        const auto elsewhere = addPackage(c, customer, other);
        // An order that only sold a package is stored as collected with no collection time.
        c.execute("UPDATE orders SET status = 'collected' WHERE id = ?", {id});
        clock.advance(60'000);
        const auto refusal = cancelOrder(c, id, user, "Entered by mistake");
        return std::tuple{refusal,          closedAt(c, older),        closedAt(c, sold),
                          closedAt(c, soldPlain), closedAt(c, closedBefore), closedAt(c, elsewhere)};
    });
    const auto& [refusal, older, sold, soldPlain, closedBefore, elsewhere] = r;
    EXPECT_EQ(refusal, none);
    // The clock moved 60,000 ms before the call, so the closing time is kNow + 60 seconds.
    EXPECT_EQ(sold, std::optional(at(kNow + 60)));
    EXPECT_EQ(soldPlain, std::optional(at(kNow + 60)));
    EXPECT_EQ(older, none) << "the package the sold one had replaced is open again";
    EXPECT_EQ(closedBefore, std::optional(at(kNow - 300))) << "a package closed earlier keeps its date";
    EXPECT_EQ(elsewhere, none) << "another order's package stays open";
}

// The optional last argument limits the closing to one package of the order. The package it
// replaced still reopens, as when the whole order is cancelled.
TEST_F(OrderCancellationDb, ClosingOnePackageLeavesTheOthersOfTheOrder)
{
    const auto r = run([&](sql::Connection& c) {
        const auto customer = addCustomer(c);
        const auto id = addOrder(c, customer, 5000, 0);
        const auto older = addPackage(c, customer, none, at(kNow - 600));
        const auto chosen = addPackage(c, customer, id, none, older);
        const auto kept = addPackage(c, customer, id);
        clock.advance(1000);
        // The transaction is opened here by the caller, whereas the tests of cancelOrder call it
        // without one.
        c.transaction([&] { closePackagesSoldOnOrder(c, id, chosen); });
        return std::tuple{closedAt(c, chosen), closedAt(c, older), closedAt(c, kept)};
    });
    const auto& [chosen, older, kept] = r;
    EXPECT_EQ(chosen, std::optional(at(kNow + 1)));
    EXPECT_EQ(older, none);
    EXPECT_EQ(kept, none);
}

// ---------------------------------------------------------------------------------------------
// Refusals write nothing

TEST_F(OrderCancellationDb, RefusesWithNothingWritten)
{
    // ManagerNowCashier is the case where the user object and the database disagree: the object
    // still says manager while the row says cashier. The refusal shows that the stored role
    // counts, not the one from sign-in.
    enum class Actor { Manager, Cashier, InactiveManager, Nobody, ManagerNowCashier };
    struct Case {
        const char* name;
        Actor actor;
        std::string status;
        // Sets the collection time separately from the status. An order that is "ready" but has a
        // collection time is refused as collected, while the package test above cancels one with
        // status "collected" and no time.
        bool collected;
        std::string reason;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"a cashier", Actor::Cashier, "received", false, "Duplicate order", std::string(kOnlyManagerCancels)},
        {"an inactive manager", Actor::InactiveManager, "received", false, "Duplicate order",
         std::string(kOnlyManagerCancels)},
        {"nobody signed in", Actor::Nobody, "received", false, "Duplicate order", std::string(kOnlyManagerCancels)},
        {"a manager made a cashier since sign-in", Actor::ManagerNowCashier, "received", false, "Duplicate order",
         std::string(kOnlyManagerCancels)},
        {"a blank reason", Actor::Manager, "received", false, "  \t", std::string(kCancelNeedsReason)},
        {"already cancelled", Actor::Manager, "cancelled", false, "Duplicate order", "Order #0001 is cancelled."},
        {"collected", Actor::Manager, "collected", true, "Duplicate order", "Order #0001 was already collected."},
        {"ready with a collection time", Actor::Manager, "ready", true, "Duplicate order",
         "Order #0001 was already collected."},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Returns the user as it was before any role change, together with the order's id.
        const auto setup = run([&](sql::Connection& c) {
            std::optional<db::User> actor;
            switch (tc.actor) {
            case Actor::Manager: actor = addUser(c, "manager"); break;
            case Actor::Cashier: actor = addUser(c, "cashier"); break;
            case Actor::InactiveManager: actor = addUser(c, "manager", false); break;
            case Actor::Nobody: break;
            case Actor::ManagerNowCashier:
                actor = addUser(c, "manager");
                c.execute("UPDATE users SET role = 'cashier' WHERE id = ?", {actor->id});
                break;
            }
            const auto customer = addCustomer(c);
            const auto id = addOrder(c, customer, 2000, 1000);
            // The payment and the package give the cancellation something to refund and to close,
            // so a check made too late would show up in the snapshot.
            addPayment(c, id, 1000, "cash");
            addPackage(c, customer, id);
            // An empty SqlValue stores NULL, meaning not collected; otherwise the time is a minute
            // before kNow.
            c.execute("UPDATE orders SET status = ?, collected_at = ? WHERE id = ?",
                      {tc.status, tc.collected ? sql::SqlValue(kNow - 60) : sql::SqlValue(), id});
            return std::pair{actor, id};
        });
        const auto before = snapshot();
        const auto refusal = run([&](sql::Connection& c) {
            auto out = cancelOrder(c, setup.second, setup.first, tc.reason);
            // A refusal must not leave a transaction open, or later work on the connection would
            // fall inside it.
            EXPECT_FALSE(c.inTransaction());
            return out;
        });
        EXPECT_EQ(refusal, std::optional(tc.refusal));
        EXPECT_EQ(snapshot(), before) << "nothing written";
    }
}

TEST_F(OrderCancellationDb, ASecondCancellationWritesNothing)
{
    const auto setup = run([&](sql::Connection& c) {
        const auto user = addUser(c, "owner");
        const auto id = addOrder(c, addCustomer(c), 2000, 1000);
        addPayment(c, id, 1000, "cash");
        return std::pair{user, id};
    });
    EXPECT_EQ(run([&](sql::Connection& c) { return cancelOrder(c, setup.second, setup.first, "Duplicate order"); }),
              none);
    const auto before = snapshot();
    // The later time and the different reason make sure that any rewriting of the first
    // cancellation would change the snapshot.
    clock.advance(60'000);
    EXPECT_EQ(run([&](sql::Connection& c) { return cancelOrder(c, setup.second, setup.first, "Other reason"); }),
              std::optional<std::string>("Order #0001 is cancelled."));
    EXPECT_EQ(snapshot(), before) << "who cancelled it, when and why stay as first written";
}

// An unknown id is an error of the caller and not something to tell the user, so it comes as an
// exception instead of a refusal text.
TEST_F(OrderCancellationDb, AMissingOrderThrowsAndWritesNothing)
{
    const auto user = run([](sql::Connection& c) { return addUser(c, "manager"); });
    const auto before = snapshot();
    EXPECT_THROW(run([&](sql::Connection& c) { return cancelOrder(c, "no-such-order", user, "Duplicate order"); }),
                 std::runtime_error);
    EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------------------------------------
// A failure at any step leaves everything as before

TEST_F(OrderCancellationDb, AFailureAtAnyStepRollsBackEveryStep)
{
    // Each entry is the head of a trigger that makes one step fail. The refund of the cash payment
    // gets through before the POS one is refused, so there is something to undo. The reopening
    // case fires only for a row that already has a closing date, which lets the sold package be
    // closed first and stops at the older one.
    const std::vector<std::pair<const char*, std::string>> failures = {
        {"the second refund", "BEFORE INSERT ON main.payments WHEN NEW.method = 'pos'"},
        {"closing a package", "BEFORE UPDATE ON main.customer_packages"},
        {"reopening the replaced package", "BEFORE UPDATE ON main.customer_packages WHEN OLD.closed_at IS NOT NULL"},
        {"the activity entry", "BEFORE INSERT ON main.activity_log"},
        {"the status", "BEFORE UPDATE OF status ON main.orders"},
    };
    for (const auto& [name, trigger] : failures) {
        SCOPED_TRACE(name);
        const auto setup = run([&](sql::Connection& c) {
            // Has to come first: the trigger of the case before would refuse rows of this setup,
            // such as the POS payment.
            c.execute("DROP TRIGGER IF EXISTS temp.refuse");
            const auto user = addUser(c, "manager");
            const auto customer = addCustomer(c);
            const auto id = addOrder(c, customer, 2000, 1500);
            addPayment(c, id, 1000, "cash");
            addPayment(c, id, 500, "pos");
            // Closed already and replaced by the package added next, so the cancellation has both
            // a package to close and one to reopen.
            const auto older = addPackage(c, customer, none, at(kNow - 600));
            addPackage(c, customer, id, none, older);
            // Created last, so it cannot stop the setup itself. RAISE(ABORT) undoes only the
            // statement that failed and leaves the transaction open, so undoing the earlier steps
            // is up to cancelOrder. A temp trigger may watch a table of the main schema, which is
            // why the tables are written with "main.".
            c.execute("CREATE TEMP TRIGGER refuse " + trigger + " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
            // Discards the notices caused by the setup, so those taken after the cancellation can
            // come only from it.
            c.takeNotices();
            return std::pair{user, id};
        });
        const auto before = snapshot();
        // The error is caught inside the call so that the state of the connection and its notices
        // can still be read afterwards.
        const auto failed = run([&](sql::Connection& c) {
            std::string error;
            try {
                cancelOrder(c, setup.second, setup.first, "Duplicate order");
            } catch (const sql::SqlError& e) {
                error = e.what();
            }
            EXPECT_FALSE(c.inTransaction());
            return std::pair{error, c.takeNotices()};
        });
        // The trigger's own text has to be in the error. This also proves that the intended step
        // was reached and the case did not fail for some other reason.
        EXPECT_NE(failed.first.find("refused by the test"), std::string::npos) << "the error reaches the caller";
        EXPECT_TRUE(failed.second.empty()) << "nothing changed, so nobody is told of a change";
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
