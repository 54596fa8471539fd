/*
 * Paints a series of points as pairs of bars and puts them in a card with a legend. The free
 * functions settle texts, label spacing and colours from the points and the theme. ChartPlot turns
 * an index into a rectangle and a position back into an index, working from its width at the time
 * of the call, so painting and tooltips agree after a resize with nothing to refresh.
 * ReportChartSection reads the heading and the busiest line from the points before it moves them
 * into the plot.
 */
#include "backoffice/ui/report_chart.h"

#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/text_role.h"
#include "kit/theme.h"
#include "shell/formatters.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace vp::backoffice::ui {

using namespace kit;

namespace {

// English whatever the system's locale. QDate counts months from 1 and weekdays from 1 for Monday,
// so both tables are indexed with that number less one.
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr qreal kBarSideMargin = 0.5;
constexpr qreal kBarRadius = 2.0;
// Labels never shrink below this; a column that narrow shows its label cut by the box.
constexpr int kSmallestLabelPx = 6;

// The date in the machine's local time, so a point's instant has to lie within the local day it
// stands for.
QDate pointDay(const SeriesPoint& point)
{
    return QDateTime::fromMSecsSinceEpoch(point.date.ms).date();
}

// A function rather than a stored colour, so that the legend can keep its address and ask again
// after a change of theme.
QColor primaryColour()
{
    return currentAppTheme().colors.primary;
}

} // namespace

// 7 points give 13 / 7 = 1, a label under each; 8 give 14 / 7 = 2; 30 give 36 / 7 = 5, so columns
// 0, 5, 10, 15, 20 and 25 are labelled. No points would give 0, which is raised to 1 so that the
// result can serve as a divisor.
int chartLabelStep(int points)
{
    return std::max(1, (points + 6) / 7);
}

// In a plot 400 px wide, 31 columns have about 12.9 px each: margins of 2.0 would take 4 px of
// that, margins of 0.5 take only 1.
qreal chartColumnMargin(int points)
{
    return points <= 20 ? 2.0 : 0.5;
}

QString chartColumnLabel(const std::vector<SeriesPoint>& points, int index)
{
    const int n = static_cast<int>(points.size());
    // With 30 day points the step is 5: index 10 gets its day of the month and index 11 gets
    // nothing. The range is tested first, so the element access below stays within the vector.
    if (index < 0 || index >= n || index % chartLabelStep(n) != 0)
        return {};
    const SeriesPoint& point = points[static_cast<std::size_t>(index)];
    const QDate day = pointDay(point);
    if (point.isMonth)
        return QString::fromLatin1(kMonths[static_cast<std::size_t>(day.month() - 1)]);
    if (n > 7)
        return QString::number(day.day());
    return QString::fromLatin1(kWeekdays[static_cast<std::size_t>(day.dayOfWeek() - 1)]);
}

QString chartDateText(const SeriesPoint& point)
{
    if (!point.isMonth)
        return QString::fromStdString(shell::formatLongDate(point.date));
    const QDate day = pointDay(point);
    return QString::fromLatin1(kMonths[static_cast<std::size_t>(day.month() - 1)]) + QLatin1Char(' ') +
           QString::number(day.year());
}

QString chartTooltip(const SeriesPoint& point)
{
    return chartDateText(point) + QLatin1Char('\n') + QStringLiteral("Sales ") +
           QString::fromStdString(shell::formatMoney(point.sales)) + QStringLiteral(" \u00b7 Money in ") +
           QString::fromStdString(shell::formatMoney(point.moneyIn));
}

// The strict comparison keeps the earlier of two equals: sales of 0, 500 and 500 give index 1.
// When nothing was sold the loop still settles on a point, so its sales are tested once more
// afterwards.
std::optional<std::size_t> busiestPoint(const std::vector<SeriesPoint>& points)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!best || points[i].sales > points[*best].sales)
            best = i;
    if (!best || points[*best].sales <= 0)
        return std::nullopt;
    return best;
}

QString busiestText(const std::vector<SeriesPoint>& points)
{
    const auto best = busiestPoint(points);
    if (!best)
        return {};
    const SeriesPoint& point = points[*best];
    return QStringLiteral("Busiest: ") + chartDateText(point) + QStringLiteral(" (") +
           QString::fromStdString(shell::formatMoney(point.sales)) + QLatin1Char(')');
}

