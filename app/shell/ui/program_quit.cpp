#include "shell/ui/program_quit.h"

#include <QCoreApplication>
#include <QWidget>

namespace vp::shell::ui {

void quitProgram(QWidget* window)
{
    // The host's window ends the event loop when it closes, after which the root of the screens
    // and the state container (with the database) are let go in order.
    if (window && window->isVisible()) {
        window->close();
        return;
    }
    QCoreApplication::quit();
}

} // namespace vp::shell::ui
