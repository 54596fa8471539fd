/*
 * Draws one choice of a joined row as an icon with an optional label, leaving clicks and checking
 * to QAbstractButton. The text set in the constructor feeds sizeHint, which reserves room for it,
 * and paintEvent, which cuts it to the width really given. Focus passes through focusInEvent,
 * which records how it came, and painting turns that into the outline.
 */
#include "pricing/ui/tab_segment.h"

#include "kit/card.h"
#include "kit/icon.h"
#include "kit/segment_button.h"
#include "kit/theme.h"

#include <QFocusEvent>
#include <QPainter>

namespace vp::pricing::ui {

using namespace kit;

TabSegment::TabSegment(const QString& label, std::string iconName, int index, int count, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(iconName)), first_(index == 0), last_(index == count - 1)
{
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    setCheckable(true);
    // Qt applies this among auto-exclusive buttons with the same parent, so two independent rows
    // need separate parents.
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TabSegment::setIconOnly(bool iconOnly)
{
    iconOnly_ = iconOnly;
    // The size hint depends on the flag, so the layout has to ask for it again; a repaint alone
    // would keep the old width.
    updateGeometry();
    update();
}

QSize TabSegment::sizeHint() const
{
    const int textWidth = iconOnly_ ? 0 : QFontMetrics(segmentFont(*this)).horizontalAdvance(text()) + 8;
    return {24 + 18 + textWidth + 24, 40};
}

QSize TabSegment::minimumSizeHint() const { return {48, 40}; }

void TabSegment::focusInEvent(QFocusEvent* e)
{
    // The flag is not cleared when focus leaves, so paintEvent tests hasFocus() as well.
    keyboardFocus_ = focusByKeyboard(e);
    QAbstractButton::focusInEvent(e);
}

void TabSegment::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = currentAppTheme().colors;
    // The keyboard's segment is outlined in the primary colour instead of a ring inside.
    const bool ringed = hasFocus() && keyboardFocus_;
    paintSegmentBar(p, *this, first_, last_, isChecked(), QPen(ringed ? c.primary : c.outline, ringed ? 2 : 1));
    const QColor ink = isChecked() ? c.onSecondaryContainer : c.onSurface;
    const QFont f = segmentFont(*this);
    const QFontMetricsF fm(f);
    // The label is cut with "…" rather than run past the segment.
    const qreal room = width() - 24 - 18 - 8;
    const QString label = iconOnly_ ? QString() : fm.elidedText(text(), Qt::ElideRight, room);
    const qreal textWidth = label.isEmpty() ? 0 : fm.horizontalAdvance(label) + 8;
    // Icon, gap and label are centred as one group: at width 200 with textWidth 58, x is (200 - 18
    // - 58) / 2 = 62. A label that fills the room still leaves 12 at either side.
    const qreal x = (width() - 18 - textWidth) / 2;
    paintIcon(p, icon_, QRectF(x, height() / 2.0 - 9, 18, 18), ink);
    if (!label.isEmpty()) {
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(x + 18 + 8, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }
}

} // namespace vp::pricing::ui
