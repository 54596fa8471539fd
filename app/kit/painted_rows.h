#pragma once

// The pieces shared by the lists whose rows a delegate paints itself: the centred column a
// row keeps to, the texts cut to fit with "…", the washes, the line between rows and the
// tooltips over the drawn parts.

#include "kit/metrics.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextOption>
#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>

#include <initializer_list>

class QAbstractItemView;
class QHelpEvent;
class QListView;
class QModelIndex;
class QPainter;
class QWidget;

namespace vp::kit {

// Wider rows are hard to read: a row's content keeps to a centred column of at most this
// width, and clear of the view's sides by the margin while the view is narrower.
constexpr int kRowColumnWidth = kBodyMaxWidth;
constexpr int kRowSideMargin = kListRowPadX;

// The column of a row, `height` tall from the row's top.
QRect centredColumn(const QRect& row, int height, int maxWidth = kRowColumnWidth, int sideMargin = kRowSideMargin);

// A row's text in two lines, the first over the second, this far apart.
constexpr int kRowLineGap = space::xxs;
struct TwoLines {
    QRect first;
    QRect second;
};

// The two lines from `left`, `width` wide, centred as one block in the height of `box`.
TwoLines twoLines(const QRect& box, int left, int width, const QFont& first, const QFont& second);

// The height of a row whose two lines sit beside a part `least` tall, with `padY` above and below.
int twoLineRowHeight(const QFont& first, const QFont& second, int least, int padY);

// The width a row takes: the viewport's, or a stand-in while the view has not been laid out.
int rowWidth(const QAbstractItemView& view);

// The text on one line of `width` in `font`, ending in "…" when it does not fit.
QString elidedLine(const QFont& font, const QString& text, int width);

// The text broken into lines of `width`, at most `maxLines` of them; past the last allowed line
// the rest is cut with "…". A word longer than the width breaks where it must unless the mode
// says otherwise.
QStringList wrappedLines(const QFont& font, const QString& text, int width, int maxLines,
                         QTextOption::WrapMode mode = QTextOption::WrapAtWordBoundaryOrAnywhere);

// A tooltip over a drawn part of a row: `text` while the pointer is in `zone`, kept while it
// rests in `area`. An empty text offers nothing there.
struct RowTip {
    QRect zone;
    QString text;
    QRect area;
};

// The whole text for a tip when it was drawn cut short, else none.
QString wholeIfCut(const QString& shown, const QString& whole);

// Shows the first tip whose zone holds the event's point and that has a text, over `widget`;
// false when none does.
bool showRowTip(const QHelpEvent& event, QWidget* widget, std::initializer_list<RowTip> tips);

// The theme's text colour at `alpha`: the veil over a row or a button the pointer is on.
QColor washColour(qreal alpha);
// The wash of a row the pointer is over (`hover`) or the keyboard is on (`focus`, which wins);
// an invalid colour while neither is.
QColor rowWash(QStyle::State state, qreal hover, qreal focus);

// Whether the pointer is on `zone` of the row being painted.
bool pointerOn(const QAbstractItemView& view, const QStyleOptionViewItem& option, const QRect& zone);
// The round wash behind a drawn button.
void paintButtonWash(QPainter& p, const QRect& button, const QColor& wash);

// The line between rows, from `left` up to `right` along `y`; empty under the last row.
QRect dividerUnder(const QModelIndex& index, int left, int right, int y);
// Draws the line; nothing for an empty one.
void paintDivider(QPainter& p, const QRect& divider);

// What every painted list starts with: no frame and no selection, no sideways scrolling, rows
// as wide as the view, the window's background, and the pointer followed for the washes.
void setUpPaintedList(QListView& view);

} // namespace vp::kit
