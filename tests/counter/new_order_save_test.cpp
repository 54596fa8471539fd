/*
 * Checks the last step of a counter order: working it out from the screen's state and storing it
 * with its lines, deposit and package use while its draft is removed. workedExample fills a
 * database and a matching state, newOrderFromState computes the order without being given a
 * connection, and saveNewOrder does the writing. One order is followed down to its stored rows,
 * then single writes are made to fail and the database must stay as it was. Lines added to an
 * existing order are checked without a database.
 */
#include "counter/new_order_save.h"

#include "counter/counter_lines.h"
#include "counter/order_drafts.h"
#include "customers/customer_records.h"
#include "customers/package_balance.h"
#include "customers/package_contents.h"
#include "database/settings_store.h"
#include "database/tables/activity_log.h"
#include "database/tables/customer_packages.h"
#include "database/tables/customers.h"
#include "database/tables/order_drafts.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "database/tables/payments.h"
#include "pricing/discount_presets.h"
#include "support/database_fixture.h"
#include "support/database_snapshot.h"
#include "counter_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vp::counter {
namespace {

using namespace vp::counter::test;

// Kept 64-bit because 30 * kDayMs below is 2,592,000,000, more than a 32-bit int can hold.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Both members start from the same instant, so package dates taken from the database's clock fit
// the times worked out from the shop's inputs.
struct Shop {
    Shop() : fx(mondayMs()), shop(mondayMs()) {}
    vp::test::DatabaseFixture fx;
    CounterShop shop;
};

std::string storeCustomer(sql::Connection& c)
{
    db::CustomersCompanion cu;
    cu.name = std::string("Ada Obi");
    cu.phone = std::string("2348000000000");
    return c.insertReturning(cu).id;
}

// A running package with one shirt left, bought yesterday.
std::string storeOneShirtPackage(sql::Connection& c, const std::string& customerId)
{
    const auto now = c.clock().nowMs();
    auto set = db::CustomerPackagesCompanion::insert(customerId, "Weekly", 3000, sql::DateTime::fromMs(now - kDayMs),
                                                     sql::DateTime::fromMs(now + 30 * kDayMs),
                                                     customers::encodePackageContents({listed({"shirt"}, 1)}));
    return c.insertReturning(set).id;
}

// The state of the worked example: two express shirts, a pickup order with a fee of 505, the
// preset "Regular" of 10 % and a deposit of 1,000, for a customer whose package has one shirt
// left.
struct Example {
    std::string customerId;
    std::string packageId;
    std::string draftId;
    NewOrderScreenState state;
};

Example workedExample(Shop& s)
{
    Example e;
    // The package has to be stored before activeCustomerPackages runs, since the screen inputs
    // receive what that query returns.
    const auto stored = s.fx.run([](sql::Connection& c) {
        const auto customer = storeCustomer(c);
        const auto package = storeOneShirtPackage(c, customer);
        return std::tuple{customer, package, *customers::getCustomer(c, customer),
                          customers::activeCustomerPackages(c, customer)};
    });
    e.customerId = std::get<0>(stored);
    e.packageId = std::get<1>(stored);
    s.shop.inputs.customerPackages = std::get<3>(stored);
    e.state.customer = std::get<2>(stored);
    e.state.lines = {line("shirt", 2, "express")};
    // Brings the surcharge of 350 into the line, so a shirt of 700 costs 1050. It has to run
    // before the draft is built and the order worked out, as both start from these lines.
    repriceLines(e.state, s.shop.inputs.prices, s.shop.inputs.speeds);
    e.state.orderType = "pickup";
    e.state.pickupFee = 505;
    e.state.discountPreset = pricing::DiscountPreset{"Regular", 10, std::nullopt};
    e.state.deposit = 1000;
    e.state.notes = "  ";
    // Dereferenced unchecked and not assigned in this function, so the state must hold a draft id
    // by now.
    e.draftId = *e.state.draftId;
    // The draft the screen's autosave left behind.
    s.fx.run([&](sql::Connection& c) { saveDraftRow(c, buildDraft(e.state, s.shop.inputs)); });
    return e;
}

// The package covers one of the two shirts at its normal 700, so that shirt still costs the 350
// surcharge and the other the full 1050. With the pickup fee this makes 350 + 1050 + 505 = 1905.
// Ten percent is 190.5, rounded up to 191, which leaves 1714.
TEST(CounterSave, TheWorkedExampleIsStoredWholeAndItsDraftGoes)
{
    Shop s;
    auto e = workedExample(s);
    const auto order = newOrderFromState(e.state, s.shop.inputs, std::string("user-1"));
    EXPECT_EQ(order.discount, 191);
    EXPECT_EQ(order.discountLabel, std::optional<std::string>("Regular (10%)"));
    EXPECT_EQ(order.deposit, 1000);

    struct Stored {
        db::Order order;
        std::vector<db::OrderItem> items;
        std::vector<db::Payment> payments;
        std::vector<std::string> activity;
        std::size_t drafts;
        bool packageUsedUp;
    };
    const auto r = s.fx.run([&](sql::Connection& c) {
        Stored r;
        const auto id = saveNewOrder(c, order, e.draftId);
        r.order = *c.selectOne<db::Order>("WHERE id = ?", {id});
        r.items = c.select<db::OrderItem>("WHERE order_id = ? ORDER BY rowid", {id});
        r.payments = c.select<db::Payment>("WHERE order_id = ?", {id});
        for (const auto& a : c.select<db::Activity>("WHERE order_id = ? ORDER BY rowid", {id}))
            r.activity.push_back(a.details);
        r.drafts = c.select<db::OrderDraftRow>().size();
        r.packageUsedUp = customers::loadCustomerPackageView(
                              c, *c.selectOne<db::CustomerPackage>("WHERE id = ?", {e.packageId}))
                              .isUsedUp();
        return r;
    });
    EXPECT_EQ(r.order.number, "0001");
    EXPECT_EQ(r.order.subtotal, 1905);
    EXPECT_EQ(r.order.discount, 191);
    EXPECT_EQ(r.order.total, 1714);
    EXPECT_EQ(r.order.paid, 1000);
    EXPECT_TRUE(r.order.express);
    EXPECT_EQ(r.order.orderType, "pickup");
    EXPECT_EQ(r.order.notes, std::nullopt) << "blank notes are stored as none";
    EXPECT_EQ(r.order.createdBy, std::optional<std::string>("user-1"));
    EXPECT_EQ(r.order.dueAt, order.readyBy);

    struct Line {
        std::string tag;
        std::string item;
        std::int64_t qty;
        std::int64_t unitPrice;
        std::optional<std::string> package;
    };
    // One line on the screen becomes two stored rows, split where the package runs out, and each
    // gets a tag made of the order number and a running count. The fee is a row too, but has no
    // tag.
    const std::vector<Line> expected = {
        {"0001-1", "Shirt", 1, 350, e.packageId}, // the package pays the normal price, not the surcharge
        {"0001-2", "Shirt", 1, 1050, std::nullopt},
        {"", "Pickup", 1, 505, std::nullopt},
    };
    ASSERT_EQ(r.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.items[i].tagNo, expected[i].tag);
        EXPECT_EQ(r.items[i].itemName, expected[i].item);
        EXPECT_EQ(r.items[i].qty, expected[i].qty);
        EXPECT_EQ(r.items[i].unitPrice, expected[i].unitPrice);
        EXPECT_EQ(r.items[i].customerPackageId, expected[i].package);
    }
    ASSERT_EQ(r.payments.size(), 1u);
    EXPECT_EQ(r.payments[0].amount, 1000);
    EXPECT_EQ(r.payments[0].note, std::optional<std::string>("Deposit"));
    // The whole list is compared, so the discount must be the only entry logged for the order; the
    // deposit adds none.
    EXPECT_EQ(r.activity, std::vector<std::string>{"₦191 discount (Regular (10%)) on #0001"});
    EXPECT_EQ(r.drafts, 0u);
    EXPECT_TRUE(r.packageUsedUp);
}

