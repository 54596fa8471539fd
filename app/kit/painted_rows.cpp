/*
 * Holds the shared geometry, text fitting, washes and tooltips for list rows that are painted, not
 * built from widgets. The functions keep no state: colours are read from the current theme at each
 * call, and empty results mean there is nothing to draw or show.
 */
#include "kit/painted_rows.h"

#include "kit/theme.h"

#include <QCursor>
#include <QFontMetrics>
#include <QTextLayout>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace vp::kit {

// With a limit of 720 and margins of 16, a row 1000 wide gives 720 starting 140 in; a row 500 wide
// gives 468 starting 16 in.
QRect centredColumn(const QRect& row, int height, int maxWidth, int sideMargin)
{
    const int width = std::max(0, std::min(maxWidth, row.width() - 2 * sideMargin));
    return QRect(row.left() + (row.width() - width) / 2, row.top(), width, height);
}

TwoLines twoLines(const QRect& box, int left, int width, const QFont& first, const QFont& second)
{
    const int firstHeight = QFontMetrics(first).height();
    const int secondHeight = QFontMetrics(second).height();
    const int top = box.top() + (box.height() - (firstHeight + kRowLineGap + secondHeight)) / 2;
    return {QRect(left, top, width, firstHeight), QRect(left, top + firstHeight + kRowLineGap, width, secondHeight)};
}

// With `least` 40 and `padY` 12 the row is at least 64 high, and grows once the two lines need
// more than 40.
int twoLineRowHeight(const QFont& first, const QFont& second, int least, int padY)
{
    const int lines = QFontMetrics(first).height() + kRowLineGap + QFontMetrics(second).height();
    return padY + std::max(least, lines) + padY;
}

int rowWidth(const QAbstractItemView& view)
{
    // A viewport without a width yet gets 600, so text can still be measured.
    return view.viewport()->width() > 0 ? view.viewport()->width() : 600;
}

QString elidedLine(const QFont& font, const QString& text, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

QStringList wrappedLines(const QFont& font, const QString& text, int width, int maxLines, QTextOption::WrapMode mode)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines < 1)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so it is set before the line's length is
        // read.
        line.setLineWidth(width);
        // The last line allowed takes all the remaining text, elided to fit: with `maxLines` 3,
        // that is when two lines are stored.
        if (lines.size() == maxLines - 1) {
            lines.push_back(elidedLine(font, text.mid(line.textStart()).simplified(), width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// Empty when nothing was cut, which showRowTip() skips.
QString wholeIfCut(const QString& shown, const QString& whole)
{
    return shown != whole ? whole : QString();
}

// The first tip whose zone holds the pointer wins, so the order matters where zones overlap.
bool showRowTip(const QHelpEvent& event, QWidget* widget, std::initializer_list<RowTip> tips)
{
    for (const RowTip& tip : tips) {
        if (!tip.text.isEmpty() && tip.zone.contains(event.pos())) {
            QToolTip::showText(event.globalPos(), tip.text, widget, tip.area);
            return true;
        }
    }
    return false;
}

QColor washColour(qreal alpha)
{
    QColor wash = currentAppTheme().colors.onSurface;
    wash.setAlphaF(alpha);
    return wash;
}

// Focus wins over hover when a row has both; with neither, the colour is invalid.
QColor rowWash(QStyle::State state, qreal hover, qreal focus)
{
    if (!(state & (QStyle::State_MouseOver | QStyle::State_HasFocus)))
        return {};
    return washColour(state & QStyle::State_HasFocus ? focus : hover);
}

// The hover state covers the whole row, so the cursor is mapped into the viewport to test one zone
// of it.
bool pointerOn(const QAbstractItemView& view, const QStyleOptionViewItem& option, const QRect& zone)
{
    return (option.state & QStyle::State_MouseOver) && zone.contains(view.viewport()->mapFromGlobal(QCursor::pos()));
}

void paintButtonWash(QPainter& p, const QRect& button, const QColor& wash)
{
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawEllipse(button);
}

// The last row gets an empty rectangle, which paintDivider() ignores.
QRect dividerUnder(const QModelIndex& index, int left, int right, int y)
{
    if (index.row() + 1 >= index.model()->rowCount())
        return {};
    return QRect(left, y, right - left, 1);
}

void paintDivider(QPainter& p, const QRect& divider)
{
    if (!divider.isEmpty())
        p.fillRect(divider, currentAppTheme().colors.outlineVariant);
}

void setUpPaintedList(QListView& view)
{
    view.setFrameShape(QFrame::NoFrame);
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are laid out again when the view is resized.
    view.setResizeMode(QListView::Adjust);
    view.setMouseTracking(true);
    view.viewport()->setBackgroundRole(QPalette::Window);
}

} // namespace vp::kit
