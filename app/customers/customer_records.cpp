/*
 * Looks up, searches and saves customer rows. A search or a phone lookup asks on each call whether
 * the search index is ready on that connection and picks the indexed or the plain statement, so
 * callers never choose. A save checks the typed name and phone before it touches the database,
 * then looks for another holder of the number and writes inside one transaction. A refusal comes
 * back as a value naming its field, while an id without a row throws.
 */
#include "customers/customer_records.h"

#include "customers/customer_search_indexed.h"
#include "customers/customer_search_plain.h"
#include "customers/phone_numbers.h"
#include "database/search_index.h"
#include "shell/formatters.h"

#include <QString>

#include <stdexcept>

namespace vp::customers {

namespace {

QString qtText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

std::optional<db::Customer> getCustomer(sql::Connection& c, const std::string& id)
{
    return c.selectOne<db::Customer>("WHERE id = ?", {id});
}

std::vector<db::Customer> searchCustomers(sql::Connection& c, std::string_view searchText)
{
    // The index answers once it mirrors every customer; while it is built, and on a connection
    // that never attached it, the plain statement reads them all.
    if (db::searchIndexReady(c))
        return searchCustomersIndexed(c, searchText);
    return searchCustomersPlain(c, searchText);
}

std::optional<db::Customer> findCustomerByPhone(sql::Connection& c, const std::string& storedPhone,
                                                const std::optional<std::string>& exceptId)
{
    if (db::searchIndexReady(c))
        return findCustomerByPhoneIndexed(c, storedPhone, exceptId);
    return findCustomerByPhonePlain(c, storedPhone, exceptId);
}

CustomerSaveResult saveCustomer(sql::Connection& c, const std::optional<std::string>& id,
                                const CustomerDetails& typed)
{
    const std::string name = qtText(typed.name).trimmed().toStdString();
    if (name.empty())
        return {std::nullopt, CustomerRefusal{CustomerField::name, kEnterCustomerName}};
    const std::optional<std::string> phone = normalisePhone(typed.phone);
    // The dereference relies on validatePhone having a text for every phone that normalisePhone
    // turns down.
    if (!phone)
        return {std::nullopt, CustomerRefusal{CustomerField::phone, *validatePhone(typed.phone)}};

    // The id stays absent: a new row takes the table's default, an edit keeps its own.
    db::CustomersCompanion set;
    set.name = name;
    set.phone = *phone;
    set.email = shell::blankToNull(typed.email);
    set.address = shell::blankToNull(typed.address);
    set.notes = shell::blankToNull(typed.notes);
    set.preferences = shell::blankToNull(typed.preferences);
    set.updatedAt = c.now();

    return c.transaction([&]() -> CustomerSaveResult {
        // Passing the id leaves the edited customer out of the check, so saving without changing
        // the number is not refused. For a new customer it is empty and any holder counts.
        if (auto holder = findCustomerByPhone(c, *phone, id))
            return {std::nullopt, CustomerRefusal{CustomerField::phone, kNumberBelongsTo + holder->name}};
        if (!id)
            return {c.insertReturning(set), std::nullopt};
        c.update(set, "id = ?", {*id});
        auto stored = getCustomer(c, *id);
        // An update that matches no row is noticed only here, when the row is read back. Removed
        // customers are still found.
        if (!stored)
            throw std::runtime_error("No customer has the id " + *id);
        return {std::move(stored), std::nullopt};
    });
}

} // namespace vp::customers
