/*
 * Checks the arithmetic behind an order's money, then that the code writing orders stores the same
 * figures. The first three tests give plain values to orderMoney, sumOfLines and balanceDue, many
 * of them at the ends of the 64-bit range, where a result that does not fit must be refused with
 * MoneyOverflowError. The first database test takes orderMoney's answer as the reference for the
 * rows left by createOrder, addItemsToOrder, editOrder and recomputeOrderTotals. The last one
 * covers a recomputation that cannot refuse: it leaves the order's amounts alone and logs a note.
 */
#include "orders/order_money.h"

#include "database/tables/all_tables.h"
#include "orders/order_creation.h"
#include "orders/order_editing.h"
#include "orders/order_subtotal.h"
#include "orders/orders_db_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;

constexpr std::nullopt_t none = std::nullopt;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// Compared word for word with the exception's what(), so a change to that message has to be made
// here too.
constexpr const char* kTooLarge =
    "The amounts on this order are too large to add up. Check the prices, quantities, weights and fees.";

// orderMoney of the case, or the refusal's message.
std::variant<OrderMoney, std::string> moneyOrRefusal(const std::vector<StoredLineAmount>& lines, std::int64_t discount,
                                                     const std::vector<std::int64_t>& payments)
{
    // Both outcomes become one value, so a single comparison covers amounts and refusals. Only
    // MoneyOverflowError turns into text; another exception escapes and fails the test instead of
    // passing for a refusal.
    try {
        return orderMoney(lines, discount, payments);
    } catch (const MoneyOverflowError& e) {
        return std::string(e.what());
    }
}

