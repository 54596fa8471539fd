#pragma once

// What the host does differently on each operating system. Windows has a console to find, a
// COM apartment to open, its own reading of the command line and a title bar to darken; on
// other systems most of these do nothing.

#include <QStringList>

class QWidget;
class QWindow;

namespace vp::host {

// A GUI program has no console of its own: join the one of the process that started us (a
// command prompt), or open one when a debugger is attached, so standard output and error are
// seen. Call first, before anything prints.
void settleConsole();

// The main thread's COM apartment (single-threaded) for the shell dialogs and the printing
// the application uses; entered before the QApplication exists, left after a normal run.
void enterComApartment();
void leaveComApartment();

// The command line without the program's path, one UTF-8 text per argument.
QStringList programArguments();

// Done to the main window once it exists and before it is shown: the program's icon, and a
// title bar that follows the user's light or dark choice now and whenever it changes.
void prepareMainWindow(QWidget* window);

// Makes the window's title bar dark when the user chose dark applications, light otherwise;
// leaves it alone when the choice cannot be read.
void applyTitleBarTheme(QWindow* window);

} // namespace vp::host
