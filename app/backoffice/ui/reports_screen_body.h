#pragma once

// The body of the Reports page for one range: the figure cards, the chart and the sections,
// laid out for the width they are given.

#include "backoffice/report_data.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;

namespace vp::backoffice::ui {

class ReportFigureCard;

// What one figure card shows.
struct ReportFigure {
    std::string title;
    std::string value;
    std::string subtitle;
    std::string icon;
    bool highlighted = false;
    friend bool operator==(const ReportFigure&, const ReportFigure&) = default;
};

// The cards of a report, in their order: "Money in", "Sales", "Orders", "Owed to you" (only
// with an owed total), "Collected" and "Turnaround". Money in and sales are compared with the
// report before (under `label`, as comparisonText says) when there is one to compare with.
std::vector<ReportFigure> reportFigures(const ReportData& report, const ReportData* before, std::string_view label,
                                        std::optional<std::int64_t> owedTotal);

// From this width on the cards go three to a line and the sections in pairs.
inline constexpr int kWideReportWidth = 720;

// The cards, the chart (from two points on) and the five sections. The cards flow three to a
// line from kWideReportWidth on, else two; the sections go in pairs there, else one below the
// other. objectName "reportBody".
class ReportSummaryCards : public QWidget {
    Q_OBJECT
public:
    ReportSummaryCards(const ReportData& report, const ReportData* before, std::string_view label,
                       std::optional<std::int64_t> owedTotal, QWidget* parent = nullptr);

    int cardsPerLine() const { return wide_ ? 3 : 2; }
    bool sectionsInPairs() const { return wide_; }
    const std::vector<ReportFigureCard*>& cards() const { return cards_; }
    // The sections in their reading order: money in, sold, orders, top customers, top items.
    const std::vector<QWidget*>& sections() const { return sections_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool wide);

    bool wide_ = false;
    bool arranged_ = false;
    std::vector<ReportFigureCard*> cards_;
    QWidget* chart_ = nullptr;
    std::vector<QWidget*> sections_;
    QWidget* cardsBox_;
    QWidget* sectionsBox_;
};

} // namespace vp::backoffice::ui
