/*
 * Checks the helpers that lay out and paint list rows: the centred column, cut text, two-line
 * blocks, dividers, hover and focus washes, and tips. Most tests compare a result with a rectangle
 * or text worked out by hand; those about painting draw on a pixmap and look at its pixels or at
 * the painter. Text heights and colours are read from the current theme, so the expected values
 * follow it. The last two tests cover the note for an empty list and the bar drawn across joined
 * segment buttons.
 */
#include "kit/empty_list_note.h"
#include "kit/painted_rows.h"
#include "kit/segment_button.h"
#include "kit/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStringListModel>
#include <QToolTip>

#include <memory>

namespace {

using namespace vp::kit;

TEST(PaintedRows, TheColumnIsCentredAtAReadableWidthAndClearOfTheSides)
{
    struct Case {
        const char* name;
        QRect row;
        int maxWidth;
        int sideMargin;
        QRect expected;
    };
    // The width is the row's less both margins, at most maxWidth and at least 0, and half of what
    // is left over goes to the left. For the shifted row that is 10 + (1000 - 760) / 2 = 130; for
    // the odd one 281 / 2 gives 140. A row 20 wide has no room within margins of 16, so its column
    // is empty, at its middle, 10. The height is the 56 passed in, not the row's own 30.
    const Case cases[] = {
        {"wide: centred at the most", QRect(0, 40, 2000, 30), 720, 16, QRect(640, 40, 720, 56)},
        {"wide, shifted row", QRect(10, 0, 1000, 30), 760, 16, QRect(130, 0, 760, 56)},
        {"narrow: the margins", QRect(0, 0, 500, 30), 720, 16, QRect(16, 0, 468, 56)},
        {"odd spare width rounds left", QRect(0, 0, 1001, 30), 720, 16, QRect(140, 0, 720, 56)},
        {"narrower than the margins", QRect(0, 0, 20, 30), 720, 16, QRect(10, 0, 0, 56)},
        {"no margin keeps a narrow row whole", QRect(5, 7, 800, 30), 840, 0, QRect(5, 7, 800, 56)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centredColumn(c.row, 56, c.maxWidth, c.sideMargin), c.expected);
    }
    EXPECT_EQ(centredColumn(QRect(0, 0, 2000, 30), 56), QRect(640, 0, kRowColumnWidth, 56)) << "the defaults";
}

TEST(PaintedRows, ALongTextEndsInAnEllipsisWithinItsWidthAndItsTipIsTheWholeText)
{
    const QFont font = themeFont(TextStyle::body);
    const QString longText = QStringLiteral("Oluwaseun Adebayo-Okonkwo Chukwuemeka Nwachukwu-Abubakar");
    const QString shown = elidedLine(font, longText, 120);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown), 120);
    // chopped(1) takes off the ellipsis; what remains must be the unchanged start of the text.
    EXPECT_TRUE(longText.startsWith(shown.chopped(1)));
    EXPECT_EQ(wholeIfCut(shown, longText), longText);

    EXPECT_EQ(elidedLine(font, QStringLiteral("Ada"), 120), QStringLiteral("Ada"));
    // An empty answer means the text was not cut, and showRowTip skips a zone with an empty text,
    // as the tip tests below show.
    EXPECT_TRUE(wholeIfCut(QStringLiteral("Ada"), QStringLiteral("Ada")).isEmpty()) << "nothing to tell when whole";
}

