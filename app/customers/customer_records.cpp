#include "customers/customer_records.h"

#include "customers/phone_numbers.h"
#include "platform/sql/like_pattern.h"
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
    const std::string query = qtText(searchText).trimmed().toLower().toStdString();
    const std::string limit = " ORDER BY name LIMIT " + std::to_string(kCustomerSearchLimit);
    if (query.empty())
        return c.select<db::Customer>("WHERE deleted_at IS NULL" + limit);
    // LIKE already ignores the case of ASCII letters, and SQLite's LOWER() folds no others, so
    // the name is compared as stored: the same matches as LOWER(name) at half the cost per row.
    // The digits hold no wildcard, so instr() finds them inside the number, faster than LIKE.
    const std::string digits = phoneSearchDigits(query);
    if (digits.size() < 3)
        return c.select<db::Customer>("WHERE deleted_at IS NULL AND name LIKE ? ESCAPE '\\'" + limit,
                                      {sql::containsLikePattern(query)});
    return c.select<db::Customer>(
        "WHERE deleted_at IS NULL AND (name LIKE ? ESCAPE '\\' OR instr(phone, ?) > 0)" + limit,
        {sql::containsLikePattern(query), digits});
}

std::optional<db::Customer> findCustomerByPhone(sql::Connection& c, const std::string& storedPhone,
                                                const std::optional<std::string>& exceptId)
{
    if (exceptId)
        return c.selectOne<db::Customer>("WHERE phone = ? AND deleted_at IS NULL AND id <> ? ORDER BY name, id LIMIT 1",
                                         {storedPhone, *exceptId});
    return c.selectOne<db::Customer>("WHERE phone = ? AND deleted_at IS NULL ORDER BY name, id LIMIT 1",
                                     {storedPhone});
}

CustomerSaveResult saveCustomer(sql::Connection& c, const std::optional<std::string>& id,
                                const CustomerDetails& typed)
{
    const std::string name = qtText(typed.name).trimmed().toStdString();
    if (name.empty())
        return {std::nullopt, CustomerRefusal{CustomerField::name, kEnterCustomerName}};
    const std::optional<std::string> phone = normalisePhone(typed.phone);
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
        if (auto holder = findCustomerByPhone(c, *phone, id))
            return {std::nullopt, CustomerRefusal{CustomerField::phone, kNumberBelongsTo + holder->name}};
        if (!id)
            return {c.insertReturning(set), std::nullopt};
        c.update(set, "id = ?", {*id});
        auto stored = getCustomer(c, *id);
        if (!stored)
            throw std::runtime_error("No customer has the id " + *id);
        return {std::move(stored), std::nullopt};
    });
}

} // namespace vp::customers
