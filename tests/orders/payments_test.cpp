/*
 * These tests run the payment functions against a temporary database and check that payment rows,
 * the order's paid sum, the activity log and the change notices agree. Database cases seed rows,
 * call one function and copy the results out of run() so they can be compared outside it. A
 * refusal comes back as text with none meaning the write was done, whereas an order or payment id
 * that does not exist throws. Refusal cases take a snapshot after seeding and before the call, so
 * any row written by a refused call would show.
 */
#include "orders/payments.h"

#include "database/tables/all_tables.h"
#include "orders/order_details_providers.h"
#include "orders/orders_db_fixture.h"
#include "shell/country_currency.h"

#include <gtest/gtest.h>

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;
using Texts = std::vector<std::string>;

// Shortens the comparisons with optional results: for a refusal it means that the call went
// through.
constexpr std::nullopt_t none = std::nullopt;
// The fixture's clock counts milliseconds, and the times compared here are built from seconds, so
// the default is divided once.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;

sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

// Paid is put straight into the order row and no payment row is added, so a test that needs both
// must also call addPayment with matching amounts. Every order gets the number 0001; tests tell
// them apart by the returned id.
std::string addOrder(sql::Connection& c, std::int64_t total, std::int64_t paid = 0)
{
    db::CustomersCompanion cu;
    cu.name = std::string("Ada");
    cu.phone = std::string("2348000000000");
    // The customer goes in first because the order row needs its id.
    const auto customer = c.insertReturning(cu).id;
    // The time is one day, 86,400 seconds, after the fixture's now. The same total fills both
    // amount arguments, so the order carries no difference between them.
    auto set = db::OrdersCompanion::insert("0001", customer, at(kNow + 86'400), total, total);
    set.paid = paid;
    return c.insertReturning(set).id;
}

// A payment as an older writer left it: the row only, the order's paid set by the test.
std::string addPayment(sql::Connection& c, const std::string& orderId, std::int64_t amount,
                       std::optional<std::string> reverses = none, std::string method = "cash")
{
    auto p = db::PaymentsCompanion::insert(orderId, std::move(method), amount);
    // A refund row is a negative amount with the id of the payment it gives back; for an ordinary
    // payment this stays none.
    p.reversesId = std::move(reverses);
    return c.insertReturning(p).id;
}

// Returns the whole row and not just the id, because refundPayment takes the user as the caller
// holds it, which may differ from what is stored by then.
db::User addUser(sql::Connection& c, const std::string& role, bool active = true)
{
    auto u = db::UsersCompanion::insert("Bisi", role, "h", "s");
    u.active = active;
    return c.insertReturning(u);
}

// The id must belong to a stored order, as the result is dereferenced without a check.
db::Order orderRow(sql::Connection& c, const std::string& id) { return *c.selectOne<db::Order>("WHERE id = ?", {id}); }

// Keeps the order of the payments, so comparing the amounts also checks the sorting.
std::vector<std::int64_t> amountsOf(const std::vector<db::Payment>& payments)
{
    std::vector<std::int64_t> out;
    for (const auto& p : payments)
        out.push_back(p.amount);
    return out;
}

class PaymentsDb : public test::NairaShopDb {};

TEST(PaymentMethodLabel, TheThreeMethodsAndAnythingElseUnchanged)
{
    // A method outside the three, such as "card", comes back as given, so a row with an unfamiliar
    // method still has something to show. Empty text stays empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cash", "Cash"}, {"pos", "POS"}, {"transfer", "Transfer"}, {"card", "card"}, {"Cash", "Cash"}, {"", ""},
    };
    for (const auto& [method, label] : cases)
        EXPECT_EQ(paymentMethodLabel(method), label) << method;
}

TEST(PaymentMethodLabel, TheCounterOffersCashPosAndTransferInThatOrder)
{
    // Going through the labels checks two things at once: which methods are offered, and that each
    // has its display name.
    std::vector<std::string> labels;
    for (const std::string& method : offeredPaymentMethods())
        labels.push_back(paymentMethodLabel(method));
    EXPECT_EQ(labels, (std::vector<std::string>{"Cash", "POS", "Transfer"}));
}

// ---------------------------------------------------------------------------------------------
// recordPayment

TEST_F(PaymentsDb, ARecordedPaymentRaisesPaidAndAnnouncesTheOrder)
{
    const auto r = run([this](sql::Connection& c) {
        const auto id = addOrder(c, 2000, 0);
        // Discards the notices caused by adding the order, so that the ones taken at the end come
        // from the payments alone.
        c.takeNotices();
        // Moves the clock by 60 seconds so that the times written by recordPayment differ from
        // those of the seeded order.
        clock.advance(60'000);
        // Both calls share one transaction, which is why a single set of changed tables is
        // expected afterwards and not one for each payment.
        c.transaction([&] {
            recordPayment(c, id, "pos", 700, std::string("Deposit"), std::string("user-1"));
            // No payment p-0 is added here, nor a user user-1: recordPayment stores these ids as
            // they are passed.
            recordPayment(c, id, "cash", -200, none, none, std::string("p-0"));
        });
        // Sorting by rowid gives the order of insertion, so index 0 is the POS payment and index 1
        // the refund.
        return std::tuple{orderRow(c, id), c.select<db::Payment>("WHERE order_id = ? ORDER BY rowid", {id}),
                          c.takeNotices()};
    });
    const auto& [order, payments, notices] = r;
    // 0 + 700 - 200 = 500.
    EXPECT_EQ(order.paid, 500) << "both count, the refund subtracts";
    EXPECT_EQ(order.updatedAt, at(kNow + 60));
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].method, "pos");
    EXPECT_EQ(payments[0].amount, 700);
    EXPECT_EQ(payments[0].note, std::optional<std::string>("Deposit"));
    EXPECT_EQ(payments[0].receivedBy, std::optional<std::string>("user-1"));
    EXPECT_EQ(payments[0].reversesId, none);
    EXPECT_EQ(payments[1].reversesId, std::optional<std::string>("p-0"));
    EXPECT_EQ(payments[1].createdAt, at(kNow + 60));
    EXPECT_EQ(notices, (std::vector<sql::TableSet>{{"orders", "payments"}}));
}

