#pragma once

// Reading one customer's record. Removed customers keep their row, and the flows that come back
// to an old order or package still need the name and phone on it.

#include "database/tables/customers.h"
#include "platform/sql/connection.h"

#include <optional>
#include <string>

namespace vp::customers {

// The customer with this id, removed ones included; none when no row has it.
std::optional<db::Customer> getCustomer(sql::Connection& c, const std::string& id);

} // namespace vp::customers
