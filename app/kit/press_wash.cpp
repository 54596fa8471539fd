/*
 * Paints one translucent rounded layer over a button's whole rectangle, tinted by its state;
 * pressed is tested before hover and focus, so the stronger tint wins.
 */
#include "kit/press_wash.h"

#include "kit/theme.h"

#include <QAbstractButton>
#include <QPainter>

namespace vp::kit {

void paintPressWash(QPainter& p, const QAbstractButton& button, qreal radius)
{
    if (!button.underMouse() && !button.isDown() && !button.hasFocus())
        return;
    QColor wash = currentAppTheme().colors.onSurface;
    wash.setAlphaF(button.isDown() ? 0.12f : 0.08f);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(QRectF(button.rect()), radius, radius);
}

} // namespace vp::kit
