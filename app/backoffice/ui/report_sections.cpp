/*
 * Turns one ReportData into the titled cards of a report. Each section class is only a
 * constructor: a helper in the unnamed namespace builds the body, a bold figure is made for the
 * end of the title where there is one, and both go to SectionCard. Most lines are a ShareBarRow,
 * and the total handed to it decides what its bar means: a share of the whole in the first three
 * sections, a comparison with the largest entry in the top lists. The sections read the data while
 * they are built and keep no reference to it, so new figures need new sections.
 */
#include "backoffice/ui/report_sections.h"

#include "backoffice/ui/report_sections_rows.h"
#include "kit/metrics.h"
#include "kit/money_row.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"
#include "shell/formatters.h"
#include "shell/order_types.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

// The section's figure at the end of its title, in bold.
QLabel* boldTrailing(const std::string& text)
{
    // No parent is given here: the label goes straight into the SectionCard constructor as the
    // trailing widget.
    QLabel* label = plainLabel(QString::fromStdString(text), nullptr);
    label->setObjectName(QStringLiteral("reportSectionTotal"));
    QFont f = themeFont(TextStyle::title, label->font());
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Adds an "s" for every count but 1: "0 pieces", "1 piece", "3 pieces". It suits only words with a
// regular plural.
std::string countText(std::int64_t n, const char* one)
{
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// Returns the first match, or 0 when the key is absent. So moneyInBody can show a method nobody
// paid with, and soldBody can treat a missing fee just like a zero one.
template <class Pairs>
std::int64_t amountOf(const Pairs& pairs, const std::string& key)
{
    for (const auto& [k, v] : pairs)
        if (k == key)
            return v;
    return 0;
}

QWidget* moneyInBody(const ReportData& data)
{
    auto* body = new QWidget;
    auto* column = sectionBodyColumn(body);
    // Method bars and staff bars are both measured against this one total. With 10000 taken, 6000
    // of it in cash, the Cash bar fills to 0.6, and a staff member who took 2500 gets 0.25.
    const std::int64_t total = moneyInTotal(data);
    // Methods the shop no longer offers count in the total but get no line of their own.
    for (const auto& [method, label] : std::array<std::pair<const char*, const char*>, 3>{
             {{"cash", "Cash"}, {"pos", "POS"}, {"transfer", "Transfer"}}})
        column->addWidget(new ShareBarRow(label, amountOf(data.moneyIn, method), total, std::nullopt, body));
    if (!data.moneyByStaff.empty()) {
        auto* line = new QFrame(body);
        line->setObjectName(QStringLiteral("moneyInDivider"));
        line->setFixedHeight(1);
        // The colour ends up as fixed text in the style sheet, so the sheet is built inside the
        // callback, which reads the current theme anew on every run.
        followTheme(line, [line] {
            line->setStyleSheet(QStringLiteral("QFrame { background: %1; border: none; }")
                                    .arg(cssColour(currentAppTheme().colors.outlineVariant)));
        });
        column->addSpacing(space::sm);
        column->addWidget(line);
        column->addSpacing(space::sm);
        QLabel* heading = plainLabel(QStringLiteral("Taken by"), body);
        heading->setObjectName(QStringLiteral("takenByHeading"));
        heading->setFont(themeFont(TextStyle::label, heading->font()));
        setTextRole(heading, TextRole::onSurfaceVariant);
        column->addWidget(heading);
        for (const auto& [name, amount] : data.moneyByStaff)
            column->addWidget(new ShareBarRow(name, amount, total, std::nullopt, body));
    }
    return body;
}

QWidget* soldBody(const ReportData& data)
{
    auto* body = new QWidget;
    auto* column = sectionBodyColumn(body);
    // Discounts are not subtracted from the base of the bars: services, fees and packages are
    // measured against their own sum. Clothes of 7000, fees of 1000 and packages of 2000 give
    // 10000, so a service of 3500 fills 0.35.
    const std::int64_t total = clothesTotal(data) + feesTotal(data) + data.packageSales;
    if (total == 0) {
        column->addWidget(nothingInPeriod(body));
        return body;
    }
    for (const auto& [service, amount] : data.clothesByService)
        if (amount > 0)
            column->addWidget(new ShareBarRow(service, amount, total, std::nullopt, body));
    const std::int64_t pickup = amountOf(data.fees, "pickup");
    if (pickup > 0)
        column->addWidget(new ShareBarRow("Pickup fees", pickup, total, std::nullopt, body));
    const std::int64_t delivery = amountOf(data.fees, "delivery");
    if (delivery > 0)
        column->addWidget(new ShareBarRow("Delivery fees", delivery, total, std::nullopt, body));
    // Tested on the number sold, not on the amount. The text given here replaces the default one
    // to show both, while the bar still uses packageSales.
    if (data.packagesSold > 0)
        column->addWidget(new ShareBarRow("Packages", data.packageSales, total,
                                          shell::formatMoney(data.packageSales) + " \u00b7 " +
                                              std::to_string(data.packagesSold) + " sold",
                                          body));
    // Passed negated, so discounts of 500 reach the row as -500. They get no bar because they are
    // no part of the total above.
    if (data.discounts > 0) {
        column->addSpacing(space::xs);
        auto* row = new MoneyRow("Discounts given", -data.discounts, false, std::nullopt, body);
        row->setObjectName(QStringLiteral("discountsGiven"));
        column->addWidget(row);
    }
    // A note rather than a bar: the money for these pieces belongs to the package sale, and a bar
    // would count it a second time.
    if (data.coveredPieces > 0) {
        column->addSpacing(space::xs);
        QLabel* note = plainText(countText(data.coveredPieces, "piece") +
                                     " washed on packages (paid when the package was sold).",
                                 TextStyle::small, body, true);
        note->setObjectName(QStringLiteral("coveredPieces"));
        column->addWidget(note);
    }
    return body;
}

QWidget* ordersBody(const ReportData& data)
{
    auto* body = new QWidget;
    auto* column = sectionBodyColumn(body);
    if (showsOrderTypes(data)) {
        std::vector<std::pair<std::string, std::int64_t>> types;
        for (const auto& [type, n] : data.ordersByType)
            if (n > 0)
                types.emplace_back(type, n);
        // Stable, so types with equal counts keep the order they have in the data: counts of 3, 5
        // and 3 come out as 5, then the first 3, then the second.
        std::stable_sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        const shell::OrderTypes known = shell::currentOrderTypes();
        // The bars are shares of all orders, not of the largest type: 5 of 20 orders fills 0.25.
        for (const auto& [type, n] : types)
            column->addWidget(
                new ShareBarRow(shell::orderTypeName(known, type), n, data.orders, std::to_string(n), body));
    }
    column->addWidget(plainLine("Pieces", std::to_string(data.pieces), body));
    column->addWidget(plainLine("Collected", std::to_string(data.collected), body));
    if (data.cancelled > 0)
        column->addWidget(plainLine("Cancelled", std::to_string(data.cancelled) + " (" +
                                                     shell::formatMoney(data.cancelledValue) + ", not in sales)",
                                    body));
    return body;
}

QWidget* topListBody(const std::vector<ReportEntry>& entries, bool money)
{
    auto* body = new QWidget;
    auto* column = sectionBodyColumn(body);
    if (entries.empty()) {
        column->addWidget(nothingInPeriod(body));
        return body;
    }
    // With values of 40, 30 and 10 the bars fill to 1, 0.75 and 0.25. When all values are 0 the
    // base stays 0, which shareFraction turns into empty bars instead of a division by zero.
    std::int64_t largest = 0;
    for (const auto& entry : entries)
        largest = std::max(largest, entry.value);
    for (const auto& [text, n] : entries)
        column->addWidget(
            new ShareBarRow(text, n, largest, money ? shell::formatMoney(n) : std::to_string(n), body));
    return body;
}

} // namespace

std::int64_t averageOrder(const ReportData& data)
{
    if (data.orders == 0)
        return 0;
    // Integer division drops the fraction: clothes of 9000 and fees of 1000 less discounts of 500
    // over 3 orders give 9500 / 3 = 3166.
    return (clothesTotal(data) + feesTotal(data) - data.discounts) / data.orders;
}

// Types with a count of 0 are ignored. Walk-in alone gives false, walk-in with one other type
// gives true, a single type other than walk-in gives true, and no orders at all gives false.
bool showsOrderTypes(const ReportData& data)
{
    int shown = 0;
    bool onlyWalkIn = true;
    for (const auto& [type, n] : data.ordersByType)
        if (n > 0) {
            ++shown;
            onlyWalkIn = onlyWalkIn && type == "walkin";
        }
    return shown >= 2 || (shown == 1 && !onlyWalkIn);
}

// The body and the trailing label are built before the base class is constructed, so the helpers
// are free functions that cannot use the section as a parent.
MoneyInSection::MoneyInSection(const ReportData& data, QWidget* parent)
    : SectionCard("Money in", moneyInBody(data), boldTrailing(shell::formatMoney(moneyInTotal(data))), parent)
{
    setObjectName(QStringLiteral("moneyInSection"));
}

SoldSection::SoldSection(const ReportData& data, QWidget* parent)
    : SectionCard("What you sold", soldBody(data), boldTrailing(shell::formatMoney(data.sales)), parent)
{
    setObjectName(QStringLiteral("soldSection"));
}

OrdersSection::OrdersSection(const ReportData& data, QWidget* parent)
    : SectionCard("Orders", ordersBody(data), boldTrailing(std::to_string(data.orders)), parent)
{
    setObjectName(QStringLiteral("ordersSection"));
}

// No trailing figure is passed: the entries are compared with each other, and no total is worked
// out for them.
TopListSection::TopListSection(const std::string& title, const std::vector<ReportEntry>& entries, bool money,
                               QWidget* parent)
    : SectionCard(title, topListBody(entries, money), nullptr, parent)
{
    setObjectName(QStringLiteral("topListSection"));
}

} // namespace vp::backoffice::ui
