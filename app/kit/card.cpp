/*
 * Holds the drawing helpers shared by cards and buttons. A card widget takes its rectangle from
 * cardRect, which leaves a margin for the shadow, and passes it to paintCard, which draws the
 * shadow beyond that rectangle and then the fill over it.
 */
#include "kit/card.h"

#include "kit/theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace vp::kit {

bool focusByKeyboard(const QFocusEvent* event)
{
    return event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
           event->reason() == Qt::ShortcutFocusReason;
}

QRectF cardRect(const QWidget* w)
{
    // A widget of 100 by 50 gets a card of 98 by 47 at (1, 0).
    return QRectF(w->rect()).adjusted(kCardShadowSide, 0, -kCardShadowSide, -kCardShadowBottom);
}

void paintCard(QPainter& p, const QRectF& r, const QColor& fill)
{
    p.setRenderHint(QPainter::Antialiasing);
    QColor shadow = currentAppTheme().colors.shadow;
    const bool dark = currentAppTheme().brightness == Brightness::dark;
    // The widest layer comes first and is the faintest: in a light theme the opacities are 0.025,
    // 0.05 and 0.075. They add up where they overlap, so the shadow darkens towards the card.
    for (int i = 3; i >= 1; --i) {
        shadow.setAlphaF((dark ? 0.16f : 0.05f) * static_cast<float>(4 - i) / 2.0f);
        QPainterPath path;
        path.addRoundedRect(r.adjusted(-0.5 * i, 0.5 * i, 0.5 * i, i), kCardRadius + i,
                            kCardRadius + i);
        p.fillPath(path, shadow);
    }
    QPainterPath card;
    card.addRoundedRect(r, kCardRadius, kCardRadius);
    p.fillPath(card, fill);
}

QPixmap tintedPixmap(const QIcon& icon, int size, qreal dpr, const QColor& colour)
{
    QPixmap pm = icon.pixmap(QSize(size, size), dpr);
    if (pm.isNull())
        return pm;
    QPainter p(&pm);
    // SourceIn keeps the icon's own transparency and replaces only its colour, so smooth edges
    // survive.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), pm.size()), colour);
    return pm;
}

} // namespace vp::kit