// Each round makes SQLite refuse one write, then lifts the refusal and saves the same order again.
// RAISE(ABORT) undoes only the refused statement, so the writes before it disappear only if the
// save rolls back its whole transaction.
TEST(CounterSave, AFailureAnywhereKeepsTheDraftAndUsesUpNoNumber)
{
    // The order's own writes are each failed in the orders' tests; here the save's own parts.
    const struct {
        const char* name;
        const char* trigger;
    } writes[] = {
        {"the order row", "BEFORE INSERT ON main.orders"},
        {"a line", "BEFORE INSERT ON main.order_items"},
        {"the deposit", "BEFORE INSERT ON main.payments"},
        {"the draft row", "BEFORE DELETE ON main.order_drafts"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        Shop s;
        auto e = workedExample(s);
        const auto order = newOrderFromState(e.state, s.shop.inputs, std::nullopt);
        const auto before = s.fx.run([&](sql::Connection& c) {
            // A TEMP trigger lives in the connection's temp schema, hence main. before the tables
            // and temp. in the DROP below. The notices of the setup are then taken away, so a
            // later look finds only those of the save.
            c.execute(std::string("CREATE TEMP TRIGGER refuse ") + w.trigger +
                      " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
            (void)c.takeNotices();
            return vp::test::snapshotDatabase(c);
        });
        const auto failed = s.fx.run([&](sql::Connection& c) {
            std::string error;
            // Caught inside the lambda, so the notices, the snapshot and the transaction state are
            // read on the same connection right after the failure.
            try {
                saveNewOrder(c, order, e.draftId);
            } catch (const std::exception& ex) {
                error = ex.what();
            }
            return std::tuple{error, c.takeNotices(), vp::test::snapshotDatabase(c), c.inTransaction()};
        });
        EXPECT_NE(std::get<0>(failed).find("refused by the test"), std::string::npos);
        EXPECT_TRUE(std::get<1>(failed).empty()) << "no change notice for a save that did not happen";
        EXPECT_EQ(std::get<2>(failed), before);
        EXPECT_FALSE(std::get<3>(failed));

        const auto saved = s.fx.run([&](sql::Connection& c) {
            c.execute("DROP TRIGGER temp.refuse");
            // Getting 0001 here shows that the number is given out within the save and comes back
            // when the save is rolled back.
            const auto id = saveNewOrder(c, order, e.draftId);
            return std::pair{c.selectOne<db::Order>("WHERE id = ?", {id})->number,
                             c.select<db::OrderDraftRow>().size()};
        });
        EXPECT_EQ(saved.first, "0001");
        EXPECT_EQ(saved.second, 0u);
    }
}

// The package covers one of three shirts, so the line splits into 1 at 0 and 2 at 700. The state
// also has a pickup fee and a package sale set, so a result of just two lines proves that
// linesToAdd leaves both out.
TEST(CounterSave, AddedItemsAreTheLinesWithPackagesAppliedWithoutFeesOrSale)
{
    CounterShop shop;
    auto pkg = package("p1", "Weekly", {listed({"shirt"}, 1)}, {1}, shop.clock);
    shop.inputs.customerPackages = {pkg};
    NewOrderScreenState state;
    state.customer = customer();
    state.addToOrderId = "order-1";
    state.orderType = "pickup";
    state.pickupFee = 505;
    state.sellPackageId = "def-1";
    shop.inputs.packageDefinitions = {packageDefinition("def-1", "Family", 20000, R"([{"items":["shirt"],"count":5}])")};
    state.lines = {line("shirt", 3)};
    const auto lines = linesToAdd(state, shop.inputs);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].qty, 1);
    EXPECT_EQ(lines[0].unitPrice, 0);
    EXPECT_EQ(lines[0].customerPackageId, std::optional<std::string>("p1"));
    EXPECT_EQ(lines[1].qty, 2);
    EXPECT_EQ(lines[1].unitPrice, 700);
    EXPECT_FALSE(lines[1].kind.has_value());
}

} // namespace
} // namespace vp::counter
