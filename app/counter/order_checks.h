#pragma once
// The customer of an order being built, and the checks "Save" makes before anything is written.
#include "counter/new_order_state.h"

#include <optional>
#include <string>

namespace vp::counter {

// Sets the customer (none to clear it). A package chosen to sell and the unticked packages
// belong to the customer they were chosen for, so both are cleared; empty notes take the new
// customer's preferences.
void setCustomer(NewOrderScreenState& state, std::optional<db::Customer> customer);

// The deposit paid now; 0 while its field holds no amount.
std::int64_t depositAmount(const NewOrderScreenState& state);

// Why the order cannot be saved as it stands, in the order the checks run: "Choose a customer
// first", "Add at least one item", "Deposit is more than the total"; none when it can.
std::optional<std::string> saveOrderRefusal(const NewOrderScreenState& state, const CounterInputs& inputs);

} // namespace vp::counter
