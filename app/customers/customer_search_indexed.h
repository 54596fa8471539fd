#pragma once

// The customer search and the phone check answered from the search index beside the database,
// so a keystroke or a save does not read every customer. Each returns exactly the rows of the
// plain statements (customer_search_plain.h): the index only narrows the rows down or gives
// them in name order, and each row is then tested as the plain statement tests it. Callers use
// them only while db::searchIndexReady holds.

#include "database/tables/customers.h"
#include "platform/sql/connection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::customers {

// A text held by more customers than this is answered by walking the names in order, which
// meets the list's 200 rows early, instead of sorting every customer that holds it.
inline constexpr int kCustomerCandidateBound = 2000;

// searchCustomers' rows. `candidateBound` picks the plan as kCustomerCandidateBound does
// (tests pass others to reach both plans on a small shop).
std::vector<db::Customer> searchCustomersIndexed(sql::Connection& c, std::string_view searchText,
                                                 int candidateBound = kCustomerCandidateBound);

// findCustomerByPhone's row, found through the index's numbers.
std::optional<db::Customer> findCustomerByPhoneIndexed(sql::Connection& c, const std::string& storedPhone,
                                                       const std::optional<std::string>& exceptId);

} // namespace vp::customers
