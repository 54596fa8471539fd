/*
 * A self-painted button that sits outside any layout and sets its own geometry from its size hint
 * whenever its parent is resized. Its rectangle is larger than the visible tile, because the
 * shadow is painted inside the widget too; sizeHint and paintEvent must agree on that room.
 * Clicking and key handling are left to QAbstractButton.
 */
#include "kit/floating_button.h"

#include "kit/icon.h"
#include "kit/theme.h"

#include <QEvent>
#include <QPainter>

namespace vp::kit {

FloatingButton::FloatingButton(const QString& iconName, const QString& text, QWidget* parent)
    : QAbstractButton(parent), iconName_(iconName)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    // A parent's resize is not sent to its children, so the button has to watch for it.
    if (parent)
        parent->installEventFilter(this);
}

void FloatingButton::placeInCorner()
{
    if (!parentWidget())
        return;
    const QSize size = sizeHint();
    const QSize room = parentWidget()->size();
    // The 16 px gap is measured to the widget's edge, shadow room included. In a page 600 px high
    // the 68 px button starts at 600 - 68 - 16 = 516.
    setGeometry(room.width() - size.width() - 16, room.height() - size.height() - 16, size.width(), size.height());
    raise();
}

bool FloatingButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeInCorner();
    return QAbstractButton::eventFilter(watched, event);
}

QSize FloatingButton::sizeHint() const
{
    // From the left: padding, icon, gap, text, padding. A text 80 px wide gives 12 + 16 + 24 + 12
    // + 80 + 20 = 164 by 68, around a tile of 152 by 56.
    return {kShadow * 2 + 16 + 24 + 12 + fontMetrics().horizontalAdvance(text()) + 20, kShadow * 2 + 56};
}

void FloatingButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& c = currentAppTheme().colors;
    // Shifted up by 2, which leaves 4 px above and 8 below for a shadow that falls downwards.
    const QRectF tile = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
    // A soft shadow: a few widening rounded outlines that fade out.
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= kShadow; ++i) {
        QColor s = c.shadow;
        // Opacity falls from 0.05 at i = 1 to about 0.008 at i = 6; the filled shapes overlap, so
        // the shadow is darkest next to the tile.
        s.setAlphaF(0.05 * (kShadow + 1 - i) / kShadow);
        p.setBrush(s);
        p.drawRoundedRect(tile.adjusted(-i, -i + 3, i, i + 3), 16 + i, 16 + i);
    }
    p.setBrush(c.primaryContainer);
    p.drawRoundedRect(tile, 16, 16);
    if (isDown() || underMouse()) {
        QColor veil = c.onPrimaryContainer;
        veil.setAlphaF(isDown() ? 0.12 : 0.08);
        p.setBrush(veil);
        p.drawRoundedRect(tile, 16, 16);
    }
    if (hasFocus()) {
        p.setPen(QPen(c.onPrimaryContainer, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 15, 15);
    }
    paintIcon(p, iconName_.toStdString(), QRectF(tile.left() + 16, tile.center().y() - 12, 24, 24), c.onPrimaryContainer);
    p.setPen(c.onPrimaryContainer);
    p.setFont(font());
    p.drawText(tile.adjusted(16 + 24 + 12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace vp::kit
