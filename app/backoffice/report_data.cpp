/*
 * Runs the nine report queries for one range and turns their rows into a single ReportData.
 * loadReport drives the work: it checks the role, builds the query list and hands the rows to
 * small readers that look columns up by name and convert them. A figure that is neither an integer
 * nor null throws, and sums made here go through addReportAmounts, so an oversized total ends the
 * load instead of reaching the screen. Query positions, column aliases and kind words must stay in
 * step with reportQueries.
 */
#include "backoffice/report_data.h"

#include "backoffice/report_queries.h"
#include "shell/permissions.h"

#include <algorithm>
#include <stdexcept>

namespace vp::backoffice {

namespace {

// The reports' role check reads the acting user's stored row: the text after "can ".
constexpr std::string_view kSeeTheReports = "see the reports";

// A column the query lacks is a mismatch between this code and the SQL, so it throws; a null value
// passes through for the converters to handle.
const sql::SqlValue& cell(const sql::ResultRow& row, std::string_view column)
{
    const sql::SqlValue* v = row.find(column);
    if (!v)
        throw std::logic_error("A report query gave no column " + std::string(column));
    return *v;
}

std::int64_t integerOf(const sql::ResultRow& row, std::string_view column)
{
    const auto& v = cell(row, column);
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    // SUM gives null when it has no non-null value to add, and that counts as 0.
    if (sql::isNull(v))
        return 0;
    // A sum that left the integers (SQLite fails an overflowing sum, but a product past the
    // range turns real) must not be shown as a made-up figure.
    throw std::overflow_error("A total in this report is too large to show.");
}

// Null or another type gives empty text rather than an error, unlike integerOf.
std::string textOf(const sql::ResultRow& row, std::string_view column)
{
    const auto& v = cell(row, column);
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    return {};
}

// AVG over no rows is null, so none means there was nothing to average and stays distinct from an
// average of 0.
std::optional<double> realOf(const sql::ResultRow& row, std::string_view column)
{
    const auto& v = cell(row, column);
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    return std::nullopt;
}

// Keeps the order of the rows: the ranking comes from the query's ORDER BY, so a query read
// through here must sort for itself.
std::vector<ReportEntry> entries(const std::vector<sql::ResultRow>& rows, std::string_view valueColumn)
{
    std::vector<ReportEntry> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back({textOf(r, "name"), integerOf(r, valueColumn)});
    return out;
}

void readTotals(const sql::ResultRow& row, ReportData& out)
{
    out.orders = integerOf(row, "orders");
    out.sales = integerOf(row, "sales");
    out.pieces = integerOf(row, "items");
    out.discounts = integerOf(row, "discounts");
    out.cancelled = integerOf(row, "cancelled");
    out.cancelledValue = integerOf(row, "cancelled_value");
    out.collected = integerOf(row, "collected");
    // The average is in seconds: 19080 becomes 5.3 hours. A null average leaves turnaroundHours
    // unset.
    if (const auto seconds = realOf(row, "turnaround"))
        out.turnaroundHours = *seconds / 3600;
}

// The query gives one row per kind and service, with the service blank for fees and packages. A
// fee word therefore comes once and can be assigned, while clothes add one entry per service.
void readSold(const std::vector<sql::ResultRow>& rows, ReportData& out)
{
    for (const auto& r : rows) {
        const auto kind = textOf(r, "kind");
        const auto amount = integerOf(r, "amount");
        if (kind == "clothes")
            out.clothesByService.push_back({textOf(r, "service"), amount});
        else if (kind == "pickup" || kind == "delivery")
            out.fees[kind] = amount;
        else if (kind == "package") {
            out.packagesSold = addReportAmounts(out.packagesSold, integerOf(r, "qty"));
            out.packageSales = addReportAmounts(out.packageSales, amount);
        }
        // Added whatever the kind, since the query itself gives 0 for lines that are not clothing.
        out.coveredPieces = addReportAmounts(out.coveredPieces, integerOf(r, "covered"));
    }
    // The query groups but does not order, so the ranking is made here. Services with equal
    // amounts keep the order of their rows.
    std::stable_sort(out.clothesByService.begin(), out.clothesByService.end(),
                     [](const ReportEntry& a, const ReportEntry& b) { return a.value > b.value; });
}

// Assigns rather than adds, so it relies on the query grouping by the key column: a second row
// with the same key text would replace the first.
std::map<std::string, std::int64_t> byKey(const std::vector<sql::ResultRow>& rows, std::string_view keyColumn,
                                          std::string_view valueColumn)
{
    std::map<std::string, std::int64_t> out;
    for (const auto& r : rows)
        out[textOf(r, keyColumn)] = integerOf(r, valueColumn);
    return out;
}

// Checks each running sum, so it throws at the first step past the range. An empty container gives
// 0.
template <class Map, class Value>
std::int64_t sumOf(const Map& values, Value value)
{
    std::int64_t sum = 0;
    for (const auto& v : values)
        sum = addReportAmounts(sum, value(v));
    return sum;
}

} // namespace

std::int64_t moneyInTotal(const ReportData& report)
{
    return sumOf(report.moneyIn, [](const auto& kv) { return kv.second; });
}

std::int64_t clothesTotal(const ReportData& report)
{
    return sumOf(report.clothesByService, [](const ReportEntry& e) { return e.value; });
}

std::int64_t feesTotal(const ReportData& report)
{
    return sumOf(report.fees, [](const auto& kv) { return kv.second; });
}

ReportData loadReport(sql::Connection& c, const std::optional<db::User>& actor, const ReportRange& range)
{
    // One transaction for the role check and all nine reads: a payment saved between two of them
    // would otherwise show in the Money in section but not in the card or the chart.
    return c.transaction([&] {
        // "Only the owner or a manager can see the reports." (kReportsForManagers).
        shell::requireManager(c, actor, std::string(kSeeTheReports));
        // Reached once the role check has passed, since a refusal throws out of the callback. The
        // positions q[0] to q[8] below follow the order of the array in reportQueries; an entry
        // moved there must be moved here too.
        const auto q = reportQueries(range);
        const auto run = [&c](const ReportQuery& query) { return c.query(*query.sql, query.args); };

        ReportData out;
        // The totals query is a SELECT of subqueries with no FROM, so it yields one row even for a
        // range without orders, and at(0) finds it.
        readTotals(run(q[0]).at(0), out);
        out.moneyIn = byKey(run(q[1]), "method", "amount");
        out.topCustomers = entries(run(q[2]), "amount");
        out.topItems = entries(run(q[3]), "qty");
        readSold(run(q[4]), out);
        out.ordersByType = byKey(run(q[5]), "type", "n");
        const auto salesPerDay = byKey(run(q[6]), "d", "amount");
        const auto moneyInPerDay = byKey(run(q[7]), "d", "amount");
        out.moneyByStaff = entries(run(q[8]), "amount");
        // The two maps hold just the days that had rows; buildSeries puts zeros on the rest.
        out.series = buildSeries(range.start, range.end, salesPerDay, moneyInPerDay);
        return out;
    });
}

} // namespace vp::backoffice
