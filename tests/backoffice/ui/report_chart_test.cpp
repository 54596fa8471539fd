/*
 * Checks how the report chart turns a series of day or month points into labels, texts, bars and a
 * titled section. The first tests call the free functions on hand-made points. The middle ones
 * resize a plot and read back its column and bar rectangles, and one sends it a tooltip event. The
 * last builds the whole section and looks its children up by type or object name, so those names
 * are part of what is tested.
 */
#include "backoffice/ui/report_chart.h"

#include "backoffice/report_periods.h"
#include "kit/section_card.h"
#include "support/dialog_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

namespace vp::backoffice::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;

// Day points from `first`, one per day, with the sales and money in given.
std::vector<SeriesPoint> days(QDate first, const std::vector<std::pair<std::int64_t, std::int64_t>>& figures)
{
    std::vector<SeriesPoint> points;
    // Each start comes from its own calendar date, not from adding 24 hours to the one before. The
    // closing false marks a point as a day; true would make it a month.
    for (std::size_t i = 0; i < figures.size(); ++i)
        points.push_back({startOfLocalDay(first.addDays(static_cast<qint64>(i))), figures[i].first,
                          figures[i].second, false});
    return points;
}

std::vector<SeriesPoint> zeroDays(QDate first, int n)
{
    // n must not be negative: the cast to an unsigned size would turn it into a huge count.
    return days(first, std::vector<std::pair<std::int64_t, std::int64_t>>(static_cast<std::size_t>(n), {0, 0}));
}

