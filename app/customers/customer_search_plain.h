#pragma once

// The customer search and the phone check as single statements over the customers table. They
// read every customer, so they are what runs while the search index is not there or not yet
// complete (and on a connection that never attached it); the faster plans must return exactly
// their rows.

#include "database/tables/customers.h"
#include "platform/sql/connection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::customers {

// What a typed search text asks for, worked out once for every plan.
struct CustomerSearchTerms {
    // Trimmed and in lower case; empty lists the first customers by name.
    std::string query;
    // A LIKE pattern (ESCAPE '\') that finds `query` anywhere in a name.
    std::string namePattern;
    // The phoneSearchDigits of `query` when they are 3 or more, else empty: phones are then
    // not searched.
    std::string phoneDigits;
};

CustomerSearchTerms customerSearchTerms(std::string_view searchText);

// searchCustomers' rows, read by one statement over every customer.
std::vector<db::Customer> searchCustomersPlain(sql::Connection& c, std::string_view searchText);

// findCustomerByPhone's row, read by one statement over every customer.
std::optional<db::Customer> findCustomerByPhonePlain(sql::Connection& c, const std::string& storedPhone,
                                                     const std::optional<std::string>& exceptId);

} // namespace vp::customers
