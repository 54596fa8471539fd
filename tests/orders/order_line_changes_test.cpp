/*
 * Runs the removal and the changing of one order line against a real SQLite database. Each
 * database test stores an order through addOrderWithLine, calls removeOrderItem or
 * changeOrderItem, then compares the returned refusal, the stored rows and the activity log with
 * what the case expects. A refusal is an optional text, empty on success. Where a call must write
 * nothing, snapshot() is taken after the rows are stored and again after the call, and the two
 * must match.
 */
#include "orders/order_line_changes.h"

#include "database/tables/all_tables.h"
#include "orders/orders_db_fixture.h"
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
// Whole seconds, because at() takes seconds while the fixture's default time is in milliseconds.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;

sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

// The defaults describe one counted shirt priced at 0, so a case names only what matters to it.
// The cases use designated initialisers, which C++ requires in declaration order, so moving a
// field here breaks them.
struct Line {
    std::string name = "Shirt";
    std::int64_t qty = 1;
    std::int64_t unitPrice = 0;
    // When set, the line's amount is weight times unitPrice and qty plays no part: 2.5 kg at 1,000
    // is 2,500.
    std::optional<double> weightKg = {};
    std::optional<std::string> kind = {};
    bool soldPackage = false; // a package line whose package had replaced an older one
    std::optional<std::string> serviceId = {};
    std::optional<std::string> notes = {};
    std::optional<std::string> speed = {};
};

// What a test needs to find the stored rows again in a later run. The two package ids are either
// both set or both empty, following Line::soldPackage.
struct Stored {
    db::User actor;
    std::string orderId;
    std::string lineId;
    std::optional<std::string> soldPackage;
    std::optional<std::string> olderPackage;
};

