/*
 * Checks the rules that decide whether the counter screen may save, and how its state changes when
 * an amount is typed or a customer chosen. saveOrderRefusal looks at the state and the shop's
 * inputs and returns the first reason against saving, or none. takeTypedAmount comes before it and
 * leaves in the state both the amount and whether the text was unreadable, which is how a bad
 * field later leads to a refusal. setCustomer drops the choices tied to the former customer but
 * keeps the order's lines.
 */
#include "counter/order_checks.h"

#include "counter/counter_lines.h"
#include "counter/counter_test_support.h"
#include "shell/formatters.h"

#include <gtest/gtest.h>

namespace vp::counter {
namespace {

using namespace vp::counter::test;
constexpr std::nullopt_t none = std::nullopt;

// The first reason found is the one returned, so without a customer the missing lines are not
// mentioned. A pickup counts as an order even with no fee set, while a delivery does not; when
// items are added to a saved order, a pickup no longer makes up for missing lines.
TEST(SaveOrderRefusal, ChecksInOrderBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        bool withCustomer;
        int shirts;
        std::string orderType;
        bool sellPackage;
        bool addingItems;
        std::int64_t deposit;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"no customer, no lines", false, 0, "walkin", false, false, 0, "Choose a customer first"},
        {"no customer with lines", false, 1, "walkin", false, false, 0, "Choose a customer first"},
        {"walk-in without lines or sale", true, 0, "walkin", false, false, 0, "Add at least one item"},
        {"a pickup alone is an order", true, 0, "pickup", false, false, 0, none},
        {"pickup and delivery alone", true, 0, "both", false, false, 0, none},
        {"a delivery alone is not", true, 0, "delivery", false, false, 0, "Add at least one item"},
        {"only a package sale", true, 0, "walkin", true, false, 0, none},
        {"adding items without lines, whatever the type", true, 0, "pickup", false, true, 0,
         "Add at least one item"},
        {"no deposit", true, 1, "walkin", false, false, 0, none},
        {"a deposit equal to the total", true, 2, "walkin", false, false, 1400, none},
        {"one unit more than the total", true, 2, "walkin", false, false, 1401, "Deposit is more than the total"},
        {"a deposit on a sale alone", true, 0, "walkin", true, false, 20001, "Deposit is more than the total"},
    };
    for (const Case& c : cases) {
        CounterShop shop;
        shop.inputs.packageDefinitions = {packageDefinition("def-1", "Family", 20000, "[]")};
        NewOrderScreenState state;
        if (c.withCustomer)
            state.customer = customer();
        // Each shirt is 700, so two make 1400: a deposit of 1400 is accepted and 1401 refused. A
        // sale alone has a total as well, 20000, which a deposit of 20001 exceeds.
        for (int i = 0; i < c.shirts; ++i)
            state.lines.push_back(line("shirt", 1));
        state.orderType = c.orderType;
        if (c.sellPackage)
            state.sellPackageId = "def-1";
        if (c.addingItems)
            state.addToOrderId = "order-1";
        state.deposit = c.deposit;
        EXPECT_EQ(saveOrderRefusal(state, shop.inputs), c.expected) << c.name;
    }
}

