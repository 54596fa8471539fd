#pragma once

class QWidget;

namespace vp::shell::ui {

// The keys that end the program.
inline constexpr const char* kQuitKeys = "Ctrl+Q";

// Ends the program as closing its window does: the window closes, the event loop ends, the
// screens go (a New order page keeps its work as a draft) and the database is closed normally.
// Without a window the event loop is asked to end.
void quitProgram(QWidget* window);

// From now on SIGTERM (a session that logs out, `kill`, a service manager) ends the program
// the same way, from the event loop. Called once, with the program's window.
void quitOnTerminationSignal(QWidget* window);

} // namespace vp::shell::ui
