#pragma once

// The live statement the statement screen watches.

#include "customers/customer_statement.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <string>

namespace vp::customers {

// Which statement: the customer and the range [start, end).
struct StatementKey {
    std::string customerId;
    sql::DateTime start;
    sql::DateTime end;
    friend auto operator<=>(const StatementKey&, const StatementKey&) = default;
    friend bool operator==(const StatementKey&, const StatementKey&) = default;
};

using CustomerStatementValue = state::AsyncValue<CustomerStatement>;

// loadCustomerStatement for the key, read as one job on the database's worker, and read again
// after every change of orders, order lines, payments, customers or customer packages. While it
// reads again the last statement stays. Each key is released once no screen watches it.
extern const state::Family<CustomerStatementValue, StatementKey> customerStatementProvider;

} // namespace vp::customers
