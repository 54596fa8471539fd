#include "customers/customer_search_plain.h"

#include "customers/customer_records.h"
#include "customers/phone_numbers.h"
#include "platform/sql/like_pattern.h"

#include <QString>

namespace vp::customers {

CustomerSearchTerms customerSearchTerms(std::string_view searchText)
{
    CustomerSearchTerms terms;
    terms.query = QString::fromUtf8(searchText.data(), static_cast<qsizetype>(searchText.size()))
                      .trimmed()
                      .toLower()
                      .toStdString();
    if (terms.query.empty())
        return terms;
    terms.namePattern = sql::containsLikePattern(terms.query);
    std::string digits = phoneSearchDigits(terms.query);
    if (digits.size() >= 3)
        terms.phoneDigits = std::move(digits);
    return terms;
}

std::vector<db::Customer> searchCustomersPlain(sql::Connection& c, std::string_view searchText)
{
    const CustomerSearchTerms terms = customerSearchTerms(searchText);
    const std::string limit = " ORDER BY name LIMIT " + std::to_string(kCustomerSearchLimit);
    if (terms.query.empty())
        return c.select<db::Customer>("WHERE deleted_at IS NULL" + limit);
    // LIKE already ignores the case of ASCII letters, and SQLite's LOWER() folds no others, so
    // the name is compared as stored: the same matches as LOWER(name) at half the cost per row.
    // The digits hold no wildcard, so instr() finds them inside the number, faster than LIKE.
    if (terms.phoneDigits.empty())
        return c.select<db::Customer>("WHERE deleted_at IS NULL AND name LIKE ? ESCAPE '\\'" + limit,
                                      {terms.namePattern});
    return c.select<db::Customer>(
        "WHERE deleted_at IS NULL AND (name LIKE ? ESCAPE '\\' OR instr(phone, ?) > 0)" + limit,
        {terms.namePattern, terms.phoneDigits});
}

std::optional<db::Customer> findCustomerByPhonePlain(sql::Connection& c, const std::string& storedPhone,
                                                     const std::optional<std::string>& exceptId)
{
    if (exceptId)
        return c.selectOne<db::Customer>("WHERE phone = ? AND deleted_at IS NULL AND id <> ? ORDER BY name, id LIMIT 1",
                                         {storedPhone, *exceptId});
    return c.selectOne<db::Customer>("WHERE phone = ? AND deleted_at IS NULL ORDER BY name, id LIMIT 1",
                                     {storedPhone});
}

} // namespace vp::customers