TEST_F(PaymentsDb, WatchersOfTheOrderSeeATakenPayment)
{
    // The order is stored before the watch starts, so the first result already has its paid sum of
    // 1,000.
    const auto id = run([](sql::Connection& c) { return addOrder(c, 2000, 1000); });
    QObject context;
    std::vector<std::int64_t> paid;
    auto watch = watchOrderDetails(db().db(), id, &context, [&](const std::optional<OrderDetails>& d) {
        // -1 marks a result without an order; it cannot be mistaken for one of the expected sums.
        paid.push_back(d ? d->order.paid : -1);
    });
    // The first result has to arrive before the payment is taken. Otherwise the watcher might read
    // the order only once, after the write, and the 1,000 would be missing from the list.
    ASSERT_TRUE(test::pumpUntil([&] { return paid.size() == 1; }));
    EXPECT_EQ(run([&](sql::Connection& c) { return takePayment(c, id, "cash", 500, none); }), none);
    ASSERT_TRUE(test::pumpUntil([&] { return paid.size() == 2; })) << "the order's watchers ran again";
    EXPECT_EQ(paid, (std::vector<std::int64_t>{1000, 1500}));
}

TEST_F(PaymentsDb, APaymentOnAMissingOrderWritesNothing)
{
    const auto before = snapshot();
    EXPECT_THROW(run([](sql::Connection& c) {
                     // With foreign keys on, SQLite itself would refuse a payment for an unknown
                     // order. Turning them off leaves recordPayment to notice that the order is
                     // missing.
                     c.execute("PRAGMA foreign_keys = OFF");
                     try {
                         recordPayment(c, "no-such-order", "cash", 500, none, none);
                     } catch (...) {
                         // The setting belongs to the connection and outlasts this call, so it is
                         // restored on the throwing path as well as on the normal one.
                         c.execute("PRAGMA foreign_keys = ON");
                         throw;
                     }
                     c.execute("PRAGMA foreign_keys = ON");
                 }),
                 std::runtime_error);
    // Equal snapshots show that no payment row was left behind without its order.
    EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------------------------------------
// takePayment

TEST_F(PaymentsDb, TakingAPaymentAddsOneRowAndRaisesPaid)
{
    const auto r = run([](sql::Connection& c) {
        // The balance is 2,000 - 1,000 = 1,000, so a payment of 500 is accepted and brings paid to
        // 1,500.
        const auto id = addOrder(c, 2000, 1000);
        const auto refusal = takePayment(c, id, "transfer", 500, std::string("user-7"));
        return std::tuple{refusal, orderRow(c, id), c.select<db::Payment>("WHERE order_id = ?", {id})};
    });
    const auto& [refusal, order, payments] = r;
    EXPECT_EQ(refusal, none);
    EXPECT_EQ(order.paid, 1500);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].amount, 500);
    EXPECT_EQ(payments[0].method, "transfer");
    // takePayment has no argument for a note or a reversed payment, so both columns must stay
    // empty.
    EXPECT_EQ(payments[0].note, none);
    EXPECT_EQ(payments[0].receivedBy, std::optional<std::string>("user-7"));
    EXPECT_EQ(payments[0].reversesId, none);
}

