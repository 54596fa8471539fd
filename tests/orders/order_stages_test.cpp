/*
 * Checks how an order's status maps to a stage of the shop's workflow, and what is written when an
 * order changes stage. The first tests work on values in memory: the position, name and successor
 * of a status, and the text that names an order's speeds. The StagesDb tests then store an order,
 * change it through setOrderStatus or commitStageChange, and read back the row and the activity
 * entries. A refused change is checked by comparing snapshots of the database taken before and
 * after it. The clock is moved by hand, so the expected times are exact.
 */
#include "orders/order_stages.h"

#include "database/tables/all_tables.h"
#include "shell/country_currency.h"
#include "shell/speeds.h"
#include "support/database_fixture.h"
#include "support/database_snapshot.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;

constexpr std::nullopt_t none = std::nullopt;
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;
using Text = std::optional<std::string>;

sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

// Takes pairs of id and shown name. Their sequence is the sequence of the stages, so the position
// in the list is the index the tests expect.
shell::Workflow workflowOf(std::vector<std::pair<std::string, std::string>> stages)
{
    shell::Workflow w;
    for (auto& [id, name] : stages)
        w.stages.push_back({id, name});
    return w;
}

const shell::Workflow kFiveStages = workflowOf(
    {{"received", "Received"}, {"washing", "Washing"}, {"ironing", "Ironing"}, {"ready", "Ready"}, {"collected", "Collected"}});
// Has no working stage between received and ready, so a status the workflow does not know falls
// back on received itself. The changed names show that the text comes from the workflow and not
// from the id.
const shell::Workflow kThreeStages = workflowOf({{"received", "In"}, {"ready", "Ready"}, {"collected", "Out"}});

TEST(OrderStages, PositionNameAndNextStageOfEachStatus)
{
    struct Case {
        const char* name;
        // A reference, so the workflow must outlive the table. The cases bind to constants of this
        // namespace and to the default workflow.
        const shell::Workflow& workflow;
        std::string status;
        std::size_t index;
        std::string stageName;
        Text next;
        bool inProgress;
    };
    const shell::Workflow& standard = shell::defaultWorkflow();
    // A status that is not a stage takes the place just before ready. With ready at 2, 3 and 1 in
    // the standard, five-stage and three-stage workflows, that gives 1, 2 and 0, and the next
    // stage is ready. "cancelled" shares this position but has its own name and does not count as
    // in progress.
    const std::vector<Case> cases = {
        {"received", standard, "received", 0, "Received", "washing", true},
        {"washing", standard, "washing", 1, "Washing", "ready", true},
        {"ready", standard, "ready", 2, "Ready", "collected", false},
        {"collected is the last stage", standard, "collected", 3, "Collected", none, false},
        {"a removed stage sits just before ready", standard, "drying", 1, "In progress", "ready", true},
        {"cancelled sits there too", standard, "cancelled", 1, "Cancelled", "ready", false},
        {"five stages", kFiveStages, "ironing", 2, "Ironing", "ready", true},
        {"five stages, removed stage", kFiveStages, "folding", 2, "In progress", "ready", true},
        {"three stages, removed stage at received", kThreeStages, "washing", 0, "In progress", "ready", true},
        {"three stages, renamed", kThreeStages, "collected", 2, "Out", none, false},
        {"an empty status", standard, "", 1, "In progress", "ready", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell::stageIndexForStatus(c.workflow, c.status), c.index);
        EXPECT_EQ(stageName(c.workflow, c.status), c.stageName);
        const auto next = shell::nextStage(c.workflow, c.status);
        // The last stage has no successor. That is turned into none here, so both outcomes can be
        // compared as optional texts.
        EXPECT_EQ(next ? Text(next->id) : none, c.next);
        // Takes no workflow: a removed stage such as "drying" still counts as in progress, while
        // ready, collected and cancelled do not.
        EXPECT_EQ(isInProgress(c.status), c.inProgress);
    }
}

