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

// searchCustomers' rows. A text held by many customers is answered by walking the names in
// order until the list is full, one held by few by sorting the customers that hold it; the
// number of candidates where the walk starts to cost less grows with the shop (tests pass a
// `candidateBound` of their own to reach both plans on a small shop).
std::vector<db::Customer> searchCustomersIndexed(sql::Connection& c, std::string_view searchText,
                                                 std::optional<int> candidateBound = std::nullopt);

// findCustomerByPhone's row, found through the index's numbers.
std::optional<db::Customer> findCustomerByPhoneIndexed(sql::Connection& c, const std::string& storedPhone,
                                                       const std::optional<std::string>& exceptId);

} // namespace vp::customers
