/*
 * Tests saving an edit to an order and the plain functions behind the edit dialog. The database
 * tests store an order, call editOrder with a user and an OrderEdit, then compare the refusal, the
 * order row, the activity log or a snapshot of the tables with a table of cases. A refusal is a
 * returned text and must leave the tables as they were; missing rows and a negative discount
 * throw. The last tests need no database: they check the day picker's range, the picked time and
 * how the dialog's fields become an OrderEdit or a refusal.
 */
#include "orders/order_editing.h"

#include "database/tables/all_tables.h"
#include "orders/order_cancellation.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "support/database_fixture.h"
#include "support/database_snapshot.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;

constexpr std::nullopt_t none = std::nullopt;
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;
constexpr std::int64_t kDay = 86'400;

sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

std::string addCustomer(sql::Connection& c, const std::string& name, const std::string& phone)
{
    db::CustomersCompanion cu;
    cu.name = name;
    cu.phone = phone;
    return c.insertReturning(cu).id;
}

// The defaults make an order of 1000 with no discount and nothing paid, so a case lists just what
// differs. A total given by hand may disagree with subtotal and discount, which shows whether a
// save works it out again.
struct Stored {
    std::int64_t subtotal = 1000;
    std::int64_t discount = 0;
    std::optional<std::int64_t> total{}; // subtotal - discount when not given
    std::int64_t paid = 0;
    std::string notes{}; // none when empty
};

std::string addOrder(sql::Connection& c, const std::string& customer, const Stored& s)
{
    // Without a given total it is worked out and held at zero: 1000 - 200 = 800, while a discount
    // of 1500 would give 0 and not -500. The number 0007 comes back in the expected log texts and
    // messages.
    auto set = db::OrdersCompanion::insert("0007", customer, at(kNow + kDay), s.subtotal,
                                           s.total.value_or(std::max<std::int64_t>(s.subtotal - s.discount, 0)));
    set.discount = s.discount;
    set.paid = s.paid;
    set.notes = s.notes.empty() ? std::optional<std::string>() : std::optional(s.notes);
    return c.insertReturning(set).id;
}

// packageId alone ties a line to a package: with the kind "package" the line sells it, otherwise
// it draws on it. A removed line stays in the table with a deletion time a minute before kNow.
std::string addLine(sql::Connection& c, const std::string& orderId, std::optional<std::string> kind,
                    std::optional<std::string> packageId, bool removed = false)
{
    auto line = db::OrderItemsCompanion::insert(orderId, "Shirt", "Wash", 1, 0, "0007-1");
    line.kind = std::move(kind);
    line.customerPackageId = std::move(packageId);
    if (removed)
        line.deletedAt = std::optional(at(kNow - 60));
    return c.insertReturning(line).id;
}

// The contents are an empty list, because the customer rule asks whether a line names a package
// and not what the package still holds.
std::string addPackage(sql::Connection& c, const std::string& customer)
{
    return c.insertReturning(db::CustomerPackagesCompanion::insert(customer, "Monthly", 5000, at(kNow - kDay),
                                                                   at(kNow + 29 * kDay), "[]"))
        .id;
}

// Returns the row as it is now, which the tests pass on as the signed-in user. Later changes to
// the table don't reach this copy.
db::User addUser(sql::Connection& c, const std::string& role, bool active = true)
{
    auto u = db::UsersCompanion::insert("Bisi", role, "h", "s");
    u.active = active;
    return c.insertReturning(u);
}

// Dereferences the result without a check, so id must name a stored order.
db::Order orderRow(sql::Connection& c, const std::string& id) { return *c.selectOne<db::Order>("WHERE id = ?", {id}); }

std::vector<db::Activity> entries(sql::Connection& c, const std::string& orderId)
{
    return c.select<db::Activity>("WHERE order_id = ? ORDER BY rowid", {orderId});
}

class OrderEditingDb : public ::testing::Test, public test::DatabaseFixture {
protected:
    // As a member it is built before SetUp changes the currency and destroyed with the fixture, so
    // the earlier setting can be put back after a failed test as well.
    test::KeepCurrencyAndCountry keep;
    // The expected log texts print amounts as ₦200, so the currency has to be fixed here and not
    // left to whatever ran before.
    void SetUp() override { shell::setCurrentCurrency(shell::findCurrency("NGN")); }
};