TEST(OrderStages, SpeedNamesAreDistinctInFirstSeenOrder)
{
    // The speeds are shared by the whole process, so the present ones are kept here and put back
    // at the end of the test.
    const auto before = shell::currentSpeeds();
    shell::applySpeeds({{"speeds", R"([{"id":"express","name":"Express","percent":50},)"
                                     R"({"id":"same_day","name":"Same day","percent":100}])"}});
    struct Case {
        const char* name;
        std::vector<Text> speeds;
        bool oldExpressFlag;
        Text names;
    };
    // Names follow the first line that uses them and are not repeated: same_day, express, same_day
    // gives "Same day + Express". An id that is not among the applied speeds is shown as Express.
    // The flag on the order names Express when its lines carry no speed, and without either there
    // is no text at all.
    const std::vector<Case> cases = {
        {"no clothes", {}, false, none},
        {"all normal", {none, none}, false, none},
        {"two kinds, repeated", {"same_day", "express", "same_day"}, false, "Same day + Express"},
        {"an id the shop dropped", {"overnight"}, false, "Express"},
        {"an old express order without line speeds", {none}, true, "Express"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderDetails d;
        d.order.express = c.oldExpressFlag;
        for (const auto& speed : c.speeds) {
            db::OrderItem item;
            item.qty = 1;
            item.unitPrice = 100;
            item.speed = speed;
            d.items.push_back(item);
        }
        EXPECT_EQ(speedNames(d), c.names);
    }
    // Reached even when a case fails, because the loop uses EXPECT, which records the failure and
    // carries on.
    shell::applySpeeds({{"speeds", shell::speedsToJson(before)}});
}

// An order of 2,000 for Ada Obi, numbered 0042, at the given status and paid amount.
class StagesDb : public ::testing::Test, public test::DatabaseFixture {
protected:
    // The activity texts contain amounts such as ₦1,500, so the currency has to be fixed before
    // anything is logged.
    void SetUp() override { shell::setCurrentCurrency(shell::findCurrency("NGN")); }

    // The total is 2000, so the default is fully paid, 500 leaves 1500 owing and 2500 is overpaid.
    // Each call also adds a new customer of the same name. The tests reach the order by the
    // returned id, since several cases reuse the number 0042.
    std::string addOrder(const std::string& status, std::int64_t paid = 2000, const std::string& number = "0042")
    {
        return run([=](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Ada Obi");
            cu.phone = std::string("2348000000000");
            const auto customer = c.insertReturning(cu).id;
            auto set = db::OrdersCompanion::insert(number, customer, at(kNow + 86'400), 2000, 2000);
            set.status = status;
            set.paid = paid;
            return c.insertReturning(set).id;
        });
    }
    // Returns the whole row because a stage change carries the acting user, not just an id. An
    // inactive user can be stored to check that the role alone is not enough.
    db::User addUser(const std::string& role, bool active = true)
    {
        return run([=](sql::Connection& c) {
            auto u = db::UsersCompanion::insert("Bisi", role, "h", "s");
            u.active = active;
            return c.insertReturning(u);
        });
    }
    db::Order order(const std::string& id)
    {
        // Dereferences the result at once, so the id must belong to a stored order.
        return run([id](sql::Connection& c) { return *c.selectOne<db::Order>("WHERE id = ?", {id}); });
    }
    // (action, details, user) of every activity entry, oldest first.
    std::vector<std::string> activity()
    {
        return run([](sql::Connection& c) {
            std::vector<std::string> out;
            // Sorting by rowid gives the order of insertion, which the tests rely on when one
            // change logs two entries. An entry without a user shows "-".
            for (const auto& a : c.select<db::Activity>("ORDER BY rowid"))
                out.push_back(a.action + ": " + a.details + " [" + a.userId.value_or("-") + "]");
            return out;
        });
    }
    test::DatabaseSnapshot snapshot()
    {
        return run([](sql::Connection& c) { return test::snapshotDatabase(c); });
    }
    // Gives none when the change went through, or when there was nothing to change, and otherwise
    // the text of the refusal.
    std::optional<std::string> commit(const StageChange& change)
    {
        return run([change](sql::Connection& c) { return commitStageChange(c, change); });
    }

    test::KeepCurrencyAndCountry keep;
};

TEST_F(StagesDb, SetOrderStatusWritesOnlyTheColumnsOfTheNewStatus)
{
    // Holds the row as it was before, the change, and the row expected after it. The columns a
    // status does not touch are listed too, so an unwanted write shows up.
    struct Case {
        const char* name;
        std::string from;
        std::optional<std::int64_t> readyAt;     // stored before
        std::optional<std::int64_t> collectedAt; // stored before
        Text howBefore, nameBefore;
        std::string to;
        Text how, givenName;
        // Expected after the change, at kNow + 60.
        std::optional<std::int64_t> readyAfter, collectedAfter;
        Text howAfter, nameAfter;
    };
    const std::int64_t t = kNow + 60;
    // Moving to ready stamps ready_at, and moving to collected stamps collected_at; neither clears
    // the other. The collector changes only when a way of collecting is given: "delivered" with a
    // blank name replaces "Old" by null, while no choice keeps "other" and "Tunde" although the
    // time moves from kNow - 5 to t.
    const std::vector<Case> cases = {
        {"to a working stage", "received", none, none, none, none, "washing", none, none, none, none, none, none},
        {"to ready", "washing", none, none, none, none, "ready", none, none, t, none, none, none},
        {"received straight to collected leaves ready_at null", "received", none, none, none, none, "collected",
         "customer", none, none, t, "customer", none},
        {"collected for someone, name trimmed", "ready", kNow, none, none, none, "collected", "other", "  Tunde ",
         kNow, t, "other", "Tunde"},
        {"delivered with an empty rider name stores null", "ready", kNow, none, none, "Old", "collected", "delivered",
         "  ", kNow, t, "delivered", none},
        {"collected without a choice keeps who took it", "ready", kNow, kNow - 5, "other", "Tunde", "collected", none,
         none, kNow, t, "other", "Tunde"},
        {"back from collected to ready keeps the collection", "collected", kNow - 100, kNow - 50, "other", "Tunde",
         "ready", none, none, t, kNow - 50, "other", "Tunde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = addOrder(c.from);
        // The earlier state is written straight to the row, not through setOrderStatus, so the
        // setup does not depend on the function being tested.
        run([&](sql::Connection& conn) {
            db::OrdersCompanion before;
            before.readyAt = c.readyAt ? std::optional(at(*c.readyAt)) : std::nullopt;
            before.collectedAt = c.collectedAt ? std::optional(at(*c.collectedAt)) : std::nullopt;
            before.collectedHow = c.howBefore;
            before.collectedName = c.nameBefore;
            conn.update(before, "id = ?", {id});
        });
        // The clock takes milliseconds: 60'000 later is t = kNow + 60 in seconds. It is set back
        // after the call so that the next case's order is again created at kNow.
        clock.set(kNow * 1000 + 60'000);
        EXPECT_EQ(run([&](sql::Connection& conn) { return setOrderStatus(conn, id, c.to, c.how, c.givenName); }), 1);
        clock.set(kNow * 1000);
        const auto o = order(id);
        EXPECT_EQ(o.status, c.to);
        EXPECT_EQ(o.updatedAt, at(t));
        EXPECT_EQ(o.readyAt, c.readyAfter ? std::optional(at(*c.readyAfter)) : std::nullopt);
        EXPECT_EQ(o.collectedAt, c.collectedAfter ? std::optional(at(*c.collectedAfter)) : std::nullopt);
        EXPECT_EQ(o.collectedHow, c.howAfter);
        EXPECT_EQ(o.collectedName, c.nameAfter);
    }
    // The return value is the number of rows changed, so an unknown id gives 0 and no error.
    EXPECT_EQ(run([](sql::Connection& c) { return setOrderStatus(c, "no-such-order", "ready"); }), 0);
}

// The amount is the total less what is paid, and not below zero: 2000 - 500 gives 1500, while 2000
// - 2500 gives 0. A cancelled or collected order returns a reason and the amount 0, even though
// these two have 2000 unpaid.
TEST_F(StagesDb, StartCollectionReadsTheStoredBalance)
{
    const auto open = addOrder("ready", 500);
    EXPECT_EQ(run([&](sql::Connection& c) { return startCollection(c, open); }), (CollectionStart{none, 1500}));
    const auto overpaid = addOrder("ready", 2500, "0043");
    EXPECT_EQ(run([&](sql::Connection& c) { return startCollection(c, overpaid); }), (CollectionStart{none, 0}));
    const auto cancelled = addOrder("cancelled", 0, "0044");
    EXPECT_EQ(run([&](sql::Connection& c) { return startCollection(c, cancelled); }),
              (CollectionStart{"Order #0044 is cancelled.", 0}));
    const auto collected = addOrder("collected", 0, "0045");
    EXPECT_EQ(run([&](sql::Connection& c) { return startCollection(c, collected); }),
              (CollectionStart{"Order #0045 was already collected.", 0}));
}

TEST_F(StagesDb, ACollectionWritesTheStatusAndItsEntriesTogether)
{
    const auto manager = addUser("manager");
    const auto cashier = addUser("cashier");
    struct Case {
        const char* name;
        std::int64_t paid;
        std::optional<db::User> actor;
        CollectionChoice choice;
        // The balance the order was released with, as agreed before the commit. It can differ from
        // what is owed by the time the change is written.
        std::int64_t released;
        std::vector<std::string> entries; // with [user] placeholders filled below
    };
    // A customer who collects in person leaves no collected_by entry; another person or a delivery
    // does. The release entry comes first and states the balance at the commit: with 1800 paid and
    // 1500 released it says ₦200. If nothing is owed any more, no release is logged.
    const std::vector<Case> cases = {
        {"paid, the customer takes it", 2000, cashier, {"customer", none}, 0, {}},
        {"paid, someone else", 2000, cashier, {"other", "Tunde"}, 0,
         {"collected_by: #0042 collected for Ada Obi by Tunde [C]"}},
        {"delivered without a rider's name", 2000, none, {"delivered", ""}, 0,
         {"collected_by: #0042 delivered to Ada Obi [-]"}},
        {"released by a manager", 500, manager, {"delivered", "Sam"}, 1500,
         {"released_unpaid: Released #0042 to Ada Obi with ₦1,500 owing [M]",
          "collected_by: #0042 delivered to Ada Obi by Sam [M]"}},
        {"released more than is owed now", 1800, manager, {"customer", none}, 1500,
         {"released_unpaid: Released #0042 to Ada Obi with ₦200 owing [M]"}},
        {"a release that is no longer needed", 2000, manager, {"customer", none}, 1500, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the log so that activity() returns the entries of this case alone.
        run([](sql::Connection& conn) { conn.execute("DELETE FROM activity_log"); });
        const auto id = addOrder("ready", c.paid);
        EXPECT_EQ(commit({id, "collected", shell::defaultWorkflow(), c.actor, false, c.choice, c.released}), none);
        const auto o = order(id);
        EXPECT_EQ(o.status, "collected");
        EXPECT_EQ(o.collectedHow, Text(c.choice.how));
        std::vector<std::string> expected;
        // Copied, because the placeholders are replaced in place. User ids exist only once the
        // users are stored, so the table writes [M] and [C], and "[-]" stays as it is for no user.
        for (auto e : c.entries) {
            if (const auto p = e.find("[M]"); p != std::string::npos)
                e.replace(p, 3, "[" + manager.id + "]");
            if (const auto p = e.find("[C]"); p != std::string::npos)
                e.replace(p, 3, "[" + cashier.id + "]");
            expected.push_back(e);
        }
        EXPECT_EQ(activity(), expected);
        run([id](sql::Connection& conn) { conn.execute("DELETE FROM orders WHERE id = ?", {id}); });
    }
}

TEST_F(StagesDb, ARefusedChangeWritesNothing)
{
    const auto manager = addUser("manager");
    const auto cashier = addUser("cashier");
    const auto retired = addUser("owner", false);
    // Builds a collection by the customer in person, leaving just the order, the user and the
    // released amount to vary between cases.
    const auto collect = [](const std::string& id, std::optional<db::User> actor, std::int64_t released) {
        return StageChange{id, "collected", shell::defaultWorkflow(), actor, false, CollectionChoice{"customer", none},
                           released};
    };
    struct Case {
        const char* name;
        std::string status;
        std::int64_t paid;
        std::function<StageChange(const std::string&)> change;
        std::string refusal;
    };
    // With 500 of 2000 paid, 1500 is owed. Releasing 1000 is too little whoever asks; releasing
    // 1500 covers it but still fails for a cashier and for an owner who is no longer active.
    // Moving back needs both a manager and the confirmation: without the confirmation even a
    // manager is refused, with a text naming the stage the order is in now.
    const std::vector<Case> cases = {
        {"a second collection", "collected", 2000, [&](auto& id) { return collect(id, manager, 0); },
         "Order #0042 was already collected."},
        {"a cancelled order", "cancelled", 2000, [&](auto& id) { return collect(id, manager, 0); },
         "Order #0042 is cancelled."},
        {"a cancelled order moved on", "cancelled", 2000,
         [&](auto& id) { return StageChange{id, "ready", shell::defaultWorkflow(), manager, false, none, 0}; },
         "Order #0042 is cancelled."},
        {"a balance and no release", "ready", 500, [&](auto& id) { return collect(id, manager, 0); },
         std::string(kBalanceMustBePaid)},
        {"owes more than the flow released", "ready", 500, [&](auto& id) { return collect(id, manager, 1000); },
         std::string(kBalanceMustBePaid)},
        {"a cashier's release", "ready", 500, [&](auto& id) { return collect(id, cashier, 1500); },
         std::string(kBalanceMustBePaid)},
        {"a release by an owner no longer active", "ready", 500, [&](auto& id) { return collect(id, retired, 1500); },
         std::string(kBalanceMustBePaid)},
        {"a cashier moving back", "ready", 2000,
         [&](auto& id) { return StageChange{id, "washing", shell::defaultWorkflow(), cashier, true, none, 0}; },
         std::string(kOnlyManagerMovesBack)},
        {"nobody moving back", "collected", 2000,
         [&](auto& id) { return StageChange{id, "ready", shell::defaultWorkflow(), none, true, none, 0}; },
         std::string(kOnlyManagerMovesBack)},
        {"a move back nobody confirmed", "collected", 2000,
         [&](auto& id) { return StageChange{id, "ready", shell::defaultWorkflow(), manager, false, none, 0}; },
         "Order #0042 moved to Collected meanwhile. Try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = addOrder(c.status, c.paid);
        // Taken after the order is stored, so the comparison covers the refused change alone.
        const auto before = snapshot();
        // Moves time on, so that a stray write stamping the current time would differ from the
        // snapshot.
        clock.advance(60'000);
        EXPECT_EQ(commit(c.change(id)), Text(c.refusal));
        EXPECT_EQ(snapshot(), before);
        run([id](sql::Connection& conn) { conn.execute("DELETE FROM orders WHERE id = ?", {id}); });
    }
}

TEST_F(StagesDb, AMoveBackIsLoggedBeforeTheNewStatus)
{
    const auto owner = addUser("owner");
    const auto id = addOrder("collected");
    // Gives the order a full collection record, so the checks below can tell whether the move back
    // erased it.
    run([id](sql::Connection& c) {
        db::OrdersCompanion set;
        set.collectedAt = std::optional(at(kNow - 50));
        set.collectedHow = std::string("other");
        set.collectedName = std::string("Tunde");
        c.update(set, "id = ?", {id});
    });
    clock.advance(60'000);
    EXPECT_EQ(commit({id, "ready", shell::defaultWorkflow(), owner, true, none, 0}), none);
    const auto o = order(id);
    EXPECT_EQ(o.status, "ready");
    // ready_at is stamped anew with the time of the move, while the collection time and name
    // remain as a record of what happened before.
    EXPECT_EQ(o.readyAt, std::optional(at(kNow + 60)));
    EXPECT_EQ(o.collectedAt, std::optional(at(kNow - 50)));
    EXPECT_EQ(o.collectedName, Text("Tunde"));
    EXPECT_EQ(activity(), std::vector<std::string>{"moved_back: Moved #0042 back from Collected to Ready [" + owner.id +
                                                   "]"});

    // A removed stage counts as the one before "ready": received is a move back from it.
    const auto removed = addOrder("drying", 2000, "0043");
    // "drying" counts as position 1 and received is position 0, so this needs the confirmation and
    // a suitable role like any other move back.
    EXPECT_EQ(commit({removed, "received", shell::defaultWorkflow(), owner, true, none, 0}), none);
    EXPECT_EQ(activity().back(), "moved_back: Moved #0043 back from In progress to Received [" + owner.id + "]");
    // Forward from it needs nobody's role and logs nothing.
    const auto forward = addOrder("drying", 2000, "0044");
    // From position 1 to ready at 2 is forward, so it succeeds without a user and without
    // confirmation.
    EXPECT_EQ(commit({forward, "ready", shell::defaultWorkflow(), none, false, none, 0}), none);
    EXPECT_EQ(order(forward).status, "ready");
    EXPECT_EQ(activity().size(), 2u);
    // The same stage again writes nothing.
    const auto before = snapshot();
    // Choosing the present stage again is no refusal: the result is none, and the snapshot shows
    // that neither the row nor the log has changed.
    EXPECT_EQ(commit({forward, "ready", shell::defaultWorkflow(), none, false, none, 0}), none);
    EXPECT_EQ(snapshot(), before);
}

} // namespace
