#include "customers/customer_search_indexed.h"

#include "customers/customer_records.h"
#include "customers/customer_search_plain.h"
#include "database/search_index.h"

#include <cstdint>

namespace vp::customers {

namespace {

// Bound as ?1 the name pattern, ?2 the phone digits (only as many as plainTest uses), then
// the values the plan adds.
sql::SqlArgs termArgs(const CustomerSearchTerms& terms, const sql::SqlArgs& more = {})
{
    sql::SqlArgs args;
    if (!terms.query.empty() || !more.empty())
        args.push_back(terms.namePattern);
    if (!terms.phoneDigits.empty() || !more.empty())
        args.push_back(terms.phoneDigits);
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The plain statement's own test of one customers row (under the name `table`), with the
// terms bound as termArgs binds them.
std::string plainTest(const CustomerSearchTerms& terms, const std::string& table)
{
    std::string test = table + ".deleted_at IS NULL";
    if (terms.query.empty())
        return test;
    if (terms.phoneDigits.empty())
        return test + " AND " + table + ".name LIKE ?1 ESCAPE '\\'";
    return test + " AND (" + table + ".name LIKE ?1 ESCAPE '\\' OR instr(" + table + ".phone, ?2) > 0)";
}

const std::string& limitText()
{
    static const std::string text = " LIMIT " + std::to_string(kCustomerSearchLimit);
    return text;
}

// The index's names in order, each tested first on its copy in the index (which the index's
// (live, name) pairs hold, so most rows cost no read of the customer) and then on the customer
// itself; it stops at the list's length, and nothing is sorted.
std::vector<db::Customer> walkNames(sql::Connection& c, const CustomerSearchTerms& terms)
{
    std::string sql = "FROM search_index.customers_by_name AS listed "
                      "CROSS JOIN main.customers AS customers ON customers.rowid = listed.rowid "
                      "WHERE listed.live = 1";
    if (!terms.query.empty()) {
        sql += terms.phoneDigits.empty()
                   ? " AND listed.name LIKE ?1 ESCAPE '\\'"
                   : " AND (listed.name LIKE ?1 ESCAPE '\\' OR instr(listed.phone, ?2) > 0)";
    }
    sql += " AND " + plainTest(terms, "customers") + " ORDER BY listed.name" + limitText();
    std::vector<db::Customer> out;
    for (auto& [customer] : c.selectJoined<db::Customer>(sql, termArgs(terms)))
        out.push_back(std::move(*customer));
    return out;
}

// The index's match text: the typed text in names and, when it gives digits, the digits in
// numbers. It finds every customer the plain test finds (and some more, as it folds the case
// of every script), so it narrows the rows down and the plain test decides. Digits typed as
// they are stored ("0803123" gives 803123) are looked for in both columns at once: a name
// holding the text holds the digits too, and one phrase costs half of two over the same runs.
std::string matchText(const CustomerSearchTerms& terms)
{
    if (!terms.phoneDigits.empty() && terms.query.find(terms.phoneDigits) != std::string::npos)
        return db::searchIndexPhrase(terms.phoneDigits);
    std::string match = "name : " + db::searchIndexPhrase(terms.query);
    if (!terms.phoneDigits.empty())
        match += " OR phone : " + db::searchIndexPhrase(terms.phoneDigits);
    return match;
}

} // namespace

std::vector<db::Customer> searchCustomersIndexed(sql::Connection& c, std::string_view searchText, int candidateBound)
{
    const CustomerSearchTerms terms = customerSearchTerms(searchText);
    // The index holds runs of three characters, so shorter texts (and the blank one) walk the
    // names; so does a text so common that its customers would be many to sort.
    if (!db::searchIndexApplies(terms.query))
        return walkNames(c, terms);
    // One pass over the index gives both how many customers may hold the text and which.
    const auto found = c.query("SELECT count(*), group_concat(rowid) FROM (SELECT rowid FROM "
                               "search_index.customer_texts WHERE customer_texts MATCH ? LIMIT ?)",
                               {matchText(terms), static_cast<std::int64_t>(candidateBound)});
    const std::int64_t candidates = found.at(0).integer(0);
    if (candidates >= candidateBound)
        return walkNames(c, terms);
    if (candidates == 0)
        return {};
    return c.select<db::Customer>("WHERE rowid IN (SELECT value FROM json_each('[' || ?3 || ']')) AND " +
                                      plainTest(terms, "customers") + " ORDER BY name" + limitText(),
                                  termArgs(terms, {found.at(0).text(1)}));
}

std::optional<db::Customer> findCustomerByPhoneIndexed(sql::Connection& c, const std::string& storedPhone,
                                                       const std::optional<std::string>& exceptId)
{
    const std::string tail = "WHERE rowid IN (SELECT rowid FROM search_index.customers_by_name WHERE phone = ?1) "
                             "AND phone = ?1 AND deleted_at IS NULL";
    if (exceptId)
        return c.selectOne<db::Customer>(tail + " AND id <> ?2 ORDER BY name, id LIMIT 1", {storedPhone, *exceptId});
    return c.selectOne<db::Customer>(tail + " ORDER BY name, id LIMIT 1", {storedPhone});
}

} // namespace vp::customers
