#pragma once

class QApplication;

namespace vp::kit {

// After an action the keyboard focus goes back to where the person was. Qt moves the focus on
// by itself when the focused control is disabled (a button while its work runs), hidden or
// replaced (a part of a page drawn again after a dialog's change): to the next control in the
// chain, often a chip or a button that a reflex Space would then press. The keeper takes the
// focus off such a button at once and, when the control comes back (enabled again, or drawn
// anew under the same object name in the same window), gives it the focus again, unless the
// person or the screen has put the focus somewhere on purpose meanwhile. Installed once on the
// application (applyAppTheme does it).
void installFocusKeeper(QApplication& app);

} // namespace vp::kit