QColor moneyInColour()
{
    // The theme has no third colour of its own.
    const QColor primary = currentAppTheme().colors.primary.toHsl();
    // The remainder keeps the hue in range: 320 becomes 380 and then 20. A grey has hue -1, which
    // becomes 59, still valid for fromHsl(), and with saturation 0 it stays grey.
    return QColor::fromHsl((primary.hslHue() + 60) % 360, primary.hslSaturation(), primary.lightness());
}

// ---- Legend ----

ChartLegendEntry::ChartLegendEntry(Colour colour, const QString& label, QWidget* parent)
    : QWidget(parent), colour_(colour)
{
    setObjectName(QStringLiteral("chartLegendEntry"));
    auto* row = new QHBoxLayout(this);
    // The 10 is the side of the square that paintEvent() draws; the margin keeps the label clear
    // of it, so the two must change together.
    row->setContentsMargins(10 + space::xs, 0, 0, 0);
    row->setSpacing(0);
    QLabel* text = plainLabel(label, this);
    text->setObjectName(QStringLiteral("chartLegendLabel"));
    text->setFont(themeFont(TextStyle::small, font()));
    row->addWidget(text);
}

void ChartLegendEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_());
    // Centred on the height: in an entry 16 px high the square starts at 3.
    p.drawRoundedRect(QRectF(0, (height() - 10) / 2.0, 10, 10), 2, 2);
}

// ---- Plot ----