// What one save did to the order.
struct Outcome {
    std::optional<std::string> refusal;
    db::Order before;
    db::Order after;
    std::vector<db::Activity> log;
    bool unchanged = false; // every table as it was
    sql::DateTime now;
};

// ---------------------------------------------------------------------------------------------
// The total rule and who may change the discount

TEST_F(OrderEditingDb, ADiscountIsAcceptedWhileTheTotalStillCoversWhatWasPaid)
{
    struct Case {
        const char* name;
        Stored stored;
        std::string role;
        std::optional<std::int64_t> discount;
        std::optional<std::string> refusal;
        std::int64_t discountAfter;
        std::int64_t totalAfter;
    };
    const std::string refused(kDiscountMoreThanLeftToPay);
    // The new total is the subtotal less the discount, at least 0, and must not fall below what
    // was paid. With 500 of 1000 paid, a discount of 500 leaves 500 and passes, while 501 leaves
    // 499 and is refused. With nothing paid even 1500 passes: the total stops at 0 and the
    // discount is stored as given. A save without a discount leaves the total alone, so 950 stays
    // although 1000 - 100 is 900.
    const std::vector<Case> cases = {
        {"more than the subtotal, nothing paid", {}, "manager", 1500, none, 1500, 0},
        {"half, with half paid", {.paid = 500}, "owner", 500, none, 500, 500},
        {"one more than what is left to pay", {.paid = 500}, "manager", 501, refused, 0, 1000},
        {"more than the subtotal with something paid", {.paid = 1}, "manager", 1500, refused, 0, 1000},
        {"all of it with everything paid", {.paid = 1000}, "manager", 1, refused, 0, 1000},
        {"a blank field removes the discount", {.discount = 200, .paid = 800}, "manager", 0, none, 0, 1000},
        {"a cashier's save keeps the stored total as it is",
         {.discount = 100, .total = 950},
         "cashier",
         none,
         none,
         100,
         950},
        {"a cashier's save on an order paid in full", {.discount = 300, .paid = 700}, "cashier", none, none, 300, 700},
        {"a cashier passing the stored discount changes nothing", {.discount = 300}, "cashier", 300, none, 300, 700},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto r = run([&](sql::Connection& c) {
            const auto user = addUser(c, tc.role);
            const auto id = addOrder(c, addCustomer(c, "Ada", "2348000000001"), tc.stored);
            // Moves the clock on by a minute, so that updatedAt can be told from the time the
            // order was stored.
            clock.advance(60'000);
            // Taken once the setup rows are in, so a difference can come only from the save.
            const auto before = test::snapshotDatabase(c);
            Outcome out;
            out.before = orderRow(c, id);
            out.refusal = editOrder(c, id, user, OrderEdit{.discount = tc.discount});
            out.after = orderRow(c, id);
            out.unchanged = test::snapshotDatabase(c) == before;
            out.log = entries(c, id);
            out.now = sql::DateTime::fromMs(clock.nowMs());
            return out;
        });
        EXPECT_EQ(r.refusal, tc.refusal);
        EXPECT_EQ(r.after.discount, tc.discountAfter);
        EXPECT_EQ(r.after.total, tc.totalAfter);
        if (tc.refusal) {
            EXPECT_TRUE(r.unchanged) << "a refusal writes nothing";
        } else {
            EXPECT_EQ(r.after.updatedAt, r.now);
            // The revision marks a change of content and updatedAt marks a save: giving the stored
            // discount again stamps the time but leaves the revision.
            EXPECT_EQ(r.after.revision, r.before.revision + (tc.discountAfter != r.before.discount ? 1 : 0));
            EXPECT_GE(r.after.total, r.after.paid);
        }
    }
}

TEST_F(OrderEditingDb, OnlyAStoredManagerOrOwnerChangesTheDiscount)
{
    struct Case {
        const char* name;
        std::optional<std::string> role; // none: nobody signed in
        bool active;
        // What the stored row says by the time of the save; none leaves it.
        std::optional<std::string> storedRole;
        bool deleted;
        std::optional<std::int64_t> discount;
        bool refused;
    };
    // The row in the table decides, not the user as known at sign-in. A manager whose row now says
    // cashier, or who has been removed, is refused, while a cashier whose row now says manager is
    // let through. A discount of 50, equal to the stored one, or none at all is no change and
    // needs no role.
    const std::vector<Case> cases = {
        {"a cashier", "cashier", true, none, false, 100, true},
        {"nobody signed in", none, true, none, false, 100, true},
        {"a manager no longer active", "manager", false, none, false, 100, true},
        {"a manager made cashier since sign-in", "manager", true, "cashier", false, 100, true},
        {"a manager removed since sign-in", "manager", true, none, true, 100, true},
        {"a cashier made manager since sign-in", "cashier", true, "manager", false, 100, false},
        {"a manager", "manager", true, none, false, 100, false},
        {"an owner removing the discount", "owner", true, none, false, 0, false},
        {"a cashier giving the stored discount", "cashier", true, none, false, 50, false},
        {"a cashier giving none", "cashier", true, none, false, none, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto r = run([&](sql::Connection& c) {
            std::optional<db::User> actor;
            if (tc.role) {
                // This copy is taken before the updates below, so it keeps the old role and has no
                // deletion time.
                actor = addUser(c, *tc.role, tc.active);
                if (tc.storedRole)
                    c.execute("UPDATE users SET role = ? WHERE id = ?", {*tc.storedRole, actor->id});
                if (tc.deleted)
                    c.execute("UPDATE users SET deleted_at = ? WHERE id = ?", {kNow, actor->id});
            }
            const auto id = addOrder(c, addCustomer(c, "Ada", "2348000000001"), {.discount = 50});
            const auto before = test::snapshotDatabase(c);
            Outcome out;
            // The notes go along in each case: a refused discount must hold them back too, and an
            // allowed save must store them.
            out.refusal = editOrder(c, id, actor, OrderEdit{.discount = tc.discount, .notes = "Starch"});
            out.unchanged = test::snapshotDatabase(c) == before;
            out.after = orderRow(c, id);
            return out;
        });
        if (tc.refused) {
            EXPECT_EQ(r.refusal, std::optional(std::string(kOnlyManagerChangesDiscount)));
            EXPECT_TRUE(r.unchanged) << "not even the notes";
        } else {
            EXPECT_EQ(r.refusal, none);
            EXPECT_EQ(r.after.notes, std::optional<std::string>("Starch"));
            EXPECT_EQ(r.after.discount, tc.discount.value_or(50));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// What is written and logged

TEST_F(OrderEditingDb, OneEntryNamesEachChangeAndTheRevisionRisesOnce)
{
    const sql::DateTime newDue = at(kNow + 3 * kDay + 1800);
    struct Case {
        const char* name;
        bool newCustomer;
        std::optional<sql::DateTime> dueAt;
        std::string notes;
        std::optional<std::int64_t> discount;
        std::string details; // empty: no entry
    };
    // Built with the program's own formatter, so the expected text follows the time zone the test
    // runs in.
    const std::string ready = "ready by " + shell::formatDateTime(newDue);
    // Notes are compared after trimming, so blanks around "Fold only" are no change, while the
    // line break inside "No starch\nFold" is kept. Notes of blanks alone remove the stored ones
    // and are logged as note "". Several changes share one entry, with the parts in a fixed order:
    // customer, ready-by, note, discount.
    const std::vector<Case> cases = {
        {"nothing changed", false, none, "Fold only", none, ""},
        {"the same notes with blanks around them", false, none, "  Fold only \n", none, ""},
        {"the same ready-by and discount given again", false, at(kNow + kDay), "Fold only", 200, ""},
        {"the customer", true, none, "Fold only", none, "Edited #0007: customer Ada Obi → Bola Ade"},
        {"the ready-by", false, newDue, "Fold only", none, "Edited #0007: " + ready},
        {"the notes, trimmed", false, none, "  No starch\nFold ", none, "Edited #0007: note \"No starch\nFold\""},
        {"the notes removed", false, none, "   ", none, "Edited #0007: note \"\""},
        {"the discount", false, none, "Fold only", 450, "Edited #0007: discount ₦200 → ₦450"},
        {"everything, in order",
         true,
         newDue,
         "Hang",
         0,
         "Edited #0007: customer Ada Obi → Bola Ade; " + ready + "; note \"Hang\"; discount ₦200 → ₦0"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        struct Result : Outcome {
            std::string userId;
            std::string oldCustomer;
            std::string newCustomer;
        };
        const auto r = run([&](sql::Connection& c) {
            const auto user = addUser(c, "manager");
            Result out;
            out.oldCustomer = addCustomer(c, "Ada Obi", "2348000000001");
            out.newCustomer = addCustomer(c, "Bola Ade", "2348000000002");
            const auto id = addOrder(c, out.oldCustomer, {.discount = 200, .notes = "Fold only"});
            // Starting from 3 shows that the stored number is raised by one, to 4, even when four
            // fields change at once, and is not set to a fixed value.
            c.execute("UPDATE orders SET revision = 3 WHERE id = ?", {id});
            clock.advance(90'000);
            out.before = orderRow(c, id);
            OrderEdit edit{.discount = tc.discount, .dueAt = tc.dueAt, .notes = tc.notes};
            // customerId stays absent unless the case changes it, and an absent customer means the
            // stored one is kept.
            if (tc.newCustomer)
                edit.customerId = out.newCustomer;
            out.refusal = editOrder(c, id, user, edit);
            out.after = orderRow(c, id);
            out.log = entries(c, id);
            out.now = sql::DateTime::fromMs(clock.nowMs());
            out.userId = user.id;
            return out;
        });
        ASSERT_EQ(r.refusal, none);
        EXPECT_EQ(r.after.updatedAt, r.now) << "written on every save";
        // The total follows the discount: 1000 - 450 = 550 after a new one, 800 while it stays at
        // 200.
        EXPECT_EQ(r.after.total, r.after.subtotal - r.after.discount);
        EXPECT_EQ(r.after.customerId, tc.newCustomer ? r.newCustomer : r.oldCustomer);
        EXPECT_EQ(r.after.dueAt, tc.dueAt.value_or(r.before.dueAt));
        // blankToNull gives the expected form: the trimmed text, or none when there are only
        // blanks.
        EXPECT_EQ(r.after.notes, shell::blankToNull(tc.notes));
        EXPECT_EQ(r.after.discount, tc.discount.value_or(200));
        if (tc.details.empty()) {
            EXPECT_EQ(r.after.revision, 3);
            EXPECT_TRUE(r.log.empty());
        } else {
            EXPECT_EQ(r.after.revision, 4);
            // Stops before log[0] is read if there is no entry, and rules out a separate entry for
            // each changed field.
            ASSERT_EQ(r.log.size(), 1u);
            EXPECT_EQ(r.log[0].action, "order_edited");
            EXPECT_EQ(r.log[0].details, tc.details);
            EXPECT_EQ(r.log[0].userId, std::optional(r.userId));
        }
    }
}

// A live line that names a package ties the order to its customer, whether it sells the package or
// draws on it. Moving the order would leave the package with one customer and its use with
// another. Once that line is removed the order can move, and choosing the same customer again is
// no move at all.
TEST_F(OrderEditingDb, AnOrderWithAPackageLineKeepsItsCustomer)
{
    struct Case {
        const char* name;
        std::optional<std::string> kind; // the line drawing on or selling the package
        bool removed;
        bool sameCustomer;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a clothes line drawn from a package", none, false, false, true},
        {"the package sold on the order", "package", false, false, true},
        {"a pickup drawn from a package", "pickup", false, false, true},
        {"the package line was removed", none, true, false, false},
        {"the order's own customer chosen again", none, false, true, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto r = run([&](sql::Connection& c) {
            // A cashier is enough here, since changing the customer or the notes needs no manager.
            const auto user = addUser(c, "cashier");
            const auto ada = addCustomer(c, "Ada Obi", "2348000000001");
            const auto bola = addCustomer(c, "Bola Ade", "2348000000002");
            const auto id = addOrder(c, ada, {});
            // An ordinary line stands beside the package line, so finding one line without a
            // package must not settle the question.
            addLine(c, id, none, none);
            addLine(c, id, tc.kind, addPackage(c, ada), tc.removed);
            const auto before = test::snapshotDatabase(c);
            Outcome out;
            // The note changes in each case, so a refused customer must hold it back too. Choosing
            // the same customer still leaves an entry, which names the note alone.
            out.refusal = editOrder(c, id, user, OrderEdit{.customerId = tc.sameCustomer ? ada : bola, .notes = "x"});
            out.unchanged = test::snapshotDatabase(c) == before;
            out.after = orderRow(c, id);
            out.log = entries(c, id);
            // Nothing else uses before in this test, so its customerId carries the customer
            // expected after the save.
            out.before.customerId = tc.sameCustomer ? ada : bola;
            return out;
        });
        if (tc.refused) {
            EXPECT_EQ(r.refusal, std::optional(keepsItsCustomerMessage("Ada Obi")));
            EXPECT_TRUE(r.unchanged);
        } else {
            EXPECT_EQ(r.refusal, none);
            EXPECT_EQ(r.after.customerId, r.before.customerId);
            ASSERT_EQ(r.log.size(), 1u);
            EXPECT_EQ(r.log[0].details, tc.sameCustomer ? "Edited #0007: note \"x\""
                                                        : "Edited #0007: customer Ada Obi → Bola Ade; note \"x\"");
        }
    }
    // Pins the full wording, which the cases above compare only with the function's own result.
    EXPECT_EQ(keepsItsCustomerMessage("Ada Obi"),
              "This order uses or sells a package of Ada Obi, so it stays theirs. Wrong customer: cancel it and "
              "enter it again.");
}

TEST_F(OrderEditingDb, ACancelledOrCollectedOrderIsNotEdited)
{
    struct Case {
        const char* name;
        const char* column;
        std::string message;
    };
    // The time alone is enough for an order to count as cancelled: the second case sets
    // cancelled_at and leaves the status as it was. A collected order gets a message of its own.
    const std::vector<Case> cases = {
        {"cancelled", "status = 'cancelled', cancelled_at = 1", orderIsCancelledMessage("0007")},
        {"cancelled on an older device (time only)", "cancelled_at = 1", orderIsCancelledMessage("0007")},
        {"collected", "status = 'collected', collected_at = 1", orderWasCollectedMessage("0007")},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto r = run([&](sql::Connection& c) {
            // An owner may change the discount, so the refusal can't come from a missing right.
            const auto user = addUser(c, "owner");
            const auto id = addOrder(c, addCustomer(c, "Ada", "2348000000001"), {});
            // The SET part is joined in as text because SQL parameters can stand for values but
            // not for column names; the id is still bound.
            c.execute(std::string("UPDATE orders SET ") + tc.column + " WHERE id = ?", {id});
            const auto bola = addCustomer(c, "Bola", "2348000000002");
            const auto before = test::snapshotDatabase(c);
            Outcome out;
            // Changes four fields at once, so one of them slipping through would show in the
            // snapshot.
            out.refusal = editOrder(c, id, user,
                                    OrderEdit{.customerId = bola, .discount = 100, .dueAt = at(kNow), .notes = "late"});
            out.unchanged = test::snapshotDatabase(c) == before;
            return out;
        });
        EXPECT_EQ(r.refusal, std::optional(tc.message));
        EXPECT_TRUE(r.unchanged);
    }
}

TEST_F(OrderEditingDb, AMissingOrderOrCustomerFailsTheSave)
{
    run([&](sql::Connection& c) {
        const auto user = addUser(c, "owner");
        const auto id = addOrder(c, addCustomer(c, "Ada", "2348000000001"), {});
        EXPECT_THROW(editOrder(c, "no-such-order", user, OrderEdit{}), std::runtime_error);
        EXPECT_THROW(editOrder(c, id, user, OrderEdit{.customerId = std::string("no-such-customer")}),
                     std::runtime_error);
        // The negative discount is told apart from the missing rows by its type:
        // std::invalid_argument is not a std::runtime_error, so neither check would accept the
        // other's exception.
        EXPECT_THROW(editOrder(c, id, user, OrderEdit{.discount = -1}), std::invalid_argument);
        // Checked after the three failed calls, so none of them may have raised the revision or
        // left an entry behind.
        EXPECT_EQ(orderRow(c, id).revision, 0);
        EXPECT_TRUE(entries(c, id).empty());
        return 0;
    });
}

// ---------------------------------------------------------------------------------------------
// The dialog's plain parts

QDate localDay(std::int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).date(); }

TEST(OrderEditingRange, TheDayPickerOffersSixtyDaysEachWayWidenedToTheCurrentReadyBy)
{
    const ManualClock clock(test::DatabaseFixture::kDefaultNowMs);
    const QDate today = localDay(kNow);
    struct Case {
        const char* name;
        std::int64_t current;
        QDate first;
        QDate last;
    };
    // The usual range is 60 days either side of today with both ends included, so a ready-by
    // exactly 60 days ahead widens nothing. One further away moves just the end it lies beyond:
    // 100 days ago becomes the first day, while the last stays at today + 60.
    const std::vector<Case> cases = {
        {"tomorrow", kNow + kDay, today.addDays(-60), today.addDays(60)},
        {"yesterday", kNow - kDay, today.addDays(-60), today.addDays(60)},
        {"exactly 60 days ahead", kNow + 60 * kDay, today.addDays(-60), today.addDays(60)},
        {"100 days ago", kNow - 100 * kDay, localDay(kNow - 100 * kDay), today.addDays(60)},
        {"200 days ahead", kNow + 200 * kDay, today.addDays(-60), localDay(kNow + 200 * kDay)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto range = readyByRange(at(tc.current), clock);
        const QDateTime local = QDateTime::fromSecsSinceEpoch(tc.current, Qt::LocalTime);
        EXPECT_EQ(range.first, tc.first);
        EXPECT_EQ(range.last, tc.last);
        EXPECT_EQ(range.start, local.date());
        EXPECT_EQ(range.hour, local.time().hour());
        EXPECT_EQ(range.minute, local.time().minute());
        // Whatever the ready-by, the day the picker opens on must lie within its own limits.
        EXPECT_LE(range.first, range.start);
        EXPECT_GE(range.last, range.start);
    }
}

TEST(OrderEditingRange, APickedDayAndTimeIsThatLocalMinute)
{
    const QDate day(2026, 3, 14);
    const auto t = readyByAt(day, 16, 45);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(t.ms, Qt::LocalTime);
    // The moment is turned back into local time and compared by parts, so the expected values
    // don't depend on the machine's time zone.
    EXPECT_EQ(local.date(), day);
    EXPECT_EQ(local.time(), QTime(16, 45, 0));
    EXPECT_EQ(t.ms % 60'000, 0);
}

struct FormCase {
    const char* name;
    std::string customerId;
    std::int64_t dueAt;
    std::string discountText;
    bool manager;
    // Holds either the edit to save or the text that refuses the field. Comparing the variants
    // also checks which of the two came back.
    std::variant<OrderEdit, std::string> want;
};

TEST(OrderEditingForm, TheChangesAreWorkedOutFromWhatTheDialogHolds)
{
    // This is a plain test without the fixture, so it needs its own guard around the currency
    // changes.
    test::KeepCurrencyAndCountry keep;
    // The form is compared with this order: a customer or ready-by equal to the one here is left
    // out of the edit, so the save keeps it.
    db::Order order;
    order.customerId = "ada";
    order.dueAt = at(kNow);
    order.discount = 500;
    const auto edit = [](std::optional<std::string> customer, std::optional<std::int64_t> discount,
                         std::optional<std::int64_t> due) {
        return OrderEdit{.customerId = std::move(customer),
                         .discount = discount,
                         .dueAt = due ? std::optional(at(*due)) : none,
                         .notes = "Fold"};
    };
    // The same typed text means different stored numbers: "1,500" is 1500 in naira but 150,000 in
    // dollars, where amounts are kept in cents. Running the table in both shows that the refusals
    // hold with and without decimals.
    for (const char* currency : {"NGN", "USD"}) {
        shell::setCurrentCurrency(shell::findCurrency(currency));
        const bool cents = std::string(currency) == "USD";
        // The upper limit is the largest signed 64-bit number. In dollars it is typed as
        // 92233720368547758.07, and .08 is one cent too many. Grouping commas and the currency's
        // sign are accepted as part of an amount, so a huge number with them is refused for its
        // size. A manager's blank field means a discount of 0, while a cashier's text is left out
        // of the edit whatever it says.
        const std::vector<FormCase> cases = {
            {"nothing changed, cashier", "ada", kNow, "5", false, edit(none, none, none)},
            {"the order's own customer chosen again", "ada", kNow, "", false, edit(none, none, none)},
            {"another customer", "bola", kNow, "", false, edit("bola", none, none)},
            {"another ready-by", "ada", kNow + 60, "", false, edit(none, none, kNow + 60)},
            {"a cashier's typed discount is ignored", "ada", kNow, "900", false, edit(none, none, none)},
            {"a manager's blank field", "ada", kNow, "", true, edit(none, 0, none)},
            {"a manager's field of blanks", "ada", kNow, "  ", true, edit(none, 0, none)},
            {"a manager's amount", "ada", kNow, "1,500", true, edit(none, cents ? 150'000 : 1500, none)},
            {"a manager's largest amount", "ada", kNow, cents ? "92233720368547758.07" : "9223372036854775807", true,
             edit(none, 9'223'372'036'854'775'807, none)},
            {"one past 64 bits", "ada", kNow, cents ? "92233720368547758.08" : "9223372036854775808", true,
             std::string(kDiscountTooLarge)},
            {"far past 64 bits", "ada", kNow, "99999999999999999999999999", true, std::string(kDiscountTooLarge)},
            {"no digits", "ada", kNow, "abc", true, std::string(kDiscountNotAnAmount)},
            // Digits among letters or signs are no amount, never one too large.
            {"digits and letters", "ada", kNow, "100abc", true, std::string(kDiscountNotAnAmount)},
            {"a letter O among zeros", "ada", kNow, "1O0O", true, std::string(kDiscountNotAnAmount)},
            {"a scanned tag", "ada", kNow, "VP:0001-1", true, std::string(kDiscountNotAnAmount)},
            {"a minus", "ada", kNow, "-100", true, std::string(kDiscountNotAnAmount)},
            {"in brackets", "ada", kNow, "(100)", true, std::string(kDiscountNotAnAmount)},
            {"an exponent", "ada", kNow, "1e5", true, std::string(kDiscountNotAnAmount)},
            {"a huge number after a letter", "ada", kNow, "x99999999999999999999999999", true,
             std::string(kDiscountNotAnAmount)},
            {"a huge number with the sign", "ada", kNow, cents ? "$ 99999999999999999999999999" : "₦ 99999999999999999999999999",
             true, std::string(kDiscountTooLarge)},
            {"grouped and huge", "ada", kNow, "99,999,999,999,999,999,999,999", true, std::string(kDiscountTooLarge)},
        };
        for (const auto& tc : cases) {
            SCOPED_TRACE(std::string(currency) + ": " + tc.name);
            const auto got = orderEditFromForm(order, EditOrderForm{.customerId = tc.customerId,
                                                                    .dueAt = at(tc.dueAt),
                                                                    .notes = "Fold",
                                                                    .discountText = tc.discountText,
                                                                    .manager = tc.manager});
            EXPECT_EQ(got, tc.want);
        }
    }
    // Set again so that the checks below, which count in cents, don't rely on the currency the
    // loop ended with.
    shell::setCurrentCurrency(shell::findCurrency("USD"));
    EXPECT_EQ(orderEditFromForm(order, {.customerId = "ada", .dueAt = at(kNow), .discountText = "1.2.3", .manager = true}),
              (std::variant<OrderEdit, std::string>(std::string(kDiscountNotAnAmount))));
    // Zero is shown as a blank field, the counterpart of reading a manager's blank field as 0.
    EXPECT_EQ(discountFieldText(0), "");
    // Decimals appear only when there are cents to show: 150,050 gives 1500.50 and 150,000 gives
    // 1500, both without grouping commas.
    EXPECT_EQ(discountFieldText(150'050), "1500.50");
    EXPECT_EQ(discountFieldText(150'000), "1500");
}

} // namespace
