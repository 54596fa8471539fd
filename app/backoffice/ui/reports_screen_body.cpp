/*
 * Turns the report of one range into widgets. reportFigures works out the texts of the cards
 * without touching a widget, and the ReportSummaryCards constructor builds cards, chart and
 * sections once. After that only their places change: resizeEvent calls arrange when the width
 * crosses the limit. The figures are fixed at construction, so new data needs a new
 * ReportSummaryCards.
 */
#include "backoffice/ui/reports_screen_body.h"

#include "backoffice/report_periods.h"
#include "backoffice/ui/report_chart.h"
#include "backoffice/ui/report_figure_card.h"
#include "backoffice/ui/report_sections.h"
#include "kit/metrics.h"
#include "shell/formatters.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

// Adds a plain "s" for every number but 1: 1 gives "1 piece", 0 gives "0 pieces". A noun with an
// irregular plural cannot be passed.
std::string countText(std::int64_t n, const char* one)
{
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// Takes every widget out of the grid (they stay children of its widget) and drops the grid.
QGridLayout* freshGrid(QWidget* box)
{
    // A widget keeps the layout it has and refuses a second, so the old grid has to go first. A
    // new grid also starts without column stretches; otherwise the third column of the wide layout
    // would keep its share of the width in the narrow one.
    delete box->layout();
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(space::md);
    grid->setVerticalSpacing(space::md);
    return grid;
}

} // namespace

std::vector<ReportFigure> reportFigures(const ReportData& report, const ReportData* before, std::string_view label,
                                        std::optional<std::int64_t> owedTotal)
{
    std::vector<ReportFigure> figures;
    const std::int64_t moneyIn = moneyInTotal(report);
    // Without a report before, both earlier amounts stay empty. Where comparisonText returns
    // nothing, the card falls back to its fixed subtitle.
    const auto beforeMoneyIn = before ? std::optional(moneyInTotal(*before)) : std::nullopt;
    const auto beforeSales = before ? std::optional(before->sales) : std::nullopt;
    figures.push_back({"Money in", shell::formatMoney(moneyIn),
                       comparisonText(moneyIn, beforeMoneyIn, label).value_or("Payments received"), "payments"});
    figures.push_back({"Sales", shell::formatMoney(report.sales),
                       comparisonText(report.sales, beforeSales, label).value_or("Value of orders taken"),
                       "trending_up"});
    figures.push_back({"Orders", std::to_string(report.orders),
                       countText(report.pieces, "piece") + " \u00b7 average " +
                           shell::formatMoney(averageOrder(report)),
                       "receipt_long"});
    // A total of 0 still makes a card, only without the highlight; a missing total leaves five
    // cards instead of six.
    if (owedTotal)
        figures.push_back({"Owed to you", shell::formatMoney(*owedTotal), "All unpaid balances",
                           "account_balance_wallet", *owedTotal > 0});
    figures.push_back({"Collected", std::to_string(report.collected), "orders picked up or delivered", "shopping_bag"});
    figures.push_back({"Turnaround",
                       report.turnaroundHours ? formatTurnaround(*report.turnaroundHours) : std::string("\u2014"),
                       "average, drop-off to ready", "timer"});
    return figures;
}

ReportSummaryCards::ReportSummaryCards(const ReportData& report, const ReportData* before, std::string_view label,
                                       std::optional<std::int64_t> owedTotal, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reportBody"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    cardsBox_ = new QWidget(this);
    cardsBox_->setObjectName(QStringLiteral("reportCards"));
    for (const auto& f : reportFigures(report, before, label, owedTotal)) {
        auto* card = new ReportFigureCard(f.title, f.value, f.subtitle, f.icon, f.highlighted, cardsBox_);
        cards_.push_back(card);
    }
    column->addWidget(cardsBox_);

    // With fewer points chart_ stays null and its spacing is left out too.
    if (report.series.size() >= 2) {
        column->addSpacing(space::md);
        chart_ = new ReportChartSection(report.series, this);
        column->addWidget(chart_);
    }

    column->addSpacing(space::md);
    sectionsBox_ = new QWidget(this);
    sectionsBox_->setObjectName(QStringLiteral("reportSections"));
    sections_ = {new MoneyInSection(report, sectionsBox_), new SoldSection(report, sectionsBox_),
                 new OrdersSection(report, sectionsBox_),
                 new TopListSection("Top customers", report.topCustomers, true, sectionsBox_),
                 new TopListSection("Most common items", report.topItems, false, sectionsBox_)};
    column->addWidget(sectionsBox_);
    // resizeEvent acts only on a change of wide_, which starts false, so a page that opens narrow
    // would get no grids without this call.
    arrange(false);
}

void ReportSummaryCards::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // 720 is already wide, 719 is not. Comparing with wide_ keeps the grids from being made again
    // at every step of a resize.
    const bool wide = event->size().width() >= kWideReportWidth;
    if (wide != wide_)
        arrange(wide);
}

void ReportSummaryCards::arrange(bool wide)
{
    wide_ = wide;
    const int perLine = wide ? 3 : 2;
    QGridLayout* cards = freshGrid(cardsBox_);
    for (int i = 0; i < static_cast<int>(cards_.size()); ++i)
        cards->addWidget(cards_[static_cast<std::size_t>(i)], i / perLine, i % perLine);
    for (int c = 0; c < perLine; ++c)
        cards->setColumnStretch(c, 1);

    QGridLayout* sections = freshGrid(sectionsBox_);
    if (wide) {
        // Side by side in pairs, the last beside an empty place; each pair's cards start level.
        for (int i = 0; i < static_cast<int>(sections_.size()); ++i)
            sections->addWidget(sections_[static_cast<std::size_t>(i)], i / 2, i % 2, Qt::AlignTop);
        sections->setColumnStretch(0, 1);
        sections->setColumnStretch(1, 1);
    } else {
        for (int i = 0; i < static_cast<int>(sections_.size()); ++i)
            sections->addWidget(sections_[static_cast<std::size_t>(i)], i, 0);
    }
    cardsBox_->updateGeometry();
    sectionsBox_->updateGeometry();
}

} // namespace vp::backoffice::ui
