#pragma once

// The customers' records: reading one, finding them by a typed text or by phone, and writing
// one from the customer dialog. Removed customers keep their row, and the flows that come back
// to an old order or package still need the name and phone on it, so only the search and the
// phone check leave them out.

#include "database/tables/customers.h"
#include "platform/sql/connection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::customers {

// The customer with this id, removed ones included; none when no row has it.
std::optional<db::Customer> getCustomer(sql::Connection& c, const std::string& id);

// The most customers one search lists; a longer list is no help at the counter.
inline constexpr int kCustomerSearchLimit = 200;

// The customers that are not removed whose name holds the search text (trimmed, any case), or,
// when the text gives 3 or more phoneSearchDigits, whose stored phone holds those digits; by
// name (the database's text order), at most kCustomerSearchLimit. A blank text lists the first
// ones by name. "%" and "_" typed by a user match themselves.
std::vector<db::Customer> searchCustomers(sql::Connection& c, std::string_view searchText);

// A customer that is not removed whose stored phone is exactly `storedPhone`, leaving out the
// customer `exceptId`; the first by name when several hold it (two devices added the same
// number before they synced). None when nobody else holds it.
std::optional<db::Customer> findCustomerByPhone(sql::Connection& c, const std::string& storedPhone,
                                                const std::optional<std::string>& exceptId = std::nullopt);

// The fields of the customer dialog, as typed. Callers fill it with designated initialisers;
// the empty braces let fields be left out.
struct CustomerDetails {
    std::string name{};
    std::string phone{}; // as typed; stored through normalisePhone
    std::string email{};
    std::string address{};
    std::string notes{}; // notes for staff
    std::string preferences{};
};

// Which field a refusal belongs under.
enum class CustomerField { name, phone };

struct CustomerRefusal {
    CustomerField field;
    std::string message;
    friend bool operator==(const CustomerRefusal&, const CustomerRefusal&) = default;
};

// Either the row as stored or why nothing was written.
struct CustomerSaveResult {
    std::optional<db::Customer> saved;
    std::optional<CustomerRefusal> refusal;
};

inline constexpr const char* kEnterCustomerName = "Enter the customer's name";
inline constexpr const char* kNumberBelongsTo = "This number belongs to ";

// Adds a customer (no id) or rewrites the customer with the id. Refuses, writing nothing, a
// name that is blank ("Enter the customer's name"), a phone the shop's country cannot place
// (validatePhone's text) and a phone another customer holds ("This number belongs to " and
// that customer's name). The check and the write are one transaction, so two devices' or two
// windows' saves cannot both pass it. The name is stored trimmed, the phone in its stored
// form, the other texts trimmed or none when blank; updated_at is the connection's now.
// Throws when the id names no row, and on database errors.
CustomerSaveResult saveCustomer(sql::Connection& c, const std::optional<std::string>& id,
                                const CustomerDetails& typed);

} // namespace vp::customers
