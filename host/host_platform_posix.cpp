#include "host_platform.h"

#include <QCoreApplication>

namespace vp::host {

// A program started from a terminal already writes to it; one started from a desktop has its
// output collected by the session.
void settleConsole() {}

void enterComApartment() {}

void leaveComApartment() {}

QStringList programArguments()
{
    return QCoreApplication::arguments().mid(1);
}

// The window manager draws the title bar and follows the desktop's theme by itself; the icon
// comes from the desktop entry.
void prepareMainWindow(QWidget*) {}

void applyTitleBarTheme(QWindow*) {}

} // namespace vp::host
