#pragma once

// The figures of the Reports tab for one range of days: what came in, what was sold, how the
// orders went, the best customers and items, and the day-by-day (or month-by-month) series.

#include "backoffice/report_periods.h"
#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::backoffice {

// What a cashier is told when they ask for the reports.
inline constexpr std::string_view kReportsForManagers = "Only the owner or a manager can see the reports.";

// One line of a ranked or shared list: a name (a customer, an item, a service, a staff member)
// and its figure (money, or a count of pieces).
struct ReportEntry {
    std::string label;
    std::int64_t value = 0;
    friend bool operator==(const ReportEntry&, const ReportEntry&) = default;
};

// Money is in the shop's minor units, as everywhere.
struct ReportData {
    // Orders received in the range, not cancelled, holding a line other than a package sale.
    std::int64_t orders = 0;
    // The totals of the orders received in the range and not cancelled (package-only ones too).
    std::int64_t sales = 0;
    // Pieces of clothing on those orders.
    std::int64_t pieces = 0;
    // Orders collected in the range, whatever they are now.
    std::int64_t collected = 0;
    // Payments recorded in the range by method word ("cash", "pos", "transfer" or any other);
    // refunds lower their method's sum.
    std::map<std::string, std::int64_t> moneyIn;
    // The average hours from receiving to ready of the orders that became ready in the range;
    // none when none did.
    std::optional<double> turnaroundHours;
    // Up to 5 customers with the largest order totals, the largest first.
    std::vector<ReportEntry> topCustomers;
    // Up to 5 item names with the most pieces, the most first.
    std::vector<ReportEntry> topItems;
    // Payments in the range by the staff member who took them, the largest first; "Not
    // recorded" for those without one.
    std::vector<ReportEntry> moneyByStaff;
    // Orders cancelled in the range (wherever they were received) and their totals.
    std::int64_t cancelled = 0;
    std::int64_t cancelledValue = 0;
    // Discounts of the orders received in the range and not cancelled.
    std::int64_t discounts = 0;
    // The clothing lines' amounts by service name, the largest first.
    std::vector<ReportEntry> clothesByService;
    // The fee lines' amounts under "pickup" and "delivery", present only where such lines exist.
    std::map<std::string, std::int64_t> fees;
    // Package-sale lines: how many and for how much.
    std::int64_t packagesSold = 0;
    std::int64_t packageSales = 0;
    // Pieces of clothing on lines drawn from a customer's package.
    std::int64_t coveredPieces = 0;
    // The orders counted in `orders` by order-type id ("walkin", "pickup", ...).
    std::map<std::string, std::int64_t> ordersByType;
    // The chart's points (buildSeries).
    std::vector<SeriesPoint> series;

    friend bool operator==(const ReportData&, const ReportData&) = default;
};

// The sums of moneyIn's values, of clothesByService's amounts and of fees' values. A sum past the
// range of a stored amount throws std::overflow_error rather than wrap.
std::int64_t moneyInTotal(const ReportData& report);
std::int64_t clothesTotal(const ReportData& report);
std::int64_t feesTotal(const ReportData& report);

// The figures of [range.start, range.end), read in one read transaction so that every card,
// section and the chart come from the same moment of the file. The acting user's stored row must
// be an active owner or manager, else shell::PermissionError(kReportsForManagers) and nothing is
// read. SqlError on a database error (a sum past the range of an integer among them).
ReportData loadReport(sql::Connection& c, const std::optional<db::User>& actor, const ReportRange& range);

} // namespace vp::backoffice