TEST_F(PaymentsDb, TakingAPaymentChecksTheAmountAgainstTheStoredBalance)
{
    // The paid field is what the order row holds when takePayment runs, and a refusal of none
    // means that the payment must be accepted.
    struct Case {
        const char* name;
        std::int64_t total;
        std::int64_t paid;
        std::int64_t amount;
        std::optional<std::string> refusal;
    };
    // An amount is accepted from 1 up to total minus paid. With 2,000 and 1,800 the balance is
    // 200, so 1,000 is refused although it once fitted. An overpaid order, 2,000 - 2,500 = -500,
    // is shown with a balance of 0 and not a negative one.
    const std::vector<Case> cases = {
        {"nothing", 2000, 1000, 0, "Enter the amount"},
        {"a negative amount", 2000, 1000, -5, "Enter the amount"},
        {"one more than the balance", 2000, 1000, 1001, "More than the balance (₦1,000)"},
        {"the smallest amount", 2000, 1000, 1, none},
        {"the whole balance", 2000, 1000, 1000, none},
        // Another device took money after the dialog opened with a balance of 1,000.
        {"money taken elsewhere meanwhile", 2000, 1800, 1000, "More than the balance (₦200)"},
        {"paid in full", 2000, 2000, 1, "More than the balance (₦0)"},
        {"paid more than the total", 2000, 2500, 1, "More than the balance (₦0)"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto id = run([&](sql::Connection& c) { return addOrder(c, tc.total, tc.paid); });
        // Taken once the case's own order is stored, so the only difference it could show is a
        // write by takePayment.
        const auto before = snapshot();
        const auto r = run([&](sql::Connection& c) {
            auto refusal = takePayment(c, id, "cash", tc.amount, none);
            // The order was added in an earlier run(), so a refused payment has to leave this list
            // empty. A notice without a write would make watchers query again for nothing.
            return std::tuple{refusal, orderRow(c, id).paid, c.takeNotices()};
        });
        const auto& [refusal, paid, notices] = r;
        EXPECT_EQ(refusal, tc.refusal);
        if (tc.refusal) {
            EXPECT_EQ(snapshot(), before) << "nothing written";
            EXPECT_TRUE(notices.empty());
        } else {
            EXPECT_EQ(paid, tc.paid + tc.amount);
        }
    }
    // A missing order is an error of the caller and not something to tell the user, so it throws
    // where a wrong amount returns text.
    EXPECT_THROW(run([](sql::Connection& c) { return takePayment(c, "no-such-order", "cash", 1, none); }),
                 std::runtime_error);
}

// ---------------------------------------------------------------------------------------------
// Refunds

TEST_F(PaymentsDb, RefundablePaymentsLeaveOutRefundsAndWhatWasRefunded)
{
    // The indexes in reverses count positions in amounts: {2, 1} says that the third row gives
    // back the second.
    struct Case {
        const char* name;
        std::vector<std::int64_t> amounts;  // stored in this order
        std::vector<std::pair<int, int>> reverses; // payment index -> index of the payment it reverses
        std::vector<std::int64_t> refundable;
    };
    // With 1,000, 500 and -500 reversing the 500, the 500 drops out because it was given back and
    // the -500 because it is itself a refund, which leaves 1,000. A payment of zero is left out
    // too, as there is nothing to give back.
    const std::vector<Case> cases = {
        {"none", {}, {}, {}},
        {"deposit and a later payment, in the order stored", {1000, 500}, {}, {1000, 500}},
        {"a refunded payment and its refund", {1000, 500, -500}, {{2, 1}}, {1000}},
        {"a zero payment", {0, 300}, {}, {300}},
        {"a refund of another order's payment", {700}, {}, {700}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto r = run([&](sql::Connection& c) {
            // The order's paid stays 0 although payments follow, so the expected lists depend on
            // the payment rows and not on that sum.
            const auto id = addOrder(c, 5000);
            std::vector<std::string> ids;
            for (std::size_t i = 0; i < tc.amounts.size(); ++i) {
                // A row can reverse only one stored before it, because its id is looked up among
                // those collected so far; at() throws for a later index.
                std::optional<std::string> reverses;
                for (const auto& [from, to] : tc.reverses)
                    if (from == static_cast<int>(i))
                        reverses = ids.at(to);
                ids.push_back(addPayment(c, id, tc.amounts[i], reverses));
            }
            return refundablePayments(c, id);
        });
        EXPECT_EQ(amountsOf(r), tc.refundable);
    }
}

TEST_F(PaymentsDb, ARefundGivesBackTheWholePaymentOnce)
{
    const auto r = run([](sql::Connection& c) {
        // The 1,500 is set by hand to match the two payments below, since addPayment does not
        // touch the order.
        const auto id = addOrder(c, 3000, 1500);
        const auto deposit = addPayment(c, id, 1000);
        const auto later = addPayment(c, id, 500);
        const auto manager = addUser(c, "manager");
        // Read before the refund, so the same list can be compared before and after it.
        const auto offered = amountsOf(refundablePayments(c, id));
        // The spaces around the reason are there on purpose: the note and the log entry must both
        // hold it trimmed.
        const auto refusal = refundPayment(c, later, manager, "  wrong amount entered ");
        return std::tuple{offered,
                          refusal,
                          amountsOf(refundablePayments(c, id)),
                          orderRow(c, id).paid,
                          c.select<db::Payment>("WHERE order_id = ? ORDER BY rowid", {id}),
                          c.select<db::Activity>("WHERE order_id = ?", {id}),
                          later,
                          manager.id,
                          deposit};
    });
    const auto& [offered, refusal, left, paid, payments, activity, later, managerId, deposit] = r;
    EXPECT_EQ(offered, (std::vector<std::int64_t>{1000, 500}));
    EXPECT_EQ(refusal, none);
    EXPECT_EQ(left, (std::vector<std::int64_t>{1000}));
    // 1,500 - 500 = 1,000: the refund lowers paid by the whole payment.
    EXPECT_EQ(paid, 1000);
    ASSERT_EQ(payments.size(), 3u);
    // The two seeded payments have the lower rowids, so the third row is the one refundPayment
    // added.
    const auto& refund = payments[2];
    // The payment itself stays as it was; giving it back is a second row with the opposite amount
    // and the same method.
    EXPECT_EQ(refund.amount, -500);
    EXPECT_EQ(refund.method, "cash");
    EXPECT_EQ(refund.note, std::optional<std::string>("Refund: wrong amount entered"));
    EXPECT_EQ(refund.receivedBy, std::optional(managerId));
    EXPECT_EQ(refund.reversesId, std::optional(later));
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(activity[0].action, "refund");
    // The log shows the amount without its minus sign and the method by its label, while the row
    // above stores -500 and "cash".
    EXPECT_EQ(activity[0].details, "Refunded ₦500 Cash on #0001: wrong amount entered");
    EXPECT_EQ(activity[0].userId, std::optional(managerId));
}

TEST_F(PaymentsDb, ARefundNamesTheMethodAsShown)
{
    struct Case {
        std::string method;
        std::string details;
    };
    // The amount is the same throughout, so only the method's name varies. "card" has no label of
    // its own and appears as stored.
    const std::vector<Case> cases = {
        {"pos", "Refunded ₦1,200 POS on #0001: duplicate"},
        {"transfer", "Refunded ₦1,200 Transfer on #0001: duplicate"},
        {"card", "Refunded ₦1,200 card on #0001: duplicate"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.method);
        const auto details = run([&](sql::Connection& c) {
            const auto id = addOrder(c, 3000, 1200);
            const auto payment = addPayment(c, id, 1200, none, tc.method);
            EXPECT_EQ(refundPayment(c, payment, addUser(c, "owner"), "duplicate"), none);
            // Selected by order id, because entries of earlier cases are still in the same
            // database.
            return c.selectOne<db::Activity>("WHERE order_id = ?", {id})->details;
        });
        EXPECT_EQ(details, tc.details);
    }
}

TEST_F(PaymentsDb, RefusedRefundsWriteNothing)
{
    // Describes who asks, what the database says about that user by then, and which kind of row is
    // to be refunded. The defaults describe a refund that would be allowed given a manager or
    // owner, so each case states just what gets it refused.
    struct Case {
        const char* name;
        std::optional<std::string> role; // none: nobody signed in
        bool active = true;
        std::optional<std::string> storedRole = none; // the role changed since sign-in
        std::string reason = "wrong amount";
        // received is a payment still held, refunded one that already has a reversing row, and
        // refund that reversing row itself.
        enum { received, refunded, refund } payment = received;
        std::string refusal;
    };
    const std::string onlyManagers(kOnlyManagerRefunds);
    // The role alone is not enough: the user must still be active, and the role in the database
    // must still allow it. A reason of only spaces and tabs counts as empty.
    const std::vector<Case> cases = {
        {.name = "a cashier", .role = "cashier", .refusal = onlyManagers},
        {.name = "nobody signed in", .role = none, .refusal = onlyManagers},
        {.name = "a manager no longer active", .role = "manager", .active = false, .refusal = onlyManagers},
        {.name = "a manager made cashier since sign-in", .role = "manager", .storedRole = "cashier",
         .refusal = onlyManagers},
        {.name = "a blank reason", .role = "owner", .reason = " \t ", .refusal = std::string(kRefundNeedsReason)},
        {.name = "an empty reason", .role = "manager", .reason = "", .refusal = std::string(kRefundNeedsReason)},
        {.name = "refunded meanwhile", .role = "manager", .payment = Case::refunded,
         .refusal = "This payment was already refunded."},
        {.name = "a refund row", .role = "owner", .payment = Case::refund, .refusal = std::string(kRefundOnlyReceived)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        struct Setup {
            std::string paymentId;
            std::optional<db::User> actor;
        };
        // Seeding has its own run() so that the snapshot below already includes the users, the
        // payments and the changed role.
        const auto s = run([&](sql::Connection& c) {
            Setup s;
            const auto id = addOrder(c, 3000, 500);
            const auto paid = addPayment(c, id, 500);
            s.paymentId = paid;
            // Here the id of the original payment is kept, so the refund is tried a second time on
            // the same payment.
            if (tc.payment == Case::refunded)
                addPayment(c, id, -500, paid);
            // Here the id is replaced by that of the negative row, so the attempt is to refund a
            // refund.
            if (tc.payment == Case::refund)
                s.paymentId = addPayment(c, id, -500, paid);
            if (tc.role) {
                s.actor = addUser(c, *tc.role, tc.active);
                // Only the stored row changes. The actor copied above still says manager, as it
                // would for someone who signed in before the change.
                if (tc.storedRole)
                    c.execute("UPDATE users SET role = ? WHERE id = ?", {*tc.storedRole, s.actor->id});
            }
            return s;
        });
        const auto before = snapshot();
        const auto r = run([&](sql::Connection& c) {
            auto refusal = refundPayment(c, s.paymentId, s.actor, tc.reason);
            return std::pair{refusal, c.takeNotices()};
        });
        EXPECT_EQ(r.first, std::optional(tc.refusal));
        EXPECT_TRUE(r.second.empty());
        EXPECT_EQ(snapshot(), before);
    }
    // An owner and a reason are given so that neither of those checks can refuse first; what
    // remains is the unknown payment, which throws.
    const auto owner = run([](sql::Connection& c) { return addUser(c, "owner"); });
    EXPECT_THROW(run([&](sql::Connection& c) { return refundPayment(c, "no-such-payment", owner, "x"); }),
                 std::runtime_error);
}

} // namespace
