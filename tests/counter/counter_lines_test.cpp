/*
 * Checks the money arithmetic of an order being entered at the counter: line prices, fees, package
 * cover, discount and total, plus the package being sold. Apart from the end-date test, the tests
 * build a CounterShop for prices, speeds and packages, fill a NewOrderScreenState by hand and
 * compare the results. Order matters: repriceLines writes prices into state.lines, and the billing
 * and total functions then work from whatever prices the lines hold. The last test carries the
 * billable lines into a database to compare the stored total with the one on screen.
 */
#include "counter/counter_lines.h"

#include "counter/counter_test_support.h"
#include "counter/package_allocation.h"
#include "database/tables/customers.h"
#include "database/tables/orders.h"
#include "orders/order_creation.h"
#include "orders/order_subtotal.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <variant>

namespace vp::counter {
namespace {

using namespace vp::counter::test;
using orders::DraftLine;
constexpr std::nullopt_t none = std::nullopt;

// Lines start at a unit price of 1, so a passing case shows that the price was written and not
// left over. The surcharge is taken on the list price and rounded up to a multiple of 50: 700 plus
// 30 % is 910, billed as 950. A line that names a speed also gets basePrice, the price before the
// surcharge, even when that speed is no longer offered.
TEST(RepriceLines, BringsEachLineToThePriceListAtItsOwnSpeed)
{
    const struct {
        const char* name;
        std::int64_t percent;
        std::optional<std::string> lineSpeed;
        std::int64_t unitPrice;
        std::optional<std::int64_t> basePrice;
    } cases[] = {
        {"normal speed", 50, none, 700, none},
        {"express 50 % (already a multiple of 50)", 50, "express", 1050, 700},
        {"express 30 %: 910 rounds up to 950", 30, "express", 950, 700},
        {"an option that is gone counts as normal, keeps a base", 50, "gone", 700, 700},
    };
    for (const auto& c : cases) {
        CounterShop shop;
        shop.inputs.speeds = {speed("express", c.percent)};
        NewOrderScreenState state;
        state.lines = {line("shirt", 2, c.lineSpeed, /*unitPrice=*/1)};
        repriceLines(state, shop.inputs.prices, shop.inputs.speeds);
        EXPECT_EQ(state.lines[0].unitPrice, c.unitPrice) << c.name;
        EXPECT_EQ(state.lines[0].basePrice, c.basePrice) << c.name;
        EXPECT_EQ(state.lines[0].qty, 2) << c.name;
    }
}

// Repricing goes by the speed stored on the line, not by state.speed. The percent is looked up
// again on each call and applied to the list price, so repeated calls do not pile up: 700 becomes
// 1050 at 50 %, stays 1050 on a second call, and becomes 1400 at 100 % rather than 2100.
TEST(RepriceLines, KeepsTheSpeedAddedWithAndFollowsLaterPriceListChanges)
{
    CounterShop shop;
    NewOrderScreenState state;
    state.lines = {line("shirt", 1, "express", 0)};
    repriceLines(state, shop.inputs.prices, shop.inputs.speeds);
    ASSERT_EQ(state.lines[0].unitPrice, 1050);

    // The speed for the next items changes nothing already added.
    state.speed = none;
    repriceLines(state, shop.inputs.prices, shop.inputs.speeds);
    EXPECT_EQ(state.lines[0].unitPrice, 1050);

    // A new percent for the option reprices at the next build.
    shop.inputs.speeds = {speed("express", 100)};
    repriceLines(state, shop.inputs.prices, shop.inputs.speeds);
    EXPECT_EQ(state.lines[0].unitPrice, 1400);
    EXPECT_EQ(state.lines[0].basePrice, 700);
}

// Two sorts of line keep the price they came with: one whose item and service have no row in the
// price map, and one with a kind, such as a fee. The suit carries a speed and a base price too, so
// comparing whole lines would reveal a reset of either.
TEST(RepriceLines, LeavesLinesWithoutAPriceRowOrWithAKindAlone)
{
    CounterShop shop;
    NewOrderScreenState state;
    DraftLine offList = line("suit", 1, "express", 2500);
    offList.basePrice = 2000;
    DraftLine fee;
    fee.kind = "pickup";
    fee.itemName = "Pickup";
    fee.unitPrice = 505;
    state.lines = {offList, fee};
    repriceLines(state, shop.inputs.prices, shop.inputs.speeds);
    EXPECT_EQ(state.lines[0], offList);
    EXPECT_EQ(state.lines[1], fee);
}

// A pickup order without a fee still yields a line, at price 0, so an empty result means that no
// fee applies at all. A package with pickups left does not remove the line: it sets the price to 0
// and puts its id on it. The fees depend on the order type and the packages, which is why
// state.lines can stay empty here.
TEST(FeeLines, FollowTheOrderTypeAndThePackagesThatPay)
{
    struct Case {
        const char* name;
        std::string orderType;
        std::int64_t pickupFee;
        std::int64_t deliveryFee;
        // Sets both the package's pickups and what is left of them. At 0 the package is present
        // but cannot pay, so the fee is billed in full.
        std::int64_t packagePickups;
        bool addingItems;
        std::vector<std::tuple<std::string, std::int64_t, std::optional<std::string>>> expected; // kind, price, package
    };
    const Case cases[] = {
        {"walk-in bills no fee", "walkin", 500, 700, 0, false, {}},
        {"no pickup fee bills 0", "pickup", 0, 0, 0, false, {{"pickup", 0, none}}},
        {"the fee", "pickup", 505, 0, 0, false, {{"pickup", 505, none}}},
        {"pickup before delivery", "both", 1000, 250, 0, false, {{"pickup", 1000, none}, {"delivery", 250, none}}},
        {"a package with pickups left pays", "pickup", 505, 0, 1, false, {{"pickup", 0, "pk-a"}}},
        {"its pickups do not pay deliveries", "delivery", 0, 300, 1, false, {{"delivery", 300, none}}},
        {"unknown order type bills nothing", "boat", 505, 505, 0, false, {}},
        {"adding items bills no fee", "both", 505, 505, 0, true, {}},
    };
    for (const Case& c : cases) {
        CounterShop shop;
        auto pk = package("pk-a", "Family", {listed({"shirt"}, 5)}, {5}, shop.clock);
        pk.pickups = pk.pickupsLeft = c.packagePickups;
        shop.inputs.customerPackages = {pk};
        NewOrderScreenState state;
        state.customer = customer();
        state.orderType = c.orderType;
        state.pickupFee = c.pickupFee;
        state.deliveryFee = c.deliveryFee;
        if (c.addingItems)
            state.addToOrderId = "order-1";
        const auto fees = feeLines(state, shop.inputs);
        ASSERT_EQ(fees.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < fees.size(); ++i) {
            const auto& [kind, unitPrice, packageId] = c.expected[i];
            EXPECT_EQ(fees[i].kind, kind) << c.name;
            EXPECT_EQ(fees[i].itemName, kind == "pickup" ? "Pickup" : "Delivery") << c.name;
            EXPECT_EQ(fees[i].serviceName, "") << c.name;
            EXPECT_EQ(fees[i].qty, 1) << c.name;
            EXPECT_EQ(fees[i].unitPrice, unitPrice) << c.name;
            EXPECT_EQ(fees[i].customerPackageId, packageId) << c.name;
            EXPECT_FALSE(fees[i].garmentTypeId || fees[i].serviceId || fees[i].speed || fees[i].basePrice) << c.name;
        }
    }
}

// The package has two pickups left and would pay, so each half changes the one thing that stops
// it: first its id in skipPackages, then its end time.
TEST(FeeLines, AnUntickedOrEndedPackageDoesNotPay)
{
    CounterShop shop;
    auto pk = package("pk-a", "Family", {}, {}, shop.clock);
    pk.pickups = pk.pickupsLeft = 2;
    NewOrderScreenState state;
    state.customer = customer();
    state.orderType = "pickup";
    state.pickupFee = 400;

    state.skipPackages = {"pk-a"};
    shop.inputs.customerPackages = {pk};
    EXPECT_EQ(feeLines(state, shop.inputs).at(0).unitPrice, 400);

    state.skipPackages.clear();
    // The end is exclusive: a package whose endsAt equals the current time has already ended.
    pk.endsAt = sql::DateTime::fromMs(shop.clock.nowMs());
    shop.inputs.customerPackages = {pk};
    EXPECT_EQ(feeLines(state, shop.inputs).at(0).unitPrice, 400);
}

// Shirt 700, express 50 %: 2 shirts express; the customer's package has 1 shirt left; a pickup
// order with fee 505; "Regular" 10 %.
TEST(OrderTotals, WorkedExample)
{
    CounterShop shop;
    shop.inputs.customerPackages = {package("pk-a", "Family", {listed({"shirt"}, 10)}, {1}, shop.clock)};
    NewOrderScreenState state;
    state.customer = customer();
    state.lines = {line("shirt", 2, "express", 0)};
    state.orderType = "pickup";
    state.pickupFee = 505;
    state.discountPreset = pricing::DiscountPreset{"Regular", 10, none};
    // Has to run before billableLines: the line was built at price 0 without a base price, and the
    // split below needs 1050 and 700.
    repriceLines(state, shop.inputs.prices, shop.inputs.speeds);
    ASSERT_EQ(state.lines[0].unitPrice, 1050);
    ASSERT_EQ(state.lines[0].basePrice, 700);

    // One line of 2 shirts comes out as two, because the package has a single shirt left. The
    // covered piece is billed 1050 - 700 = 350 and carries the package id; the other keeps the
    // full 1050. The pickup fee follows as a third line.
    const auto billed = billableLines(state, shop.inputs);
    ASSERT_EQ(billed.size(), 3u);
    EXPECT_EQ(billed[0].qty, 1);
    EXPECT_EQ(billed[0].unitPrice, 350); // the surcharge remains: not covered
    EXPECT_EQ(billed[0].customerPackageId, "pk-a");
    EXPECT_EQ(billed[0].basePrice, 700);
    EXPECT_EQ(billed[0].speed, "express");
    EXPECT_EQ(billed[1].qty, 1);
    EXPECT_EQ(billed[1].unitPrice, 1050);
    EXPECT_EQ(billed[1].customerPackageId, none);
    EXPECT_EQ(billed[2].itemName, "Pickup");
    EXPECT_EQ(billed[2].unitPrice, 505);

    // 350 + 1050 + 505 = 1905. The discount covers the fee as well: 10 % is 190.5, rounded to 191,
    // which leaves 1714. Neither the split nor the fee adds a piece, so the item count stays 2.
    EXPECT_EQ(linesSubtotal(state, shop.inputs), 1905);
    EXPECT_EQ(discountAmount(state, shop.inputs), 191);
    EXPECT_EQ(orderTotal(state, shop.inputs), 1714);
    EXPECT_EQ(orderTotals(state, shop.inputs), (OrderTotals{1905, 191, 1714}));
    EXPECT_EQ(itemCount(state), 2);
}

TEST(OrderTotals, DiscountAndTotalOverTheWholeSubtotal)
{
    const struct {
        const char* name;
        std::optional<pricing::DiscountPreset> preset;
        bool sellPackage;
        OrderTotals expected;
    } cases[] = {
        // Lines: 1 shirt at 305 (a price off the list) and 1 at 700 = 1005.
        {"no preset", none, false, {1005, 0, 1005}},
        {"10 % of 1005 rounds away from zero", pricing::DiscountPreset{"Regular", 10, none}, false, {1005, 101, 904}},
        {"15 % of 1005", pricing::DiscountPreset{"Loyal", 15, none}, false, {1005, 151, 854}},
        {"a fixed 5000 takes at most the subtotal", pricing::DiscountPreset{"Big", none, 5000}, false, {1005, 1005, 0}},
        {"neither percent nor amount", pricing::DiscountPreset{"Empty", none, none}, false, {1005, 0, 1005}},
        {"a sold package adds its price and is discounted too", pricing::DiscountPreset{"Regular", 10, none}, true,
         {21005, 2101, 18904}},
    };
    for (const auto& c : cases) {
        CounterShop shop;
        // The definition lists trousers, which are not on the order, so selling it adds 20000
        // without covering a line.
        shop.inputs.packageDefinitions = {
            packageDefinition("def-1", "Family", 20000, R"([{"items":["trousers"],"count":5}])")};
        NewOrderScreenState state;
        state.customer = customer();
        state.lines = {line("suit", 1, none, 305), line("shirt", 1)};
        state.discountPreset = c.preset;
        if (c.sellPackage)
            state.sellPackageId = "def-1";
        EXPECT_EQ(orderTotals(state, shop.inputs), c.expected) << c.name;
    }
}

// Weight times the price per kilo can give a fraction, and the line is rounded to a whole amount:
// 2.5 × 1001 = 2502.5 becomes 2503. A weighing counts as one item whatever it weighs, so with 3
// shirts the count is 4.
TEST(OrderTotals, AWeighedLineIsRoundedAndCountsOneItem)
{
    CounterShop shop;
    NewOrderScreenState state;
    DraftLine weighed = line("duvet", 1, none, 1001);
    weighed.weightKg = 2.5; // 2502.5
    state.lines = {weighed, line("shirt", 3)};
    EXPECT_EQ(linesSubtotal(state, shop.inputs), 2503 + 2100);
    EXPECT_EQ(itemCount(state), 4);
}

// Each case passes the 64-bit limit at a different step: price times quantity, adding two lines,
// adding the fee, and price times weight. A sum that wrapped around would show a wrong total, so
// the calculation has to throw. kMax - 10 plus a fee of 11 is the smallest overflow, one past the
// limit.
TEST(OrderTotals, SumsThatDoNotFitStopWithAClearError)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* name;
        std::vector<DraftLine> lines;
        std::int64_t pickupFee;
    } cases[] = {
        {"price × qty", {line("suit", 3, none, kMax / 2)}, 0},
        {"two lines", {line("suit", 1, none, kMax), line("shirt", 1)}, 0},
        {"line and fee", {line("suit", 1, none, kMax - 10)}, 11},
        {"a weighed line", {[] {
             DraftLine l = line("duvet", 1, none, kMax / 2);
             l.weightKg = 3.0;
             return l;
         }()},
         0},
    };
    for (const auto& c : cases) {
        CounterShop shop;
        NewOrderScreenState state;
        state.lines = c.lines;
        state.orderType = "pickup";
        state.pickupFee = c.pickupFee;
        try {
            orderTotals(state, shop.inputs);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const orders::MoneyOverflowError& e) {
            EXPECT_STREQ(e.what(),
                         "The amounts on this order are too large to add up. Check the prices, quantities, weights and fees.")
                << c.name;
        }
    }
}

