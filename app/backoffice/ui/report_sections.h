#pragma once

// The five sections of a report: money in, what was sold, orders and the two top lists.

#include "backoffice/report_data.h"
#include "kit/section_card.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace vp::backoffice::ui {

// The average order: what the orders' clothes and fees came to, less discounts, per order
// counted, the fraction dropped; 0 without orders. Package sales stay out of it.
std::int64_t averageOrder(const ReportData& data);

// "Money in", its total at the end: a bar per method ("Cash", "POS", "Transfer", each present
// even at 0) and, when someone took money, "Taken by" and a bar per staff member.
// objectName "moneyInSection".
class MoneyInSection : public kit::SectionCard {
    Q_OBJECT
public:
    explicit MoneyInSection(const ReportData& data, QWidget* parent = nullptr);
};

// "What you sold", the sales at the end: a bar per service, the pickup and delivery fees, the
// packages sold, then the discounts given and the pieces washed on packages; "Nothing in this
// period" when nothing was sold. objectName "soldSection".
class SoldSection : public kit::SectionCard {
    Q_OBJECT
public:
    explicit SoldSection(const ReportData& data, QWidget* parent = nullptr);
};

// Whether the orders section lists the order types: a shop that only takes walk-in orders
// would learn nothing from one full bar.
bool showsOrderTypes(const ReportData& data);

// "Orders", the count at the end: a bar per order type (largest first, see showsOrderTypes),
// then "Pieces", "Collected" and, when orders were cancelled, "Cancelled" with their value.
// objectName "ordersSection".
class OrdersSection : public kit::SectionCard {
    Q_OBJECT
public:
    explicit OrdersSection(const ReportData& data, QWidget* parent = nullptr);
};

// A titled list of up to a few entries, each a bar against the largest of them (not their sum),
// shown as money or as a count; "Nothing in this period" when empty.
// objectName "topListSection".
class TopListSection : public kit::SectionCard {
    Q_OBJECT
public:
    TopListSection(const std::string& title, const std::vector<ReportEntry>& entries, bool money,
                   QWidget* parent = nullptr);
};

} // namespace vp::backoffice::ui
