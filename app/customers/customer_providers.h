#pragma once

// The live readings of customers that the Customers tab, the customer dialog's callers and the
// New order screen's customer search watch.

#include "database/tables/customers.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <optional>
#include <string>
#include <vector>

namespace vp::customers {

using CustomerSearchValue = state::AsyncValue<std::vector<db::Customer>>;

// searchCustomers for the text, delivered at once and again after every write to customers;
// keyed by the search text exactly as typed (searchCustomers trims it). Each keystroke is its
// own member; its query stops once no screen watches that text.
extern const state::Family<CustomerSearchValue, std::string> customerSearchProvider;

using CustomerValue = state::AsyncValue<std::optional<db::Customer>>;

// The customer with the id (removed ones too), read again after every write to customers;
// none while no row has the id.
extern const state::Family<CustomerValue, std::string> customerProvider;

} // namespace vp::customers
