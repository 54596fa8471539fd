#include "customers/customer_search_indexed.h"

#include "customers/customer_records.h"
#include "customers/customer_search_plain.h"
#include "database/search_index.h"

#include <algorithm>
#include <cmath>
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

// The index's names in order, each customer tested as the plain statement tests it; it stops
// at the list's length, and nothing is sorted. A text for names alone is tried first on the
// name's copy in the index, which the (live, name) pairs hold, so a name that does not hold it
// costs no read of a row. Digits are tested on the customer's own row: the shop's file keeps
// more of its pages at hand than the index's does, so that read is the cheaper one.
std::vector<db::Customer> walkNames(sql::Connection& c, const CustomerSearchTerms& terms)
{
    std::string sql = "FROM search_index.customers_by_name AS listed "
                      "CROSS JOIN main.customers AS customers ON customers.rowid = listed.rowid "
                      "WHERE listed.live = 1";
    if (!terms.query.empty() && terms.phoneDigits.empty())
        sql += " AND listed.name LIKE ?1 ESCAPE '\\'";
    sql += " AND " + plainTest(terms, "customers") + " ORDER BY listed.name" + limitText();
    std::vector<db::Customer> out;
    for (auto& [customer] : c.selectJoined<db::Customer>(sql, termArgs(terms)))
        out.push_back(std::move(*customer));
    return out;
}

// What stands for a text in the index: its first and its last run of three characters. Every
// row holding the text holds both; asking for the two alone, not for all runs in a row, spares
// the index most of its reading, and the few rows it lets through that do not hold the text
// the plain test leaves out.
std::string indexTerms(const std::string& text)
{
    std::vector<std::size_t> starts; // where each character starts
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    if (starts.size() <= 3)
        return db::searchIndexPhrase(text);
    const std::string first = text.substr(0, starts[3]);
    const std::string last = text.substr(starts[starts.size() - 3]);
    return "(" + db::searchIndexPhrase(first) + " AND " + db::searchIndexPhrase(last) + ")";
}

// The index's match text: the typed text in names and, when it gives digits, the digits in
// numbers. It finds every customer the plain test finds (and some more, as it folds the case
// of every script), so it narrows the rows down and the plain test decides. Digits typed as
// they are stored ("0803123" gives 803123) are looked for in both columns at once: a name
// holding the text holds the digits too, and one look costs half of two over the same runs.
std::string matchText(const CustomerSearchTerms& terms)
{
    if (!terms.phoneDigits.empty() && terms.query.find(terms.phoneDigits) != std::string::npos)
        return indexTerms(terms.phoneDigits);
    std::string match = "name : " + indexTerms(terms.query);
    if (!terms.phoneDigits.empty())
        match += " OR phone : " + indexTerms(terms.phoneDigits);
    return match;
}

// Where walking the names costs less than sorting the candidates. A walk meets the list's
// length after about limit x customers / candidates rows; the sort reads every candidate. A
// walked name costs a step in the (live, name) index; a walked number a read of the
// customer's row, as much as a sorted candidate. The highest rowid stands for the number of
// customers: rows are added at the end and seldom taken out.
int defaultCandidateBound(sql::Connection& c, const CustomerSearchTerms& terms)
{
    const double customers = static_cast<double>(c.query("SELECT coalesce(max(rowid), 0) FROM customers").at(0).integer(0));
    const double walkedRowCost = terms.phoneDigits.empty() ? 0.15 : 1.0;
    const double bound = std::sqrt(kCustomerSearchLimit * customers * walkedRowCost);
    return std::max(kCustomerSearchLimit, static_cast<int>(bound));
}

} // namespace

std::vector<db::Customer> searchCustomersIndexed(sql::Connection& c, std::string_view searchText,
                                                 std::optional<int> candidateBoundGiven)
{
    const CustomerSearchTerms terms = customerSearchTerms(searchText);
    // The index holds runs of three characters, so shorter texts (and the blank one) walk the
    // names; so does a text so common that its customers would be many to sort.
    if (!db::searchIndexApplies(terms.query))
        return walkNames(c, terms);
    const int candidateBound = candidateBoundGiven ? *candidateBoundGiven : defaultCandidateBound(c, terms);
    // One pass over the index gives both how many customers hold the text and which. Each
    // customer the index names is tested at once: the index folds the case of every script and
    // LIKE only that of ASCII letters, so "ольга" is a candidate for every "Ольга" and held by
    // none of them, and must not count as a common text whose walk reads every name.
    const auto found = c.query("SELECT count(*), group_concat(rowid) FROM (SELECT customers.rowid AS rowid FROM "
                               "search_index.customer_texts CROSS JOIN main.customers AS customers "
                               "ON customers.rowid = customer_texts.rowid WHERE customer_texts MATCH ?3 AND " +
                                   plainTest(terms, "customers") + " LIMIT ?4)",
                               termArgs(terms, {matchText(terms), static_cast<std::int64_t>(candidateBound)}));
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
