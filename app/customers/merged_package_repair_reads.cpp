#include "customers/merged_package_repair_reads.h"

#include "customers/package_balance.h"
#include "customers/package_contents.h"
#include "database/tables/orders.h"
#include "database/tables/packages.h"

namespace vp::customers {

namespace {

constexpr const char* kCancelled = "cancelled";
constexpr const char* kPackageLine = "package";
// The widest date-time the row types read, in seconds either side of 1970 (8,640,000,000,000).
constexpr const char* kDateTimeLimit = "8640000000000";

// One column's value as the row types can always read it: whole numbers that fit (and
// date-times in range) as stored, any other number or a text in a number column as 0; NULL
// stays NULL.
std::string lenientValue(const sql::ColumnDef& column, const std::string& table)
{
    const std::string x = sql::quoteIdentifier(table) + "." + sql::quoteIdentifier(column.name);
    std::string readable;
    switch (column.kind) {
    case sql::ColKind::Integer:
        readable = "typeof(" + x + ") = 'integer'";
        break;
    case sql::ColKind::DateTime:
        readable = "typeof(" + x + ") = 'integer' AND " + x + " BETWEEN -" + kDateTimeLimit + " AND " + kDateTimeLimit;
        break;
    case sql::ColKind::Real:
        readable = "typeof(" + x + ") IN ('integer', 'real')";
        break;
    case sql::ColKind::Text:
    case sql::ColKind::Bool:
        return x;
    }
    return "CASE WHEN " + x + " IS NULL THEN NULL WHEN " + readable + " THEN " + x + " ELSE 0 END";
}

std::string lenientValue(const sql::TableDef& table, std::string_view column, const std::string& alias)
{
    return lenientValue(*table.column(column), alias);
}

// Every column of the table under its own name, for readRow.
std::string lenientColumns(const sql::TableDef& table, const std::string& alias)
{
    std::string list;
    for (const auto& column : table.columns) {
        if (!list.empty())
            list += ", ";
        list += lenientValue(column, alias) + " AS " + sql::quoteIdentifier(column.name);
    }
    return list;
}

// The same reading as lenientValue, of a value already read.
std::int64_t wholeOrZero(const sql::SqlValue& v)
{
    const auto* n = std::get_if<std::int64_t>(&v);
    return n ? *n : 0;
}

sql::DateTime dateTimeOrZero(const sql::SqlValue& v)
{
    constexpr std::int64_t kLimit = 8'640'000'000'000LL;
    const std::int64_t seconds = wholeOrZero(v);
    return sql::DateTime::fromSeconds(seconds > kLimit || seconds < -kLimit ? 0 : seconds);
}

std::optional<std::string> optionalText(const sql::ResultRow& row, std::size_t i)
{
    if (sql::isNull(row.at(i)))
        return std::nullopt;
    return row.text(i);
}

// The lines that draw on a package, after the columns asked for.
const std::string kUsedLines = " FROM order_items i JOIN orders o ON o.id = i.order_id"
                               " WHERE i.customer_package_id = ? AND i.deleted_at IS NULL AND o.deleted_at IS NULL"
                               " AND o.status <> ? AND (i.kind IS NULL OR i.kind <> ?)";

sql::SqlArgs usedLineArgs(const std::string& packageId)
{
    return {packageId, std::string(kCancelled), std::string(kPackageLine)};
}

} // namespace

std::vector<std::string> readMergedPackageCandidates(sql::Connection& c)
{
    std::vector<std::string> ids;
    for (const auto& r : c.query("SELECT p.id FROM customer_packages p"
                                 " WHERE p.replaces_id IS NOT NULL AND p.closed_at IS NULL AND p.deleted_at IS NULL"
                                 " ORDER BY " +
                                 lenientValue(db::CustomerPackage::table(), "starts_at", "p") + ", p.id"))
        ids.push_back(r.text(0));
    return ids;
}

std::optional<db::CustomerPackage> readSoldPackage(sql::Connection& c, const std::string& id)
{
    const auto rows = c.query("SELECT " + lenientColumns(db::CustomerPackage::table(), "p") +
                                  " FROM customer_packages p WHERE p.id = ?",
                              {id});
    if (rows.empty())
        return std::nullopt;
    return sql::readRow<db::CustomerPackage>(rows.front());
}

std::optional<DefinitionAllowance> readDefinitionAllowance(sql::Connection& c, const std::string& packageId)
{
    const auto& table = db::Package::table();
    const auto rows = c.query("SELECT " + lenientValue(table, "pickups", "d") + ", " +
                                  lenientValue(table, "deliveries", "d") + " FROM packages d WHERE d.id = ?",
                              {packageId});
    if (rows.empty())
        return std::nullopt;
    return DefinitionAllowance{rows.front().integer(0), rows.front().integer(1)};
}

std::vector<PackageLine> readPackageLines(sql::Connection& c, const std::string& customerPackageId)
{
    // Only what the plan needs, and numbers made whole here rather than in SQL: a shop's
    // long-running package has hundreds of lines, and the whole row is read only for the few
    // that are split.
    std::vector<PackageLine> lines;
    for (const auto& r : c.query("SELECT i.id, i.kind, i.garment_type_id, i.qty, i.tag_no, i.created_at, o.number, "
                                 "o.received_at" +
                                     kUsedLines,
                                 usedLineArgs(customerPackageId))) {
        PackageLine line;
        line.id = r.text(0);
        line.kind = optionalText(r, 1);
        line.garmentTypeId = optionalText(r, 2);
        line.qty = wholeOrZero(r.at(3));
        line.tagNo = r.text(4);
        line.createdAt = dateTimeOrZero(r.at(5));
        line.orderNumber = r.text(6);
        line.receivedAt = dateTimeOrZero(r.at(7));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<db::OrderItem> readOrderLine(sql::Connection& c, const std::string& id)
{
    const auto rows =
        c.query("SELECT " + lenientColumns(db::OrderItem::table(), "i") + " FROM order_items i WHERE i.id = ?", {id});
    if (rows.empty())
        return std::nullopt;
    return sql::readRow<db::OrderItem>(rows.front());
}

TripsLeft readTripsLeft(sql::Connection& c, const db::CustomerPackage& package)
{
    std::vector<PackageUse> uses;
    // Line by line rather than summed in SQL, where a sum past the range fails the read.
    for (const auto& r : c.query("SELECT i.kind, i.garment_type_id, " +
                                     lenientValue(db::OrderItem::table(), "qty", "i") + kUsedLines,
                                 usedLineArgs(package.id)))
        uses.push_back(PackageUse{optionalText(r, 0), optionalText(r, 1), r.integer(2)});
    const auto balance =
        chargePackageUses(parsePackageContents(package.contents), package.pickups, package.deliveries, std::move(uses));
    return {balance.pickupsLeft, balance.deliveriesLeft};
}

bool orderLineExists(sql::Connection& c, const std::string& id)
{
    return !c.query("SELECT 1 FROM order_items WHERE id = ?", {id}).empty();
}

std::string customerNameForLog(sql::Connection& c, const std::string& customerId)
{
    const auto rows = c.query("SELECT name FROM customers WHERE id = ?", {customerId});
    if (rows.empty() || sql::isNull(rows.front().at(0)))
        return "Customer";
    return rows.front().text(0);
}

} // namespace vp::customers
