#pragma once

#include <QMargins>

class QWidget;

namespace vp::kit {

// A row that centres `child` in a column as wide as the room allows up to maxWidth, keeping
// `margins` around it; the child is moved into the row.
QWidget* centredRow(QWidget* child, QWidget* parent, const QMargins& margins, int maxWidth);

} // namespace vp::kit