TEST(PaintedRows, TwoLinesSitOneOverTheOtherCentredAsABlock)
{
    const QFont title = themeFont(TextStyle::title);
    const QFont body = themeFont(TextStyle::body);
    const int titleHeight = QFontMetrics(title).height();
    const int bodyHeight = QFontMetrics(body).height();
    const int block = titleHeight + kRowLineGap + bodyHeight;

    // The box is 21 pixels higher than the block, which leaves 10 above it and 11 below.
    const QRect box(10, 100, 400, block + 21);
    const TwoLines lines = twoLines(box, 60, 200, title, body);
    EXPECT_EQ(lines.first, QRect(60, 100 + 10, 200, titleHeight)) << "the odd pixel of room goes under the block";
    // QRect::bottom() is the last row inside the rectangle, so the next free one is bottom() + 1;
    // the gap is added to that.
    EXPECT_EQ(lines.second, QRect(60, lines.first.bottom() + 1 + kRowLineGap, 200, bodyHeight));
    EXPECT_EQ(lines.second.bottom() + 1, box.bottom() + 1 - 11);

    // With a part of height 0 the text block sets the height, and the last argument is added both
    // above and below.
    EXPECT_EQ(twoLineRowHeight(title, body, 0, 10), 10 + block + 10);
    EXPECT_EQ(twoLineRowHeight(title, body, block + 30, 12), 12 + block + 30 + 12) << "a taller part sets the height";
}

TEST(PaintedRows, TheDividerIsLeftOutUnderTheLastRow)
{
    QStringListModel model({"a", "b", "c"});
    // The second number is the right end, not a width: from 30 to 200 is 170 pixels.
    EXPECT_EQ(dividerUnder(model.index(0), 30, 200, 55), QRect(30, 55, 170, 1));
    EXPECT_EQ(dividerUnder(model.index(1), 30, 200, 111), QRect(30, 111, 170, 1));
    // The last row gets an empty rectangle, for which paintDivider draws nothing, so a caller can
    // pass the result straight on.
    EXPECT_TRUE(dividerUnder(model.index(2), 30, 200, 167).isEmpty());
}

TEST(PaintedRows, TheWashShowsOnAHoveredOrFocusedRowAndTheFocusWins)
{
    // An invalid colour stands for no wash at all, so it has to be checked before painting with
    // it.
    EXPECT_FALSE(rowWash(QStyle::State_Enabled, 0.05, 0.10).isValid());
    const QColor hover = rowWash(QStyle::State_MouseOver, 0.05, 0.10);
    ASSERT_TRUE(hover.isValid());
    EXPECT_NEAR(hover.alphaF(), 0.05, 0.005);
    // rgb() leaves the alpha out, so this compares only the base colour, whatever the strength of
    // the wash.
    EXPECT_EQ(hover.rgb(), currentAppTheme().colors.onSurface.rgb());
    EXPECT_NEAR(rowWash(QStyle::State_HasFocus, 0.05, 0.10).alphaF(), 0.10, 0.005);
    // The result is 0.12, the focus strength by itself; the two strengths are not added up.
    EXPECT_NEAR(rowWash(QStyle::State_MouseOver | QStyle::State_HasFocus, 0.08, 0.12).alphaF(), 0.12, 0.005);
}

TEST(PaintedRows, TheDividerIsPaintedOnlyWhereItIs)
{
    QPixmap canvas(40, 10);
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the pixmap is read as an image.
        QPainter p(&canvas);
        // 20 pixels from x = 5 cover 5 to 24, so 24 is painted and 25 is still white.
        paintDivider(p, QRect(5, 4, 20, 1));
        paintDivider(p, QRect());
    }
    const QImage image = canvas.toImage();
    const QRgb line = currentAppTheme().colors.outlineVariant.rgb();
    EXPECT_EQ(image.pixel(5, 4), line);
    EXPECT_EQ(image.pixel(24, 4), line);
    EXPECT_EQ(image.pixel(25, 4), qRgb(255, 255, 255)) << "the end is left out";
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
}

class RowTips : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget.resize(300, 100);
        widget.show();
    }
    // The tip belongs to the whole application, so one left showing would reach into the next
    // test.
    void TearDown() override { QToolTip::hideText(); }
    // Asks for a tip at `pos` and gives what shows, or nothing.
    std::optional<QString> tipAt(QPoint pos, std::initializer_list<RowTip> tips)
    {
        QToolTip::hideText();
        const QHelpEvent help(QEvent::ToolTip, pos, widget.mapToGlobal(pos));
        // A refusal becomes nullopt, which keeps it apart from a tip that shows with an empty
        // text.
        if (!showRowTip(help, &widget, tips))
            return std::nullopt;
        return QToolTip::text();
    }
    QWidget widget;
};

