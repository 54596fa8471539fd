#pragma once

class QApplication;
class QWidget;

namespace vp::kit {

// The mouse wheel turns a drop-down or a number box only while it has the keyboard focus; over
// one without focus the wheel scrolls the page around it, so scrolling through a form never
// changes a choice on the way. Installed once on the application (applyAppTheme does it);
// such controls also stop taking the focus from the wheel.
void installWheelGuard(QApplication& app);

// Whether the wheel over `widget` is kept from it: a drop-down or a number box (or a part of
// one) that does not have the focus.
bool wheelIsKeptFrom(const QWidget* widget);

} // namespace vp::kit
