#include "counter/order_checks.h"

#include "counter/counter_lines.h"
#include "shell/formatters.h"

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

std::optional<std::string> saveOrderRefusal(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    if (!state.customer)
        return "Choose a customer first";
    if (state.lines.empty() &&
        (state.addingItems() ||
         (!currentPackageSale(state, inputs) && !shell::orderTypeHasPickup(inputs.orderTypes, state.orderType))))
        return "Add at least one item";
    if (orderTotal(state, inputs) < depositAmount(state))
        return "Deposit is more than the total";
    return std::nullopt;
}

} // namespace vp::counter