TEST(OrderMoney, SumsInsideTheRangeAreExactAndEveryAmountPastItIsRefused)
{
    const struct {
        const char* name;
        // Unit price, qty and weight. With none as the weight a line gives price × qty; a weight
        // takes the place of the qty, so {1000, 7, 1.5} gives 1500. 1001 × 2.5 = 2502.5 is stored
        // as 2503.
        std::vector<StoredLineAmount> lines;
        // Taken off the subtotal, so a negative one raises the total: kMax - 1 less -1 is exactly
        // kMax, while 100 less kMin no longer fits. The result keeps the discount as given even
        // where it takes less: 1000 with a discount of 1500 gives a total of 0 and still reports
        // 1500.
        std::int64_t discount = 0;
        std::vector<std::int64_t> payments;
        // Subtotal, discount, total and paid, in that order. The refused rows sit close to the
        // edge: kMax / 2 + 1 is 2^62, and twice that is 2^63, one more than kMax.
        std::optional<OrderMoney> expected; // none: refused
    } cases[] = {
        {"pieces and a weighed line rounded half away from zero", {{700, 2, none}, {1001, 1, 2.5}}, 0, {},
         OrderMoney{3903, 0, 3903, 0}},
        {"a weighed line ignores its qty", {{1000, 7, 1.5}}, 0, {}, OrderMoney{1500, 0, 1500, 0}},
        {"a negative half rounds away from zero too", {{-1, 1, 2.5}}, 0, {}, OrderMoney{-3, 0, 0, 0}},
        {"a discount takes at most the subtotal", {{1000, 1, none}}, 1500, {}, OrderMoney{1000, 1500, 0, 0}},
        {"a refund counts against what was paid", {{1000, 1, none}}, 100, {1000, -400}, OrderMoney{1000, 100, 900, 600}},
        {"no lines", {}, 0, {}, OrderMoney{0, 0, 0, 0}},
        {"lines that reach the top of the range", {{kMax - 1, 1, none}, {1, 1, none}}, 0, {},
         OrderMoney{kMax, 0, kMax, 0}},
        {"a negative discount up to the top", {{kMax - 1, 1, none}}, -1, {}, OrderMoney{kMax - 1, -1, kMax, 0}},
        {"lines one past the top", {{kMax, 1, none}, {1, 1, none}}, 0, {}, none},
        {"lines one past the bottom", {{kMin, 1, none}, {-1, 1, none}}, 0, {}, none},
        {"price × qty past the range", {{kMax / 2 + 1, 2, none}}, 0, {}, none},
        {"a negative product past the range", {{kMin / 2 - 1, 2, none}}, 0, {}, none},
        {"a weighed product past the range", {{4'000'000'000'000'000'000, 1, 10.0}}, 0, {}, none},
        {"a weight that is not a number", {{1000, 1, std::nan("")}}, 0, {}, none},
        {"an endless weight", {{1000, 1, std::numeric_limits<double>::infinity()}}, 0, {}, none},
        {"a discount past the range", {{100, 1, none}}, kMin, {}, none},
        {"payments past the range", {{100, 1, none}}, 0, {kMax, 1}, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = moneyOrRefusal(c.lines, c.discount, c.payments);
        // The extra parentheses in both branches keep the comma between the variant's template
        // arguments from splitting the macro's arguments. Variants holding different alternatives
        // are unequal, so amounts in place of a refusal fail, and the reverse.
        if (c.expected)
            EXPECT_EQ(got, (std::variant<OrderMoney, std::string>(*c.expected)));
        else
            EXPECT_EQ(got, (std::variant<OrderMoney, std::string>(std::string(kTooLarge))));
    }
}

TEST(OrderMoney, DraftLinesAddUpAsStoredLinesDo)
{
    DraftLine weighed;
    weighed.unitPrice = 1001;
    weighed.qty = 1;
    weighed.weightKg = 2.5;
    DraftLine pieces;
    pieces.unitPrice = 700;
    pieces.qty = 2;
    DraftLine fee;
    // Neither qty nor weight is set on the fee, and it must still count once: 2503 + 1400 + 505 =
    // 4408.
    fee.kind = "pickup";
    fee.unitPrice = 505;
    EXPECT_EQ(sumOfLines({weighed, pieces, fee}), 2503 + 1400 + 505);
    EXPECT_EQ(sumOfLines({}), 0);
    DraftLine top = pieces;
    top.unitPrice = kMax;
    top.qty = 1;
    EXPECT_EQ(sumOfLines({top}), kMax);
    EXPECT_THROW(sumOfLines({top, fee}), MoneyOverflowError);
}

TEST(OrderMoney, BalanceIsWhatIsLeftToPayAndNeverBelowZero)
{
    // A negative paid is more refunded than received, and it adds to what is due: 1000 with -200
    // paid leaves 1200. That is also how the subtraction can overflow, as kMax less -1 does.
    const struct {
        std::int64_t total;
        std::int64_t paid;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {1000, 400, 600}, {1000, 1000, 0}, {1000, 1500, 0}, {1000, -200, 1200}, {kMax, -1, none}, {kMax, 0, kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " paid " + std::to_string(c.paid));
        if (c.expected)
            EXPECT_EQ(balanceDue(c.total, c.paid), *c.expected);
        else
            EXPECT_THROW(balanceDue(c.total, c.paid), MoneyOverflowError);
    }
}

// ---------------------------------------------------------------------------------------------
// Every writer of an order stores what its lines give

class OrderMoneyDb : public test::NairaShopDb {
protected:
    std::string addCustomer(sql::Connection& c)
    {
        db::CustomersCompanion cu;
        cu.name = "Ada";
        cu.phone = std::string("2348000000000");
        return c.insertReturning(cu).id;
    }

    static DraftLine shirt(std::int64_t price, std::int64_t qty = 1, std::optional<double> kg = none)
    {
        DraftLine l;
        l.garmentTypeId = "shirt";
        l.serviceId = "wash";
        l.itemName = "Shirt";
        l.serviceName = "Wash & Iron";
        l.unitPrice = price;
        l.qty = qty;
        l.weightKg = kg;
        return l;
    }

    static std::vector<StoredLineAmount> amounts(const std::vector<DraftLine>& lines)
    {
        // Carries over only what the money depends on, so the reference comes from orderMoney and
        // not from the code that stores the order.
        std::vector<StoredLineAmount> out;
        for (const auto& l : lines)
            out.push_back({l.unitPrice, l.qty, l.weightKg});
        return out;
    }

    static OrderMoney stored(sql::Connection& c, const std::string& id)
    {
        // The result is used without a check, so the id must belong to an existing order.
        const auto o = c.selectOne<db::Order>("WHERE id = ?", {id});
        return OrderMoney{o->subtotal, o->discount, o->total, o->paid};
    }
};

TEST_F(OrderMoneyDb, CreatingAddingEditingAndSyncsRecomputationStoreTheSameMoney)
{
    // In the first case 1400 + 2503 + 350 = 4253, less 200 gives 4053. Every first line fits the
    // range by itself, because the second half of the test creates the order from that line alone,
    // outside its try block.
    const struct {
        const char* name;
        std::vector<DraftLine> lines; // the first is the order as created; the others are added
        std::int64_t discount;
    } cases[] = {
        {"pieces, a weighed line and a discount", {shirt(700, 2), shirt(1001, 1, 2.5), shirt(350)}, 200},
        {"a discount over the subtotal", {shirt(700), shirt(300)}, 5000},
        {"lines that reach the top of the range", {shirt(kMax - 10), shirt(5, 2)}, 0},
        {"lines one past the top", {shirt(kMax - 10), shirt(11)}, 0},
        {"a weighed line past the range", {shirt(700), shirt(kMax / 2, 1, 3.0)}, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // No payments are passed, as neither way of writing the order below records one; paid is 0
        // on both sides.
        const auto expected = moneyOrRefusal(amounts(tc.lines), tc.discount, {});
        const bool refused = std::holds_alternative<std::string>(expected);

        // createOrder with every line at once.
        const auto created = run([&](sql::Connection& c) -> std::variant<OrderMoney, std::string> {
            NewOrder o;
            o.customerId = addCustomer(c);
            o.readyBy = c.now();
            o.lines = tc.lines;
            o.discount = tc.discount;
            try {
                const auto id = createOrder(c, o);
                // Sync's recomputation over the rows just written changes nothing.
                const OrderMoney before = stored(c, id);
                recomputeOrderTotals(c, {id});
                EXPECT_EQ(stored(c, id), before);
                return before;
            } catch (const MoneyOverflowError& e) {
                return std::string(e.what());
            }
        });
        EXPECT_EQ(created, expected);

        // The first line, the others added later, then the discount set by a manager.
        const auto edited = run([&](sql::Connection& c) -> std::variant<OrderMoney, std::string> {
            NewOrder o;
            o.customerId = addCustomer(c);
            o.readyBy = c.now();
            o.lines = {tc.lines.front()};
            const auto id = createOrder(c, o);
            try {
                // Where the sum passes the range the refusal has to come from here, since the
                // lines only become too large together. The job then ends before the discount is
                // set.
                addItemsToOrder(c, id, std::vector<DraftLine>(tc.lines.begin() + 1, tc.lines.end()), none);
            } catch (const MoneyOverflowError& e) {
                return std::string(e.what());
            }
            auto manager = db::UsersCompanion::insert("Bisi", "manager", "h", "s");
            const auto user = c.insertReturning(manager);
            EXPECT_EQ(editOrder(c, id, user, OrderEdit{.discount = tc.discount}), none);
            return stored(c, id);
        });
        EXPECT_EQ(edited, expected);
        EXPECT_EQ(refused, std::holds_alternative<std::string>(edited));
    }
}

TEST_F(OrderMoneyDb, AnOrderWhoseSyncedLinesNoLongerAddUpKeepsItsAmountsWithANote)
{
    // Each device added a line that fitted there; together they pass the range. Holding the sum
    // at the top would store a total no lines give.
    const auto r = run([&](sql::Connection& c) {
        // Written as raw rows, because addItemsToOrder would refuse the second line. The stored
        // subtotal and total are those of the first line alone; with 11 more the sum is kMax + 1.
        auto order = db::OrdersCompanion::insert("0042", addCustomer(c), c.now(), kMax - 10, kMax - 10);
        const auto id = c.insertReturning(order).id;
        c.insert(db::OrderItemsCompanion::insert(id, "Shirt", "Wash", 1, kMax - 10, "0042-1"));
        c.insert(db::OrderItemsCompanion::insert(id, "Coat", "Wash", 1, 11, "0042-2"));
        // This payment would fit on its own, yet paid is expected to stay 0 below: when the lines
        // do not add up, none of the four amounts is touched.
        c.insert(db::PaymentsCompanion::insert(id, "cash", 500));
        recomputeOrderTotals(c, {id});
        const auto notes = c.query("SELECT details FROM activity_log WHERE order_id = ?", {id});
        // Anything but exactly one note becomes an empty string, so a missing note and a doubled
        // one both fail the text comparison.
        return std::pair{stored(c, id), notes.size() == 1 ? notes[0].text(0) : std::string()};
    });
    EXPECT_EQ(r.first, (OrderMoney{kMax - 10, 0, kMax - 10, 0}));
    EXPECT_EQ(r.second, "The amounts on order #0042 no longer add up: lines from two devices together are too large, "
                        "so its total was left as it was. Check its lines and remove any entered twice.");
}

} // namespace
