#pragma once

#include <QString>
#include <QStringList>

namespace vp::host {

class HostApplication;

// data/app.so (data/app.dll on Windows) beside the program.
QString defaultLibraryPath();

// Loads the application library, makes the main window, lets the library register its
// platform services and fill the window, shows it and runs the event loop until the window is
// closed. Returns the program's exit code: the loop's (0 after closing the window), or 1 when
// the library, one of its entry points or the window cannot be had or an entry point fails;
// the reason then goes to standard error.
int runHost(HostApplication& app, const QString& libraryPath, const QStringList& arguments);

} // namespace vp::host
