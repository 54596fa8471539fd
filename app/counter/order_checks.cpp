/*
 * Keeps the customer and the typed amounts of an order, and decides whether it may be saved.
 * takeTypedAmount writes an amount together with its unreadable mark, and saveOrderRefusal later
 * needs both, because the amount alone cannot tell an empty field from a wrong one. The first
 * check that fails gives the message.
 */
#include "counter/order_checks.h"

#include "counter/counter_lines.h"
#include "shell/formatters.h"

#include <stdexcept>

namespace vp::counter {

void setCustomer(NewOrderScreenState& state, std::optional<db::Customer> customer)
{
    state.customer = std::move(customer);
    state.sellPackageId.reset();
    state.skipPackages.clear();
    if (state.customer && state.customer->preferences && !shell::isNotBlank(state.notes))
        state.notes = *state.customer->preferences;
}

std::int64_t depositAmount(const NewOrderScreenState& state)
{
    return state.deposit;
}

void takeTypedAmount(NewOrderScreenState& state, std::string_view field, std::string_view typed)
{
    // The member pointer picks the amount once, so all three fields share the code below. An
    // unknown field name throws before the state is touched.
    std::int64_t NewOrderScreenState::*amount = &NewOrderScreenState::deposit;
    if (field == kPickupFeeField)
        amount = &NewOrderScreenState::pickupFee;
    else if (field == kDeliveryFeeField)
        amount = &NewOrderScreenState::deliveryFee;
    else if (field != kDepositField)
        throw std::invalid_argument("Not an amount field of the new order: " + std::string(field));
    const auto read = optionalAmount(typed);
    state.*amount = read.value_or(0);
    if (read)
        state.unreadAmounts.erase(std::string(field));
    else
        state.unreadAmounts.insert(std::string(field));
}

bool amountUnread(const NewOrderScreenState& state, std::string_view field)
{
    return state.unreadAmounts.count(std::string(field)) > 0;
}

namespace {

// Only a field the order reads counts: the deposit of a new order, and a fee the order pays
// itself (a fee a package covers has no field).
bool countedAmountUnread(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    if (state.addingItems())
        return false;
    if (amountUnread(state, kDepositField))
        return true;
    for (const auto& fee : feeLines(state, inputs)) {
        if (fee.customerPackageId)
            continue;
        // A fee line of any kind other than pickup is checked against the delivery field.
        const bool pickup = fee.kind == std::optional<std::string>("pickup");
        if (amountUnread(state, pickup ? kPickupFeeField : kDeliveryFeeField))
            return true;
    }
    return false;
}

} // namespace

std::optional<std::string> saveOrderRefusal(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    if (!state.customer)
        return "Choose a customer first";
    // Without clothes a new order still passes if it sells a package or its type has a pickup;
    // adding to an existing order needs a line.
    if (state.lines.empty() &&
        (state.addingItems() ||
         (!currentPackageSale(state, inputs) && !shell::orderTypeHasPickup(inputs.orderTypes, state.orderType))))
        return "Add at least one item";
    if (countedAmountUnread(state, inputs))
        return std::string(kEnterTheAmount);
    // Runs after the unread check, since an unreadable fee counts as 0 and would make the total
    // too low. A deposit equal to the total passes.
    if (orderTotal(state, inputs) < depositAmount(state))
        return "Deposit is more than the total";
    return std::nullopt;
}

} // namespace vp::counter