ChartPlot::ChartPlot(std::vector<SeriesPoint> points, QWidget* parent) : QWidget(parent), points_(std::move(points))
{
    setObjectName(QStringLiteral("reportChartPlot"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

// Both figures share one scale, so the two bars of a column can be compared. Starting from 1 keeps
// bar() from dividing by zero when all figures are 0 or less.
std::int64_t ChartPlot::scale() const
{
    std::int64_t m = 1;
    for (const auto& point : points_)
        m = std::max({m, point.sales, point.moneyIn});
    return m;
}

QRectF ChartPlot::columnRect(int index) const
{
    const int n = static_cast<int>(points_.size());
    if (n == 0 || index < 0 || index >= n)
        return {};
    const qreal wide = static_cast<qreal>(width()) / n;
    const qreal margin = chartColumnMargin(n);
    // With 10 points in 400 px a column has 40 px and a margin of 2, so column 3 starts at 122 and
    // is 36 wide. A column narrower than its margins gets width 0, and bar() then returns nothing
    // to draw.
    return QRectF(index * wide + margin, 0, std::max<qreal>(0, wide - 2 * margin), kHeight);
}

// `side` is 0 for the left half of the column and 1 for the right. In a column from 122 to 158 the
// right bar starts at 122 + 18 + 0.5 = 140.5 and is 17 wide. Zero and negative values have no bar.
QRectF ChartPlot::bar(int index, std::int64_t value, int side) const
{
    const QRectF column = columnRect(index);
    if (column.isEmpty() || value <= 0)
        return {};
    // The bars have 160 - 14 - 4 = 142 px. A value of half the scale is 71 high, from 71 down to
    // 142, as y grows downwards.
    const qreal free = kHeight - kLabelHeight - kLabelGap;
    const qreal fraction = std::clamp(static_cast<qreal>(value) / static_cast<qreal>(scale()), 0.0, 1.0);
    const qreal half = column.width() / 2;
    const qreal left = column.left() + side * half + kBarSideMargin;
    const qreal wide = std::max<qreal>(0, half - 2 * kBarSideMargin);
    const qreal high = free * fraction;
    return QRectF(left, free - high, wide, high);
}

QRectF ChartPlot::salesBar(int index) const
{
    // Tested here as well as in bar(), because the point is read before bar() is called.
    return index >= 0 && index < static_cast<int>(points_.size())
               ? bar(index, points_[static_cast<std::size_t>(index)].sales, 0)
               : QRectF();
}

QRectF ChartPlot::moneyInBar(int index) const
{
    return index >= 0 && index < static_cast<int>(points_.size())
               ? bar(index, points_[static_cast<std::size_t>(index)].moneyIn, 1)
               : QRectF();
}

std::optional<int> ChartPlot::columnAt(QPointF position) const
{
    const int n = static_cast<int>(points_.size());
    if (n == 0 || width() <= 0 || position.x() < 0 || position.x() >= width() || position.y() < 0 ||
        position.y() >= height())
        return std::nullopt;
    // The reverse of columnRect(), except that the margins count as part of their column, so no
    // gap between bars is dead. At x = 125 of 400 with 10 points this gives 3.125, thus column 3.
    return std::clamp(static_cast<int>(position.x() * n / width()), 0, n - 1);
}

QFont ChartPlot::labelFont(const QString& label) const
{
    QFont f = themeFont(TextStyle::small, font());
    if (label.isEmpty() || points_.empty())
        return f;
    // The same width as columnRect() gives, but at least 1.
    const qreal room = std::max<qreal>(1, static_cast<qreal>(width()) / static_cast<qreal>(points_.size()) -
                                             2 * chartColumnMargin(static_cast<int>(points_.size())));
    // Steps down until the label fits in both width and height, or 6 px is reached. This needs a
    // font sized in pixels: pixelSize() is -1 for one set in points, and the loop would not run.
    // Each label is fitted by itself, so sizes may differ along the row.
    while (f.pixelSize() > kSmallestLabelPx &&
           (QFontMetricsF(f).horizontalAdvance(label) > room || QFontMetricsF(f).height() > kLabelHeight))
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

void ChartPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor sales = primaryColour();
    const QColor money = moneyInColour();
    const QColor text = currentAppTheme().colors.onSurfaceVariant;
    const int n = static_cast<int>(points_.size());
    for (int i = 0; i < n; ++i) {
        for (const auto& [r, colour] : {std::pair{salesBar(i), sales}, std::pair{moneyInBar(i), money}}) {
            if (r.isEmpty())
                continue;
            // Rounded at the top only: the bars stand on the line of the labels.
            const qreal radius = std::min({kBarRadius, r.width() / 2, r.height()});
            // Runs from the bottom left corner clockwise. The radius is held to the bar's height
            // and half its width, so on a bar 1 px high the curves end at its foot and do not
            // cross.
            QPainterPath path;
            path.moveTo(r.bottomLeft());
            path.lineTo(r.left(), r.top() + radius);
            path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
            path.lineTo(r.right() - radius, r.top());
            path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
            path.lineTo(r.bottomRight());
            path.closeSubpath();
            p.fillPath(path, colour);
        }
        const QString label = chartColumnLabel(points_, i);
        if (label.isEmpty())
            continue;
        const QRectF column = columnRect(i);
        // As wide as the column without its margins, the same room that labelFont() fits the text
        // to.
        const QRectF box(column.left(), kHeight - kLabelHeight, column.width(), kLabelHeight);
        p.setFont(labelFont(label));
        p.setPen(text);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label);
    }
}

bool ChartPlot::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto column = columnAt(help->pos())) {
            const QRectF r = columnRect(*column);
            // The rectangle makes Qt hide the tip once the pointer leaves this column, so the next
            // column can show its own figures.
            QToolTip::showText(help->globalPos(), chartTooltip(points_[static_cast<std::size_t>(*column)]), this,
                               r.toAlignedRect());
        } else {
            QToolTip::hideText();
            // Outside the columns the event is left unaccepted, so Qt can offer it to the parent
            // widget.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

// ---- The card ----

ReportChartSection::ReportChartSection(std::vector<SeriesPoint> points, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportChart"));
    // The first point speaks for all, so a series must not mix days and months. This and the
    // busiest line have to be read before the points are moved into the plot.
    const bool months = !points.empty() && points.front().isMonth;
    const QString busiest = busiestText(points);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    plot_ = new ChartPlot(std::move(points), body);
    column->addWidget(plot_);
    if (!busiest.isEmpty()) {
        column->addSpacing(space::sm);
        QLabel* line = plainText(busiest.toStdString(), TextStyle::small, body, true);
        line->setObjectName(QStringLiteral("reportChartBusiest"));
        column->addWidget(line);
    }

    auto* legend = new QWidget;
    legend->setObjectName(QStringLiteral("reportChartLegend"));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(space::md);
    // The very functions the plot takes its bar colours from, so legend and bars match in either
    // theme.
    row->addWidget(new ChartLegendEntry(&primaryColour, QStringLiteral("Sales"), legend));
    row->addWidget(new ChartLegendEntry(&moneyInColour, QStringLiteral("Money in"), legend));

    auto* card = new SectionCard(months ? "Month by month" : "Day by day", body, legend, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

} // namespace vp::backoffice::ui
