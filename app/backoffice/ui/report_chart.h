#pragma once

// The chart of the report: a column per day (or per month of a long range) with the day's
// sales and money in as two bars side by side, painted in one widget.

#include "backoffice/report_periods.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace vp::backoffice::ui {

// Every how many columns a label is written: one in seven columns at most (n / 7 rounded up).
int chartLabelStep(int points);
// The room kept on each side of a column: wider while the columns are few.
qreal chartColumnMargin(int points);
// The label under column `index`, or an empty text where the step leaves it out: the month's
// three letters for month points, the day of the month for more than 7 day points, else the
// weekday's three letters.
QString chartColumnLabel(const std::vector<SeriesPoint>& points, int index);
// "3 Feb 2025" for a day, "Mar 2025" for a month.
QString chartDateText(const SeriesPoint& point);
// The date, then on a second line "Sales " and the sales, " · Money in " and the money in.
QString chartTooltip(const SeriesPoint& point);
// The point with the most sales (the earliest of equals), while those sales are above 0.
std::optional<std::size_t> busiestPoint(const std::vector<SeriesPoint>& points);
// "Busiest: ", the date, " (" and the sales, ")"; empty when no point sold anything.
QString busiestText(const std::vector<SeriesPoint>& points);

// The colour of the money-in bars: the seed's hue turned a sixth of the way round, as a
// tonal scheme makes its third colour, so it sits beside the sales bars in either theme.
QColor moneyInColour();

// A legend's entry: a small rounded square of the colour and the label in small type.
class ChartLegendEntry : public QWidget {
    Q_OBJECT
public:
    // A colour that follows the theme, read at every paint.
    using Colour = QColor (*)();
    ChartLegendEntry(Colour colour, const QString& label, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Colour colour_;
};

// The plot itself, 160 px high: equal columns side by side, each with its label box at the
// bottom and its two bars above it, scaled to the largest figure of all the points. Pointing
// at a column shows its date and figures.
class ChartPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 160;
    static constexpr int kLabelHeight = 14;
    static constexpr int kLabelGap = 4;

    explicit ChartPlot(std::vector<SeriesPoint> points, QWidget* parent = nullptr);

    const std::vector<SeriesPoint>& points() const { return points_; }
    // The scale: the largest of 1 and every point's sales and money in.
    std::int64_t scale() const;
    // Column `index` in the widget at its width now, its side margins left out.
    QRectF columnRect(int index) const;
    // The sales and money-in bars of the column; empty where nothing is drawn.
    QRectF salesBar(int index) const;
    QRectF moneyInBar(int index) const;
    // The column under a point of the widget, if any.
    std::optional<int> columnAt(QPointF position) const;
    // The label box's font for a label: the small type, shrunk to fit the column.
    QFont labelFont(const QString& label) const;

    QSize sizeHint() const override { return {400, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF bar(int index, std::int64_t value, int side) const;

    std::vector<SeriesPoint> points_;
};

// The chart's card: "Day by day" or "Month by month" with the legend ("Sales", "Money in")
// beside it, the plot, and "Busiest: …" under it when something was sold.
// objectName "reportChart"; the plot "reportChartPlot", the line "reportChartBusiest".
class ReportChartSection : public QWidget {
    Q_OBJECT
public:
    explicit ReportChartSection(std::vector<SeriesPoint> points, QWidget* parent = nullptr);

    ChartPlot* plot() const { return plot_; }

private:
    ChartPlot* plot_;
};

} // namespace vp::backoffice::ui