// Selling turns the chosen definition into a preview of the customer's package. An allowance
// starts with its count plus its carried pieces, so 10 and 2 give 12, while the one without
// carried pieces keeps 5. No sale results when no id is chosen, when the id matches no definition,
// or when items are being added to an existing order.
TEST(CurrentPackageSale, FindsTheChosenDefinitionWhateverItsOnSaleFlag)
{
    CounterShop shop;
    auto def = packageDefinition("def-1", "Family", 20000,
        R"([{"items":["shirt"],"count":10,"carried":2},{"items":[],"count":5,"any":true}])", 30);
    def.active = false; // no longer on sale, still sold on a draft that chose it
    def.services = R"(["wash"])";
    def.pickups = 2;
    def.deliveries = 1;
    shop.inputs.packageDefinitions = {def};
    shop.inputs.settings = {{"package_carry_over", "false"}};
    NewOrderScreenState state;
    EXPECT_EQ(currentPackageSale(state, shop.inputs), none) << "nothing chosen";

    state.sellPackageId = "def-1";
    const auto sale = currentPackageSale(state, shop.inputs);
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->package, def);
    EXPECT_FALSE(sale->carryOver);
    const auto& p = sale->preview;
    EXPECT_EQ(p.id, *state.saleCustomerPackageId);
    EXPECT_EQ(p.name, "Family");
    EXPECT_EQ(p.price, 20000);
    EXPECT_EQ(p.startsAt.ms, shop.clock.nowMs());
    EXPECT_EQ(localText(p.endsAt), "Thu 2027-01-14 00:00"); // 14 Dec + 30 days + 1
    EXPECT_EQ(p.left, (std::vector<std::int64_t>{12, 5}));
    EXPECT_EQ(p.services, (std::vector<std::string>{"wash"}));
    EXPECT_EQ(p.pickupsLeft, 2);
    EXPECT_EQ(p.deliveriesLeft, 1);
    EXPECT_EQ(p.owedOnSale, 0);
    EXPECT_FALSE(p.row || p.saleOrderNumber || p.replaced);

    state.sellPackageId = "deleted-since";
    EXPECT_EQ(currentPackageSale(state, shop.inputs), none) << "a definition that is gone";
    state.sellPackageId = "def-1";
    state.addToOrderId = "order-1";
    EXPECT_EQ(currentPackageSale(state, shop.inputs), none) << "adding items";
}