// A deposit or fee field holding text that is no amount stops Save: it must never go in as 0 or
// as the digits inside it ("VP:0001-1" as 11).
TEST(SaveOrderRefusal, AnAmountFieldHoldingNoAmountStopsTheSave)
{
    const std::string enter(kEnterTheAmount);
    struct Case {
        const char* field;
        const char* typed;
        std::string orderType;
        bool addingItems;
        std::int64_t amount; // what the state takes from the field
        std::optional<std::string> expected;
    };
    // A text is read whole or not at all: "1O0O" contains letters O, and "100abc" does not count
    // as 100. Blanks, the currency sign and thousands separators are allowed, so "₦ 1,000" gives
    // 1000.
    const Case cases[] = {
        {kDepositField, "", "walkin", false, 0, none},
        {kDepositField, "  ", "walkin", false, 0, none},
        {kDepositField, "₦ 1,000", "walkin", false, 1000, none},
        {kDepositField, "1 000", "walkin", false, 1000, none},
        {kDepositField, "VP:0001-1", "walkin", false, 0, enter},
        {kDepositField, "1O0O", "walkin", false, 0, enter},
        {kDepositField, "-100", "walkin", false, 0, enter},
        {kDepositField, "(100)", "walkin", false, 0, enter},
        {kDepositField, "1e5", "walkin", false, 0, enter},
        {kDepositField, "100abc", "walkin", false, 0, enter},
        {kDepositField, "12.5", "walkin", false, 0, enter},
        // Adding items to a saved order has no deposit or fees.
        {kDepositField, "1O0O", "walkin", true, 0, none},
        {kPickupFeeField, "1,500", "pickup", false, 1500, none},
        {kPickupFeeField, "VP:0001-1", "pickup", false, 0, enter},
        {kDeliveryFeeField, "abc", "delivery", false, 0, enter},
        // A fee field the order type does not show does not count.
        {kDeliveryFeeField, "abc", "pickup", false, 0, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\" " + c.orderType);
        CounterShop shop;
        NewOrderScreenState state;
        state.customer = customer();
        // Three shirts make 2100, more than any deposit typed here, so the check against the total
        // never supplies the reason.
        state.lines.push_back(line("shirt", 3));
        state.orderType = c.orderType;
        if (c.addingItems)
            state.addToOrderId = "order-1";
        // A readable amount first, so an unreadable one is seen to replace it rather than add to it.
        takeTypedAmount(state, c.field, "700");
        takeTypedAmount(state, c.field, c.typed);
        // Compared through std::string, since == on two character pointers would compare
        // addresses, not text.
        const std::int64_t taken = std::string(c.field) == kDepositField  ? state.deposit
                                   : std::string(c.field) == kPickupFeeField ? state.pickupFee
                                                                             : state.deliveryFee;
        EXPECT_EQ(taken, c.amount);
        // Unreadable text leaves 0 just as a blank field does, so the amount cannot tell them
        // apart and amountUnread has to. It stays true even where saveOrderRefusal lets the field
        // pass, as with a delivery fee on a pickup order.
        EXPECT_EQ(amountUnread(state, c.field), c.amount == 0 && shell::isNotBlank(c.typed));
        EXPECT_EQ(saveOrderRefusal(state, shop.inputs), c.expected);
        // Typing an amount over it lifts the refusal.
        takeTypedAmount(state, c.field, "");
        // An empty field is a valid 0, so clearing the text takes the unread mark away.
        EXPECT_EQ(saveOrderRefusal(state, shop.inputs), std::nullopt);
    }
}

// Preferences go into the notes only when these hold nothing but whitespace: "No starch" replaces
// "  \t", while "Call first" stays. The lines belong to the order rather than the customer, so
// they survive the change.
TEST(SetCustomer, ClearsWhatBelongedToTheLastCustomerAndFillsEmptyNotes)
{
    const struct {
        const char* name;
        std::string notes;
        std::optional<std::string> preferences;
        std::string expectedNotes;
    } cases[] = {
        {"empty notes take the preferences", "", "No starch", "No starch"},
        {"blank notes count as empty", "  \t", "No starch", "No starch"},
        {"typed notes stay", "Call first", "No starch", "Call first"},
        {"no preferences leave the notes", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        NewOrderScreenState state;
        state.sellPackageId = "def-1";
        state.skipPackages = {"pk-a"};
        state.notes = c.notes;
        state.lines = {line("shirt", 1)};
        db::Customer next = customer("customer-2", "Bola");
        next.preferences = c.preferences;
        setCustomer(state, next);
        EXPECT_EQ(state.customer, next) << c.name;
        EXPECT_EQ(state.sellPackageId, none) << c.name;
        EXPECT_TRUE(state.skipPackages.empty()) << c.name;
        EXPECT_EQ(state.notes, c.expectedNotes) << c.name;
        EXPECT_EQ(state.lines.size(), 1u) << c.name;
    }
    // Taking the customer away without naming another must drop the package sale too, as the sale
    // was meant for that customer.
    NewOrderScreenState state;
    state.customer = customer();
    state.sellPackageId = "def-1";
    setCustomer(state, none);
    EXPECT_EQ(state.customer, none);
    EXPECT_EQ(state.sellPackageId, none);
}

} // namespace
} // namespace vp::counter