TEST(ReportChart, LabelStepIsOneInSevenColumnsRoundedUp)
{
    // The pairs sit on both sides of a multiple of seven: 7 points still label every column, 8
    // label every second. 31 points give step 5, so columns 0, 5 up to 30 carry the seven labels.
    const struct {
        int points;
        int step;
    } cases[] = {{2, 1}, {7, 1}, {8, 2}, {14, 2}, {15, 3}, {31, 5}, {92, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(chartLabelStep(c.points), c.step) << c.points;
}

TEST(ReportChart, ColumnsKeepWiderMarginsWhileFew)
{
    // The margin changes between 20 and 21 columns. Both values are exact in binary, so plain
    // equality is enough here.
    EXPECT_EQ(chartColumnMargin(20), 2.0);
    EXPECT_EQ(chartColumnMargin(21), 0.5);
    EXPECT_EQ(chartColumnMargin(31), 0.5);
}

TEST(ReportChart, LabelsByKindOfPointAndStep)
{
    // 2 March 2026 is a Monday.
    const QDate monday(2026, 3, 2);
    // Only the listed columns are checked. In the eight-day case the step is 2, and column 4 is 1
    // March because February 2026 has 28 days.
    const struct {
        const char* name;
        std::vector<SeriesPoint> points;
        std::vector<std::pair<int, QString>> labels; // index, label ("" for none)
    } cases[] = {
        {"this week on a Tuesday: weekdays under every column", zeroDays(monday, 2), {{0, "Mon"}, {1, "Tue"}}},
        {"a whole week still names the days", zeroDays(monday, 7), {{0, "Mon"}, {6, "Sun"}}},
        {"31 days: the day of the month on every 5th column",
         zeroDays(QDate(2026, 1, 1), 31),
         {{0, "1"}, {1, ""}, {4, ""}, {5, "6"}, {10, "11"}, {29, ""}, {30, "31"}}},
        {"eight days: the day of the month on every 2nd", zeroDays(QDate(2026, 2, 25), 8),
         {{0, "25"}, {1, ""}, {2, "27"}, {4, "1"}}},
        {"months: three letters",
         buildSeries(startOfLocalDay(QDate(2025, 11, 20)), startOfLocalDay(QDate(2026, 2, 28)), {}, {}),
         {{0, "Nov"}, {1, "Dec"}, {2, "Jan"}, {3, "Feb"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [index, label] : c.labels)
            EXPECT_EQ(chartColumnLabel(c.points, index), label) << index;
        // One past the last point must give an empty label instead of reading outside the vector.
        EXPECT_EQ(chartColumnLabel(c.points, static_cast<int>(c.points.size())), QString());
    }
}

TEST(ReportChart, TooltipAndBusiestNameTheDayOrTheMonth)
{
    // Points 1 and 2 tie on sales at 4000 but differ in money in, which shows that sales alone
    // decide the busiest point.
    const auto dayPoints = days(QDate(2025, 3, 6), {{1500, 200}, {4000, 4000}, {4000, 0}});
    EXPECT_EQ(chartDateText(dayPoints[0]).toStdString(), "6 Mar 2025");
    EXPECT_EQ(chartTooltip(dayPoints[1]).toStdString(),
              "7 Mar 2025\nSales \u20a64,000 \u00b7 Money in \u20a64,000");
    // The earliest of equals.
    EXPECT_EQ(busiestPoint(dayPoints), std::optional<std::size_t>(1));
    EXPECT_EQ(busiestText(dayPoints).toStdString(), "Busiest: 7 Mar 2025 (\u20a64,000)");

    // The true flag makes this a month, so the text drops the day number.
    const SeriesPoint month{startOfLocalDay(QDate(2025, 3, 1)), 100, 0, true};
    EXPECT_EQ(chartDateText(month).toStdString(), "Mar 2025");

    // Nothing sold (refunds only): no busiest day.
    const auto quiet = days(QDate(2025, 3, 6), {{0, -500}, {0, 0}});
    // A largest sales figure of 0 does not count as busiest, and the text is then empty too.
    EXPECT_EQ(busiestPoint(quiet), std::nullopt);
    EXPECT_EQ(busiestText(quiet), QString());
}

TEST(ReportChart, BarsScaleToTheLargestFigureAndNegativesDrawNothing)
{
    ChartPlot plot(days(QDate(2025, 3, 6), {{1000, 500}, {0, -300}, {250, 1000}, {0, 0}}));
    plot.resize(400, ChartPlot::kHeight);
    // One scale serves both series, so a sales bar and a money in bar of equal height stand for
    // equal amounts.
    EXPECT_EQ(plot.scale(), 1000);
    // The height left for bars once the label strip and its gap are taken off; a bar at full scale
    // fills it.
    const qreal free = ChartPlot::kHeight - ChartPlot::kLabelHeight - ChartPlot::kLabelGap;
    // Four columns of 100 px with 2 px margins each side.
    EXPECT_EQ(plot.columnRect(1), QRectF(102, 0, 96, ChartPlot::kHeight));
    EXPECT_DOUBLE_EQ(plot.salesBar(0).height(), free);
    EXPECT_DOUBLE_EQ(plot.salesBar(0).bottom(), free);
    EXPECT_DOUBLE_EQ(plot.moneyInBar(0).height(), free / 2);
    EXPECT_DOUBLE_EQ(plot.salesBar(2).height(), free / 4);
    // Sales on the left half of the column, money in on the right, each 0.5 px in.
    EXPECT_DOUBLE_EQ(plot.salesBar(0).left(), 2.5);
    // The column starts at 2 and is 96 wide, so its right half starts at 50. Taking 0.5 off each
    // side of the 48 px half leaves 47.
    EXPECT_DOUBLE_EQ(plot.moneyInBar(0).left(), 2 + 48 + 0.5);
    EXPECT_DOUBLE_EQ(plot.moneyInBar(0).width(), 47);
    EXPECT_TRUE(plot.moneyInBar(1).isEmpty());
    EXPECT_TRUE(plot.salesBar(3).isEmpty());

    // With nothing at all the scale is 1, never 0.
    ChartPlot empty(zeroDays(QDate(2025, 3, 6), 2));
    EXPECT_EQ(empty.scale(), 1);
}

TEST(ReportChart, LabelsShrinkToFitNarrowColumns)
{
    ChartPlot plot(zeroDays(QDate(2026, 1, 1), 31));
    // The font depends on the column width, so the resize must come before labelFont. At 12 px a
    // column, the text may take 11.
    plot.resize(31 * 12, ChartPlot::kHeight);
    const QFont f = plot.labelFont("31");
    EXPECT_LE(QFontMetricsF(f).horizontalAdvance("31"), 12 - 1.0);
    plot.resize(31 * 40, ChartPlot::kHeight);
    EXPECT_GT(plot.labelFont("31").pixelSize(), f.pixelSize());
}

TEST(ReportChart, PointingAtAColumnShowsItsFigures)
{
    // At a width of 200 the two columns are 100 px each, so x = 150 falls in the second.
    ChartPlot plot(days(QDate(2025, 3, 6), {{1500, 200}, {4000, 0}}));
    plot.resize(200, ChartPlot::kHeight);
    plot.show();
    pumpEvents(20);
    EXPECT_EQ(plot.columnAt({150, 50}), std::optional<int>(1));
    EXPECT_EQ(plot.columnAt({-1, 50}), std::nullopt);
    // Sending the help event directly avoids waiting for the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(150, 50), plot.mapToGlobal(QPoint(150, 50)));
    QApplication::sendEvent(&plot, &help);
    EXPECT_TRUE(pumpUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text().toStdString(), chartTooltip(plot.points()[1]).toStdString());
    // The tooltip is shared by the whole application, so it is hidden before other tests run.
    QToolTip::hideText();
}

TEST(ReportChart, TitleFollowsTheKindOfPoints)
{
    // The title depends on whether the points are days or months. In the 100-day case the sale is
    // keyed by its date and ends up in a month point.
    const struct {
        const char* name;
        std::vector<SeriesPoint> points;
        const char* title;
        bool busiest;
    } cases[] = {
        {"a week", days(QDate(2026, 3, 2), {{0, 0}, {800, 800}}), "Day by day", true},
        {"100 picked days",
         buildSeries(startOfLocalDay(QDate(2025, 1, 10)), startOfLocalDay(QDate(2025, 4, 20)), {{"2025-02-03", 900}},
                     {}),
         "Month by month", true},
        {"nothing sold", zeroDays(QDate(2026, 3, 2), 2), "Day by day", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportChartSection chart(c.points);
        auto* card = chart.findChild<kit::SectionCard*>();
        // Stops the test here, since the card is dereferenced next.
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->titleLabel()->text(), c.title);
        EXPECT_EQ(chart.findChild<QLabel*>("reportChartBusiest") != nullptr, c.busiest);
        QStringList legend;
        for (auto* label : chart.findChildren<QLabel*>("chartLegendLabel"))
            legend << label->text();
        EXPECT_EQ(legend, (QStringList{"Sales", "Money in"}));
    }
}

} // namespace
} // namespace vp::backoffice::ui
