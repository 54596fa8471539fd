#pragma once

#include <QtGlobal>

class QAbstractButton;
class QPainter;

namespace vp::kit {

// The wash over a row that acts as a button, in the onSurface colour: 8 % while the pointer is
// over it or it has focus, 12 % while it is pressed, nothing at rest; corners of `radius`.
void paintPressWash(QPainter& p, const QAbstractButton& button, qreal radius);

} // namespace vp::kit
