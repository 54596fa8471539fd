#include "shell/ui/program_quit.h"

namespace vp::shell::ui {

// Windows sends no SIGTERM to a windowed program: a session that ends or a task manager that
// ends the program closes its window, which ends it normally.
void quitOnTerminationSignal(QWidget*) {}

} // namespace vp::shell::ui
