#pragma once

// What the kit's cards and buttons share: the raised card with its soft shadow, the focus ring
// that shows only for keyboard focus, and icons tinted to a colour.

#include "kit/metrics.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QFocusEvent;
class QPainter;
class QWidget;

namespace vp::kit {

// Room left under and beside a card for its shadow.
inline constexpr int kCardShadowSide = 1;
inline constexpr int kCardShadowBottom = 3;

// The card's own rectangle inside the widget, the room for the shadow left out.
QRectF cardRect(const QWidget* widget);

// A card at elevation 1: a soft shadow made of a few widening translucent outlines below it.
void paintCard(QPainter& painter, const QRectF& rect, const QColor& fill);

// The focus ring shows only when the keyboard moved the focus, not for the first focus of a
// window or after a click.
bool focusByKeyboard(const QFocusEvent* event);

// The icon's picture at `size` with every painted pixel in `colour`.
QPixmap tintedPixmap(const QIcon& icon, int size, qreal devicePixelRatio, const QColor& colour);

} // namespace vp::kit
