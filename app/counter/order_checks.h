#pragma once
// The customer of an order being built, and the checks "Save" makes before anything is written.
#include "counter/new_order_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace vp::counter {

// Sets the customer (none to clear it). A package chosen to sell and the unticked packages
// belong to the customer they were chosen for, so both are cleared; empty notes take the new
// customer's preferences.
void setCustomer(NewOrderScreenState& state, std::optional<db::Customer> customer);

// The deposit paid now; 0 while its field holds no amount.
std::int64_t depositAmount(const NewOrderScreenState& state);

// What one of the page's amount fields (kDepositField, kPickupFeeField, kDeliveryFeeField) now
// holds, as typed: its amount, 0 while blank or unreadable, and whether it is unreadable.
void takeTypedAmount(NewOrderScreenState& state, std::string_view field, std::string_view typed);
bool amountUnread(const NewOrderScreenState& state, std::string_view field);

// Why the order cannot be saved as it stands, in the order the checks run: "Choose a customer
// first", "Add at least one item", "Enter the amount" (the deposit or a fee the order pays holds
// text that is no amount), "Deposit is more than the total"; none when it can.
std::optional<std::string> saveOrderRefusal(const NewOrderScreenState& state, const CounterInputs& inputs);

} // namespace vp::counter
