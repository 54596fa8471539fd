#pragma once

#include "host_interface.h"

#include <QApplication>
#include <QEvent>

#include <string>

namespace vp::host {

// The program's QApplication. An exception that escapes an event handler would end the program
// inside Qt's event loop; here it is caught at the last point Qt hands us, reported to the
// application and dropped, and the loop goes on.
class HostApplication final : public QApplication {
public:
    HostApplication(int& argc, char** argv);

    // The context whose onError handler hears of escaped exceptions; none (or no handler)
    // sends them to standard error.
    void setContext(VpHostContext* context) { context_ = context; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Events during which a failure means a screen could not be laid out or drawn.
    static bool isPaintEvent(QEvent::Type type);

private:
    void report(const std::string& message, bool duringPaint) noexcept;

    VpHostContext* context_ = nullptr;
};

// The text of the exception being handled: what() for a std::exception, the text itself for a
// thrown string, "unknown error" for anything else. Only valid inside a catch block.
std::string describeCurrentException();

} // namespace vp::host