TEST_F(RowTips, TheFirstZoneUnderThePointerWithATextShowsAndEmptyTextsAreSkipped)
{
    const QRect button(250, 30, 40, 40);
    const QRect name(60, 20, 150, 20);
    const QRect row(0, 0, 300, 100);
    // The zones overlap: the row's covers the button and the name, so their order decides. At
    // (260, 40) the button comes first and wins. At (70, 25) with an empty name the search goes on
    // to the row, whose text is empty too, and no tip shows.
    const auto tips = [&](QPoint pos, const QString& wholeName) {
        return tipAt(pos, {{button, QStringLiteral("Orders"), button}, {name, wholeName, row}, {row, QString(), row}});
    };
    EXPECT_EQ(tips({260, 40}, QStringLiteral("Ada Okonkwo")), QStringLiteral("Orders"));
    EXPECT_EQ(tips({70, 25}, QStringLiteral("Ada Okonkwo")), QStringLiteral("Ada Okonkwo"));
    EXPECT_EQ(tips({70, 25}, QString()), std::nullopt) << "a name shown whole has no tip";
    EXPECT_EQ(tips({20, 80}, QStringLiteral("Ada Okonkwo")), std::nullopt) << "outside every zone with a text";
    EXPECT_EQ(tipAt({20, 80}, {}), std::nullopt);
    EXPECT_EQ(tipAt({20, 80}, {{QRect(), QStringLiteral("never"), QRect()}}), std::nullopt) << "an empty zone holds no point";
}

TEST(EmptyListNote, AHiddenMutedLineOfPlainTextInTheMiddle)
{
    QWidget page;
    QWidget* note = emptyListNote(QStringLiteral("<b>No customers</b> yet"), "customersEmpty", "customersEmptyText", &page);
    EXPECT_EQ(note->parent(), &page);
    EXPECT_EQ(note->objectName(), "customersEmpty");
    EXPECT_TRUE(note->isHidden());
    auto* text = note->findChild<QLabel*>("customersEmptyText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "<b>No customers</b> yet");
    // As plain text the tags appear as typed; read as rich text they would vanish and turn the
    // words bold.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->alignment(), Qt::AlignCenter);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), currentAppTheme().colors.onSurfaceVariant);
}

TEST(SegmentBar, OnlyTheOuterEndsOfTheJoinedBarAreInTheSegment)
{
    struct Case {
        const char* name;
        bool first;
        bool last;
        bool startsInside;
        bool endsInside;
    };
    const Case cases[] = {
        {"first", true, false, true, false},
        {"middle", false, false, false, false},
        {"last", false, true, false, true},
        {"alone", true, true, true, true},
    };
    QWidget parent;
    // One button serves all cases: the flags passed to paintSegmentBar say which ends are outer
    // ones, while the button's own place stays first throughout.
    SegmentButton segment(QStringLiteral("Cash"), SegmentButton::Place::first, &parent);
    segment.resize(100, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPixmap canvas(segment.size());
        QPainter p(&canvas);
        const QRectF bar = paintSegmentBar(p, segment, c.first, c.last, false, QPen(Qt::black, 1));
        // A pen 1 wide is centred on the edge, so an outer end lies half a pixel inside: 0.5 on
        // the left and 99.5 on the right of a segment 100 wide. An end that joins a neighbour must
        // not lie there.
        EXPECT_EQ(bar.left() == 0.5, c.startsInside) << bar.left();
        EXPECT_EQ(bar.right() == 99.5, c.endsInside) << bar.right();
        EXPECT_EQ(bar.top(), 0.5);
        // The height of 40 less half a pixel at the top and at the bottom.
        EXPECT_EQ(bar.height(), 39.0);
        EXPECT_EQ(p.clipBoundingRect(), QRectF(segment.rect())) << "the bar is clipped to the segment";
    }
}

} // namespace
