#include "backoffice/report_queries.h"

#include "orders/order_stages.h"

namespace vp::backoffice {

namespace {

constexpr std::string_view kPackageKind = "package";
constexpr std::string_view kNotRecorded = "Not recorded";

// The product as the orders price a weighed line: std::round, halves away from zero. SQLite's
// ROUND adds a half and cuts, which is one off just under a half (0.49999999999999994 gives 1),
// so the fraction is compared with a half instead. Written out three times because SQL has no
// local names inside an expression.
#define VP_WEIGHED "(i.unit_price * i.weight_kg)"
#define VP_WEIGHED_WHOLE "CAST(" VP_WEIGHED " AS INTEGER)"
const char* const kLineAmount = "(CASE WHEN i.weight_kg IS NULL THEN i.unit_price * i.qty"
                                " ELSE " VP_WEIGHED_WHOLE " + CASE"
                                "  WHEN " VP_WEIGHED " - " VP_WEIGHED_WHOLE " >= 0.5 THEN 1"
                                "  WHEN " VP_WEIGHED " - " VP_WEIGHED_WHOLE " <= -0.5 THEN -1"
                                "  ELSE 0 END END)";
#undef VP_WEIGHED_WHOLE
#undef VP_WEIGHED

// The orders received in [?1, ?2) and not cancelled (?3 is "cancelled"), under the alias o.
#define VP_COUNTED "o.deleted_at IS NULL AND o.status <> ?3 AND o.received_at >= ?1 AND o.received_at < ?2"
// ...that hold a live line other than a package sale (?4 is "package").
#define VP_HAS_NON_PACKAGE_LINE                                                                    \
    "EXISTS (SELECT 1 FROM order_items x WHERE x.order_id = o.id AND x.deleted_at IS NULL"       \
    " AND x.kind IS NOT ?4)"

const std::string kTotals =
    "SELECT"
    " (SELECT COUNT(*) FROM orders o WHERE " VP_COUNTED " AND " VP_HAS_NON_PACKAGE_LINE ") AS orders,"
    " (SELECT COALESCE(SUM(o.total), 0) FROM orders o WHERE " VP_COUNTED ") AS sales,"
    " (SELECT COALESCE(SUM(i.qty), 0) FROM orders o JOIN order_items i ON i.order_id = o.id"
    "   WHERE " VP_COUNTED " AND i.deleted_at IS NULL AND i.kind IS NULL) AS items,"
    " (SELECT COALESCE(SUM(o.discount), 0) FROM orders o WHERE " VP_COUNTED ") AS discounts,"
    " (SELECT COUNT(*) FROM orders o WHERE o.deleted_at IS NULL AND o.status = ?3"
    "   AND o.cancelled_at >= ?1 AND o.cancelled_at < ?2) AS cancelled,"
    " (SELECT COALESCE(SUM(o.total), 0) FROM orders o WHERE o.deleted_at IS NULL AND o.status = ?3"
    "   AND o.cancelled_at >= ?1 AND o.cancelled_at < ?2) AS cancelled_value,"
    " (SELECT COUNT(*) FROM orders o WHERE o.deleted_at IS NULL"
    "   AND o.collected_at >= ?1 AND o.collected_at < ?2) AS collected,"
    " (SELECT AVG(o.ready_at - o.received_at) FROM orders o WHERE o.deleted_at IS NULL"
    "   AND o.ready_at >= ?1 AND o.ready_at < ?2) AS turnaround";

// Refunds are payments below 0: they lower their method's sum and their day's.
const std::string kMoneyIn = "SELECT p.method AS method, SUM(p.amount) AS amount FROM payments p"
                             " WHERE p.deleted_at IS NULL AND p.created_at >= ?1 AND p.created_at < ?2"
                             " GROUP BY p.method";

// By customer row, not by name: two customers of one name are two entries. A removed customer's
// orders still count.
const std::string kTopCustomers = "SELECT c.name AS name, SUM(o.total) AS amount"
                                  " FROM orders o JOIN customers c ON c.id = o.customer_id"
                                  " WHERE " VP_COUNTED " GROUP BY c.id ORDER BY amount DESC, c.name LIMIT 5";

const std::string kTopItems = "SELECT i.item_name AS name, SUM(i.qty) AS qty"
                              " FROM orders o JOIN order_items i ON i.order_id = o.id"
                              " WHERE " VP_COUNTED " AND i.deleted_at IS NULL AND i.kind IS NULL"
                              " GROUP BY i.item_name ORDER BY qty DESC, i.item_name LIMIT 5";

const std::string kSold = std::string("SELECT COALESCE(i.kind, 'clothes') AS kind,"
                                      " CASE WHEN i.kind IS NULL THEN i.service_name ELSE '' END AS service,"
                                      " SUM(") +
                          kLineAmount +
                          ") AS amount, SUM(i.qty) AS qty,"
                          " SUM(CASE WHEN i.customer_package_id IS NOT NULL AND i.kind IS NULL THEN i.qty"
                          "  ELSE 0 END) AS covered"
                          " FROM orders o JOIN order_items i ON i.order_id = o.id"
                          " WHERE " VP_COUNTED " AND i.deleted_at IS NULL"
                          " GROUP BY 1, 2";

const std::string kOrdersByType = "SELECT o.order_type AS type, COUNT(*) AS n FROM orders o"
                                  " WHERE " VP_COUNTED " AND " VP_HAS_NON_PACKAGE_LINE " GROUP BY o.order_type";

// The day keys are SQLite's own local dates, in the same zone as the program's calendar.
const std::string kSalesPerDay = "SELECT date(o.received_at, 'unixepoch', 'localtime') AS d,"
                                 " SUM(o.total) AS amount, COUNT(*) AS n FROM orders o"
                                 " WHERE " VP_COUNTED " GROUP BY d";

const std::string kMoneyInPerDay = "SELECT date(p.created_at, 'unixepoch', 'localtime') AS d,"
                                   " SUM(p.amount) AS amount FROM payments p"
                                   " WHERE p.deleted_at IS NULL AND p.created_at >= ?1 AND p.created_at < ?2"
                                   " GROUP BY d";

// Payments from before there were staff users have no received_by: one "Not recorded" group.
// Summed by received_by first, so the users are looked up once per group, not once per payment.
const std::string kMoneyByStaff = "SELECT COALESCE(u.name, ?3) AS name, t.amount AS amount"
                                  " FROM (SELECT p.received_by AS received_by, SUM(p.amount) AS amount FROM payments p"
                                  "  WHERE p.deleted_at IS NULL AND p.created_at >= ?1 AND p.created_at < ?2"
                                  "  GROUP BY p.received_by) t"
                                  " LEFT JOIN users u ON u.id = t.received_by ORDER BY amount DESC, name";

#undef VP_HAS_NON_PACKAGE_LINE
#undef VP_COUNTED

} // namespace

const std::string kLineAmountSql = kLineAmount;

std::array<ReportQuery, 9> reportQueries(const ReportRange& range)
{
    const sql::SqlValue start = range.start.seconds();
    const sql::SqlValue end = range.end.seconds();
    const sql::SqlValue cancelled = std::string(orders::stage_id::kCancelled);
    const sql::SqlValue package = std::string(kPackageKind);
    return {{
        {"totals", &kTotals, {start, end, cancelled, package}},
        {"money in", &kMoneyIn, {start, end}},
        {"top customers", &kTopCustomers, {start, end, cancelled}},
        {"top items", &kTopItems, {start, end, cancelled}},
        {"sold", &kSold, {start, end, cancelled}},
        {"orders by type", &kOrdersByType, {start, end, cancelled, package}},
        {"sales per day", &kSalesPerDay, {start, end, cancelled}},
        {"money in per day", &kMoneyInPerDay, {start, end}},
        {"money by staff", &kMoneyByStaff, {start, end, std::string(kNotRecorded)}},
    }};
}

} // namespace vp::backoffice
