#pragma once

// The SQL behind the Reports tab: fixed texts, every value bound. They are read by the report
// loader and, unchanged, by the benchmark that measures them against bare SQLite.

#include "backoffice/report_periods.h"
#include "platform/sql/sql_value.h"

#include <array>
#include <string>
#include <string_view>

namespace vp::backoffice {

// One query of a report: what it reads and the values bound to it (?1 and ?2 are always the
// range's start and end as whole Unix seconds; the texts it names follow).
struct ReportQuery {
    std::string_view name;
    const std::string* sql;
    sql::SqlArgs args;
};

// The nine queries of one range, in the order they run:
//  0 "totals": one row; orders, sales, items, discounts, cancelled, cancelled_value, collected,
//    turnaround (seconds, NULL when no order became ready).
//  1 "money in": method, amount.
//  2 "top customers": name, amount; at most 5, the largest first.
//  3 "top items": name, qty; at most 5, the most first.
//  4 "sold": kind ("clothes" for a clothing line), service (the service name for clothes, else
//    empty), amount, qty, covered.
//  5 "orders by type": type, n.
//  6 "sales per day": d (the local date as "yyyy-MM-dd"), amount, n.
//  7 "money in per day": d, amount.
//  8 "money by staff": name ("Not recorded" when no user matches), amount; the largest first.
// Orders received in the range and not cancelled are the counted ones; removed rows never count.
std::array<ReportQuery, 9> reportQueries(const ReportRange& range);

// A line's amount as SQL over the order_items alias i: unit price × qty, or for a weighed line
// unit price × kilograms rounded half away from zero, as the order's own lines are priced.
extern const std::string kLineAmountSql;

} // namespace vp::backoffice