// The package ends at the local midnight after today plus its days, so the last day counts in full
// even for a sale at 23:59. From 31 December, 0 days end as 1 January begins; 30 days reach 30
// January and end as the 31st begins.
TEST(PackageEndDate, IsTheMidnightAfterTheLastDay)
{
    const ManualClock lateEvening(localMs(2026, 12, 31, 23, 59));
    EXPECT_EQ(localText(packageEndDate(0, lateEvening)), "Fri 2027-01-01 00:00");
    EXPECT_EQ(localText(packageEndDate(30, lateEvening)), "Sun 2027-01-31 00:00");
}

// An item is returned when an allowance with pieces left names it, the price list does not offer
// it and it is not sold by weight. The any-item allowance names nothing, so its 5 pieces bring in
// no item on their own.
TEST(PackageOnlyItems, OffersWhatARunningPackageStillListsButThePriceListDropped)
{
    CounterShop shop;
    db::GarmentType shirt{}, suit{}, duvet{}, tie{};
    shirt.id = "shirt";
    suit.id = "suit";
    duvet.id = "duvet";
    duvet.perKg = true;
    tie.id = "tie";
    shop.inputs.allGarmentTypes = {tie, shirt, suit, duvet};
    shop.inputs.orderableGarmentTypeIds = {"shirt"};

    const auto ids = [&](const NewOrderScreenState& state) {
        std::vector<std::string> out;
        for (const auto& t : packageOnlyItems(state, shop.inputs))
            out.push_back(t.id);
        return out;
    };

    NewOrderScreenState state;
    state.customer = customer();
    shop.inputs.customerPackages = {
        package("pk-a", "Family", {listed({"shirt", "suit", "duvet"}, 3), listed({"tie"}, 1), anyItem(5)}, {3, 0, 5},
                shop.clock)};
    EXPECT_EQ(ids(state), (std::vector<std::string>{"suit"})) << "tie used up; shirt on offer; duvet by weight";

    // Entry i of left belongs to allowance i, so this empties both listed allowances and leaves
    // the any-item one at 5.
    shop.inputs.customerPackages[0].left = {0, 0, 5};
    EXPECT_EQ(ids(state), (std::vector<std::string>{})) << "pieces used up";

    shop.inputs.customerPackages[0].left = {3, 1, 5};
    EXPECT_EQ(ids(state), (std::vector<std::string>{"tie", "suit"})) << "in the order of all garment types";

    state.skipPackages = {"pk-a"};
    EXPECT_EQ(ids(state), (std::vector<std::string>{})) << "unticked";
}