Stored addOrderWithLine(sql::Connection& c, const std::string& role, std::int64_t subtotal, std::int64_t paid,
                        const Line& line)
{
    // Rows go in by dependency: the order needs the customer's id, the packages need the customer
    // and the order, and the line needs the order and perhaps the sold package. The subtotal comes
    // from the caller and isn't summed from the line, so an order of 1,000 may hold one line of
    // 200. The code under test must therefore adjust the subtotal by a difference, since adding up
    // the stored lines would give another figure.
    Stored s;
    s.actor = c.insertReturning(db::UsersCompanion::insert("Bisi", role, "h", "s"));
    db::CustomersCompanion cu;
    cu.name = std::string("Ada");
    cu.phone = std::string("2348000000000");
    const auto customer = c.insertReturning(cu).id;
    auto o = db::OrdersCompanion::insert("0001", customer, at(kNow + 86'400), subtotal, subtotal);
    o.paid = paid;
    s.orderId = c.insertReturning(o).id;
    // The stored service name is fixed as "Wash", which is why the change log expects "Wash → Dry
    // clean".
    auto item = db::OrderItemsCompanion::insert(s.orderId, line.name, "Wash", line.qty, line.unitPrice, "0001-1");
    item.weightKg = line.weightKg;
    item.kind = line.kind;
    item.serviceId = line.serviceId;
    item.notes = line.notes;
    item.speed = line.speed;
    if (line.soldPackage) {
        auto older = db::CustomerPackagesCompanion::insert(customer, "Family", 5000, at(kNow - 86'400),
                                                           at(kNow + 86'400), "[]");
        // Already closed ten minutes before kNow, as a replaced package is. The removal test
        // expects this to be cleared again.
        older.closedAt = at(kNow - 600);
        s.olderPackage = c.insertReturning(older).id;
        auto sold = db::CustomerPackagesCompanion::insert(customer, "Family", 5000, at(kNow), at(kNow + 86'400), "[]");
        sold.orderId = s.orderId;
        // This link leads from the sold package back to the one to reopen. The line itself points
        // only to the sold package.
        sold.replacesId = s.olderPackage;
        s.soldPackage = c.insertReturning(sold).id;
        item.customerPackageId = s.soldPackage;
    }
    s.lineId = c.insertReturning(item).id;
    return s;
}

class OrderLineChangesDb : public test::NairaShopDb {};

TEST(QtyText, CountOrWeight)
{
    db::OrderItem counted;
    counted.qty = 3;
    db::OrderItem weighed;
    // A weighed line still carries a quantity of 1, so the weight has to win over the count in the
    // text.
    weighed.qty = 1;
    weighed.weightKg = 2.5;
    EXPECT_EQ(qtyText(counted), "3 x");
    EXPECT_EQ(qtyText(weighed), "2.5 kg");
}

// ---------------------------------------------------------------------------------------------
// removeOrderItem

TEST_F(OrderLineChangesDb, RemovingALineLowersTheSubtotalAndLogsIt)
{
    struct Case {
        const char* name;
        std::string role;
        std::int64_t subtotal;
        std::int64_t paid;
        Line line;
        std::int64_t subtotalAfter;
        std::string details;
    };
    // Amounts are quantity or weight times unit price. In the first case 2 x 100 = 200 comes off
    // 1,000 and leaves 800, exactly what was paid, which is still allowed. The weighed line takes
    // 2.5 x 1,000 = 2,500 off 3,000 and leaves 500.
    const std::vector<Case> cases = {
        {"paid 800 of 1,000, a line of 200", "manager", 1000, 800, {.qty = 2, .unitPrice = 100}, 800,
         "Removed 2 x Shirt (₦200) from #0001"},
        {"a line drawn from a package", "owner", 1000, 0, {.qty = 1, .unitPrice = 0}, 1000,
         "Removed 1 x Shirt (₦0) from #0001"},
        {"a weighed line", "manager", 3000, 0, {.name = "Mixed load", .unitPrice = 1000, .weightKg = 2.5}, 500,
         "Removed 2.5 kg Mixed load (₦2,500) from #0001"},
        {"a package sale", "owner", 5000, 0,
         {.name = "Family package", .unitPrice = 5000, .kind = "package", .soldPackage = true}, 0,
         "Removed 1 x Family package (₦5,000) from #0001"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto r = run([&](sql::Connection& c) {
            const auto s = addOrderWithLine(c, tc.role, tc.subtotal, tc.paid, tc.line);
            // Moves time one minute past the moment the rows were dated from, so a closing or
            // deletion time equal to now can only come from the removal.
            clock.advance(60'000);
            const auto now = sql::DateTime::fromMs(clock.nowMs());
            const auto refusal = removeOrderItem(c, s.lineId, s.actor);
            const auto order = *c.selectOne<db::Order>("WHERE id = ?", {s.orderId});
            // Removal marks the row with deletedAt and keeps it, so the line can still be read by
            // its id.
            const auto line = *c.selectOne<db::OrderItem>("WHERE id = ?", {s.lineId});
            const auto activity = c.select<db::Activity>("WHERE order_id = ?", {s.orderId});
            std::optional<sql::DateTime> soldClosed, olderClosed;
            if (s.soldPackage) {
                soldClosed = c.selectOne<db::CustomerPackage>("WHERE id = ?", {*s.soldPackage})->closedAt;
                olderClosed = c.selectOne<db::CustomerPackage>("WHERE id = ?", {*s.olderPackage})->closedAt;
            }
            return std::tuple{refusal, order, line, activity, now, s, soldClosed, olderClosed};
        });
        const auto& [refusal, order, line, activity, now, s, soldClosed, olderClosed] = r;
        EXPECT_EQ(refusal, none);
        EXPECT_EQ(line.deletedAt, std::optional(now));
        EXPECT_EQ(order.subtotal, tc.subtotalAfter);
        EXPECT_EQ(order.total, tc.subtotalAfter);
        EXPECT_EQ(order.revision, 1) << "raised even when the amount was 0";
        // An assertion that stops the test, because the lines below read activity[0] and need it
        // to exist.
        ASSERT_EQ(activity.size(), 1u);
        EXPECT_EQ(activity[0].action, "item_removed");
        EXPECT_EQ(activity[0].details, tc.details);
        EXPECT_EQ(activity[0].userId, std::optional(s.actor.id));
        if (tc.line.soldPackage) {
            EXPECT_EQ(soldClosed, std::optional(now)) << "the package sold on the line is closed";
            EXPECT_EQ(olderClosed, none) << "the one it had replaced is open again";
        }
    }
}

TEST_F(OrderLineChangesDb, RefusedRemovalsWriteNothing)
{
    struct Case {
        const char* name;
        std::string role;
        std::int64_t paid;
        std::string setup; // SQL run on the stored rows before the removal
        std::string refusal;
    };
    // In the first case 1,000 - 300 = 700 is less than the 800 paid. In the demotion case s.actor
    // still says manager while the users row says cashier, so the role has to be read from the
    // database, not from the object passed in.
    const std::vector<Case> cases = {
        {"paid 800 of 1,000, a line of 300", "manager", 800, "", std::string(kPaidMoreThanNewTotal)},
        {"a cashier", "cashier", 0, "", std::string(kOnlyManagerRemovesLines)},
        {"a manager made a cashier since sign-in", "manager", 0, "UPDATE users SET role = 'cashier'",
         std::string(kOnlyManagerRemovesLines)},
        {"a removed line", "manager", 0, "UPDATE order_items SET deleted_at = 1", std::string(kLineAlreadyRemoved)},
        {"a cancelled order", "owner", 0, "UPDATE orders SET status = 'cancelled', cancelled_at = 1",
         "Order #0001 is cancelled."},
        {"a collected order", "owner", 0, "UPDATE orders SET status = 'collected', collected_at = 1",
         "Order #0001 was already collected."},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto s = run([&](sql::Connection& c) {
            c.execute("DELETE FROM users");
            auto out = addOrderWithLine(c, tc.role, 1000, tc.paid, {.qty = 1, .unitPrice = 300});
            if (!tc.setup.empty())
                c.execute(tc.setup);
            return out;
        });
        // Taken after the setup SQL, so the setup's own writes count as the starting state.
        const auto before = snapshot();
        const auto refusal = run([&](sql::Connection& c) { return removeOrderItem(c, s.lineId, s.actor); });
        EXPECT_EQ(refusal, std::optional(tc.refusal));
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(OrderLineChangesDb, ASecondRemovalWritesNothing)
{
    const auto s = run([](sql::Connection& c) {
        return addOrderWithLine(c, "manager", 1000, 0, {.qty = 1, .unitPrice = 300});
    });
    EXPECT_EQ(run([&](sql::Connection& c) { return removeOrderItem(c, s.lineId, s.actor); }), none);
    // The first removal has brought 1,000 down to 700. Lowering it again would give 400 and show
    // up as a difference.
    const auto before = snapshot();
    EXPECT_EQ(run([&](sql::Connection& c) { return removeOrderItem(c, s.lineId, s.actor); }),
              std::optional<std::string>(kLineAlreadyRemoved));
    EXPECT_EQ(snapshot(), before) << "the subtotal is lowered once";
}

TEST_F(OrderLineChangesDb, AFailedRemovalLeavesEverythingAsBefore)
{
    // One write of the removal is made to fail in each round: first the log entry, then the
    // package update. The line is a package sale so that the second kind of write takes place at
    // all.
    for (const std::string trigger :
         {"BEFORE INSERT ON main.activity_log", "BEFORE UPDATE ON main.customer_packages"}) {
        SCOPED_TRACE(trigger);
        const auto s = run([&](sql::Connection& c) {
            // The trigger from the previous round would still hold the name, and creating it again
            // would fail.
            c.execute("DROP TRIGGER IF EXISTS temp.refuse");
            auto out = addOrderWithLine(c, "manager", 5000, 0,
                                        {.name = "Family package", .unitPrice = 5000, .kind = "package",
                                         .soldPackage = true});
            // In SQLite, ABORT undoes only the refused statement. An unchanged snapshot therefore
            // means the removal's earlier writes were rolled back as well.
            c.execute("CREATE TEMP TRIGGER refuse " + trigger +
                      " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
            return out;
        });
        const auto before = snapshot();
        EXPECT_THROW(run([&](sql::Connection& c) { return removeOrderItem(c, s.lineId, s.actor); }), sql::SqlError);
        EXPECT_EQ(snapshot(), before);
    }
}

// ---------------------------------------------------------------------------------------------
// changeOrderItem

db::Service service(std::string id, std::string name)
{
    // Only the id and name are filled in. A new price reaches changeOrderItem as its own argument.
    db::Service s;
    s.id = std::move(id);
    s.name = std::move(name);
    return s;
}

TEST_F(OrderLineChangesDb, ChangingALineStoresWhatDiffersAndLogsEachPart)
{
    struct Case {
        const char* name;
        Line line;
        std::int64_t paid;
        // The full new note, not an addition. It is trimmed before comparing, so " torn " equals
        // "torn", and a blank one clears the stored note.
        std::string note;
        // Empty means the line keeps its service.
        std::optional<db::Service> service;
        // Unlike service and price, empty here is a value of its own: it means normal speed, and
        // turns an express line back to normal.
        std::optional<std::string> speed;
        // Empty keeps the current unit price, while 0 is a real price.
        std::optional<std::int64_t> price;
        std::int64_t subtotalAfter; // of a subtotal of 1,000
        std::string details;        // "" when nothing was to be written
    };
    const Line shirt{.qty = 2, .unitPrice = 200, .serviceId = "wash", .notes = "torn", .speed = "express"};
    // The subtotal moves by the new amount less the old one. Two shirts going from 200 to 300 turn
    // 400 into 600, so 1,000 becomes 1,200. The load goes from 2.5 x 100 = 250 to 2.5 x 120 = 300,
    // giving 1,050. Two shirts going down to 100 each give 800, which equals what was paid and is
    // accepted.
    const std::vector<Case> cases = {
        {"nothing changed", shirt, 0, " torn ", service("wash", "Wash"), "express", none, 1000, ""},
        {"the same price given again", shirt, 0, "torn", none, "express", 200, 1000, ""},
        {"a new note", shirt, 0, "button missing", none, "express", none, 1000,
         "Changed 2 x Shirt on #0001: note \"button missing\""},
        {"the note cleared", shirt, 0, "  ", none, "express", none, 1000, "Changed 2 x Shirt on #0001: note \"\""},
        {"another service and price", shirt, 0, "torn", service("dry", "Dry clean"), "express", 300, 1200,
         "Changed 2 x Shirt on #0001: Wash → Dry clean; ₦200 → ₦300 each"},
        {"a covered line made express costs the surcharge", {.qty = 1, .unitPrice = 0, .serviceId = "wash"}, 0, "",
         none, "express", 500, 1500, "Changed 1 x Shirt on #0001: speed normal → express; ₦0 → ₦500 each"},
        {"a covered line back to normal", {.qty = 1, .unitPrice = 500, .serviceId = "wash", .speed = "express"}, 0,
         "", none, none, 0, 500, "Changed 1 x Shirt on #0001: speed express → normal; ₦500 → ₦0 each"},
        {"a weighed line repriced", {.name = "Load", .unitPrice = 100, .weightKg = 2.5, .serviceId = "wash"}, 0, "",
         none, none, 120, 1050, "Changed 2.5 kg Load on #0001: ₦100 → ₦120 each"},
        {"down to exactly what was paid", shirt, 800, "torn", none, "express", 100, 800,
         "Changed 2 x Shirt on #0001: ₦200 → ₦100 each"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The actor is a cashier throughout: changing a line is open to that role, though removing
        // one is not.
        const auto s = run([&](sql::Connection& c) { return addOrderWithLine(c, "cashier", 1000, tc.paid, tc.line); });
        const auto before = snapshot();
        const auto r = run([&](sql::Connection& c) {
            clock.advance(60'000);
            const auto refusal = changeOrderItem(c, s.lineId, s.actor.id, tc.note, tc.service, tc.speed, tc.price);
            return std::tuple{refusal, *c.selectOne<db::Order>("WHERE id = ?", {s.orderId}),
                              *c.selectOne<db::OrderItem>("WHERE id = ?", {s.lineId}),
                              c.select<db::Activity>("WHERE order_id = ?", {s.orderId})};
        });
        const auto& [refusal, order, line, activity] = r;
        EXPECT_EQ(refusal, none);
        if (tc.details.empty()) {
            // The whole snapshot is compared, so a call that changes nothing may not raise the
            // revision or add a log entry either.
            EXPECT_EQ(snapshot(), before) << "nothing to write";
            continue;
        }
        EXPECT_EQ(order.subtotal, tc.subtotalAfter);
        EXPECT_EQ(order.total, tc.subtotalAfter);
        EXPECT_EQ(order.revision, 1);
        EXPECT_EQ(line.unitPrice, tc.price.value_or(tc.line.unitPrice));
        EXPECT_EQ(line.speed, tc.speed);
        EXPECT_EQ(line.notes, shell::blankToNull(tc.note));
        if (tc.service) {
            EXPECT_EQ(line.serviceId, std::optional(tc.service->id));
            // The line stores the service's name beside its id, so both have to change together.
            EXPECT_EQ(line.serviceName, tc.service->name);
        }
        ASSERT_EQ(activity.size(), 1u);
        EXPECT_EQ(activity[0].action, "item_edited");
        EXPECT_EQ(activity[0].details, tc.details);
        EXPECT_EQ(activity[0].userId, std::optional(s.actor.id));
    }
}

TEST_F(OrderLineChangesDb, RefusedChangesWriteNothing)
{
    struct Case {
        const char* name;
        std::int64_t paid;
        std::string setup;
        std::string note;
        std::optional<std::int64_t> price;
        std::string refusal;
    };
    // In the first case the line drops from 300 to 100, so 1,000 becomes 800, below the 1,000
    // paid. The second changes nothing, yet is refused because 1,001 is already above 1,000, so
    // the payment check has to come before the early exit for unchanged lines. The last three pass
    // a new note, so there is a real change to refuse.
    const std::vector<Case> cases = {
        {"below what was paid", 1000, "", "", 100, std::string(kPaidMoreThanNewTotal)},
        {"already below what was paid, nothing changed", 1000, "UPDATE orders SET paid = 1001", "", none,
         std::string(kPaidMoreThanNewTotal)},
        {"a removed line", 0, "UPDATE order_items SET deleted_at = 1", "new note", none,
         std::string(kLineAlreadyRemoved)},
        {"a cancelled order", 0, "UPDATE orders SET status = 'cancelled', cancelled_at = 1", "new note", none,
         "Order #0001 is cancelled."},
        {"a collected order", 0, "UPDATE orders SET status = 'collected', collected_at = 1", "new note", none,
         "Order #0001 was already collected."},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto s = run([&](sql::Connection& c) {
            c.execute("DELETE FROM order_items");
            auto out = addOrderWithLine(c, "manager", 1000, tc.paid, {.qty = 1, .unitPrice = 300});
            if (!tc.setup.empty())
                c.execute(tc.setup);
            return out;
        });
        const auto before = snapshot();
        const auto refusal = run([&](sql::Connection& c) {
            // The stored line has no speed, so passing none for it asks for no change. Only the
            // note and the price can differ.
            return changeOrderItem(c, s.lineId, s.actor.id, tc.note, none, none, tc.price);
        });
        EXPECT_EQ(refusal, std::optional(tc.refusal));
        EXPECT_EQ(snapshot(), before);
    }
}

} // namespace
