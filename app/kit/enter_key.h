#pragma once

class QApplication;
class QWidget;

namespace vp::kit {

// Enter presses the focused button, as Space does: a push button, a tile, a row that opens
// something. A choice that is set rather than pressed (a chip, a segment, a check box, a radio
// row, a switch) leaves Enter to go on to its dialog, whose default button then takes it, as
// from a field. Installed once on the application (applyAppTheme does it).
void installEnterKey(QApplication& app);

// Whether Enter on `widget`, while it has the focus, presses it.
bool enterPresses(const QWidget* widget);

} // namespace vp::kit
