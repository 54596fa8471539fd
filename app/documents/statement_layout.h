#pragma once

// What a customer's statement looks like on A4: the shop's heading, whom it is for and its
// totals, the orders and the payments of the period as tables, how to pay, who issued it, and
// a footer on every page.

#include "customers/customer_statement.h"
#include "documents/document_layout.h"
#include "documents/document_settings.h"
#include "platform/clock.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vp::documents {

// A4 with 40 pt margins at the sides and top and 36 pt at the bottom.
PageFormat statementPageFormat();

// The four text looks of a statement.
TextLook statementSmall();   // 8.5 pt, dark grey
TextLook statementNormal();  // 10 pt
TextLook statementBold();    // 10 pt bold
TextLook statementHeading(); // 12 pt bold

// A table in the statement's look: 9 pt text, a bold header row on light grey that repeats on
// every page, light grey rules under each row, and the totals row, when given, last on a very
// light grey. Widths in points, 0 for the column that takes the rest; `rightAligned` names
// columns by index (from 0).
TableBlock statementTable(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows,
                          std::vector<double> widths, const std::set<std::size_t>& rightAligned,
                          std::optional<std::vector<std::string>> totals = std::nullopt);

// One line of the totals box: the label on the left, the value on the right, 2.5 pt above and
// below; bold gives a bold label and a heading-sized value.
RowBlock statementTotalsLine(std::string label, std::string value, bool bold = false);

// The footer of page `page` of `pages`: the shop, whom the statement is for and its period on
// the left, cut with "…" where it would not fit, and "Page n of m" on the right.
Column statementFooter(const customers::CustomerStatement& statement, const DocumentSettings& settings, int page,
                       int pages);

// The content of the statement's pages, top to bottom. The clock gives the "Made on" date and
// decides whether dates in the tables show their year.
Column statementLayout(const customers::CustomerStatement& statement, const DocumentSettings& settings,
                       const Clock& clock);

} // namespace vp::documents