// The Counter shows the total that creating the order stores and that sync works out again from
// the stored rows, also at the top of the range, where each once had a rule of its own.
TEST(OrderTotals, TheCounterCreatingAndSyncAgreeOnTheTotal)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    using TotalOrRefusal = std::variant<std::int64_t, std::string>;
    // The last two cases sit on either side of the limit: kMax - 11 plus a fee of 11 is exactly
    // kMax and has to pass, while one more has to be refused on both sides with the same words.
    const struct {
        const char* name;
        std::vector<DraftLine> lines;
        std::int64_t pickupFee;
        std::optional<std::int64_t> fixedDiscount;
    } cases[] = {
        {"pieces, a price off the list, a fee and a discount", {line("shirt", 2), line("suit", 1, none, 305)}, 505, 200},
        {"a discount over the subtotal", {line("shirt", 1)}, 0, 5000},
        {"lines and a fee that reach the top of the range", {line("suit", 1, none, kMax - 11)}, 11, none},
        {"lines and a fee one past the top", {line("suit", 1, none, kMax - 10)}, 11, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CounterShop shop;
        NewOrderScreenState state;
        state.customer = customer();
        state.lines = c.lines;
        state.orderType = "pickup";
        state.pickupFee = c.pickupFee;
        if (c.fixedDiscount)
            state.discountPreset = pricing::DiscountPreset{"Fixed", none, *c.fixedDiscount};

        std::optional<OrderTotals> counter;
        // Holds either a total or the error's text, so a number on one side and a refusal on the
        // other compare as different.
        TotalOrRefusal shown;
        try {
            counter = orderTotals(state, shop.inputs);
            shown = counter->total;
        } catch (const orders::MoneyOverflowError& e) {
            shown = std::string(e.what());
        }

        vp::test::DatabaseFixture fx;
        const TotalOrRefusal stored = fx.run([&](sql::Connection& conn) -> TotalOrRefusal {
            db::CustomersCompanion cu;
            cu.name = "Ada Obi";
            cu.phone = std::string("2348000000000");
            orders::NewOrder order;
            order.customerId = conn.insertReturning(cu).id;
            order.readyBy = conn.now();
            order.orderType = state.orderType;
            // Called outside the inner try, so on an overflow billableLines must still return its
            // lines and the refusal has to come from the calls below.
            order.lines = billableLines(state, shop.inputs);
            // After a refusal there is no counter total, and 0 lets the oversized order go on to
            // createOrder. Otherwise this is the discount already cut to the subtotal: 700 for the
            // fixed 5000 on one shirt.
            order.discount = counter ? counter->discount : 0;
            try {
                const auto id = orders::createOrder(conn, order);
                orders::recomputeOrderTotals(conn, {id});
                // Read back after the recomputation, so the compared value is the one worked out
                // from the stored rows. The first case gives 1400 + 305 + 505 - 200 = 2010.
                return conn.selectOne<db::Order>("WHERE id = ?", {id})->total;
            } catch (const orders::MoneyOverflowError& e) {
                return std::string(e.what());
            }
        });
        EXPECT_EQ(shown, stored);
    }
}

} // namespace
} // namespace vp::counter
