#include "shell/ui/program_quit.h"

#include "shell/error_hooks.h"
#include "shell/problem_log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vp::shell::ui {

namespace {

// The two ends of the socket pair: the handler writes to the first, the event loop reads the
// second.
int signalSocket[2] = {-1, -1};

// Only what is safe inside a signal handler: one write of one byte. A full socket means a stop
// is already waiting, so a failed write loses nothing.
void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSocket[0], &byte, 1);
    errno = saved;
}

bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void tellConsole(const std::string& what)
{
    printToConsole("SIGTERM will end the program at once, without closing the database first: " + what + " (" +
                   std::strerror(errno) + ")");
}

} // namespace

void quitOnTerminationSignal(QWidget* window)
{
    if (signalSocket[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) != 0) {
        tellConsole("no socket pair");
        return;
    }
    if (!setNonBlocking(signalSocket[0]) || !setNonBlocking(signalSocket[1])) {
        tellConsole("the socket pair cannot be made non-blocking");
        ::close(signalSocket[0]);
        ::close(signalSocket[1]);
        signalSocket[0] = signalSocket[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     guarded([window = QPointer<QWidget>(window)] {
                         char bytes[16];
                         while (::read(signalSocket[1], bytes, sizeof bytes) > 0) {
                         }
                         quitProgram(window.data());
                     }));
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0)
        tellConsole("the handler was refused");
}

} // namespace vp::shell::ui
