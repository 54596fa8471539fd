#pragma once

#include <QString>

class QDialog;
class QVBoxLayout;

namespace vp::kit {

// Lays out a dialog's content: the margins, the title in the headline style, and the column
// the caller fills below it.
QVBoxLayout* dialogColumn(QDialog* dialog, const QString& title, int spacing);

} // namespace vp::kit
