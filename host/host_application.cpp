/*
 * Guards Qt's event delivery with a try block: notify classifies and delivers the event, and when
 * an exception escapes, describeCurrentException turns it into text while it is still being
 * handled and report passes that text on.
 */
#include "host_application.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace vp::host {

HostApplication::HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool HostApplication::isPaintEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Polish:
        return true;
    default:
        return false;
    }
}

bool HostApplication::notify(QObject* receiver, QEvent* event)
{
    // Read before delivery: a handler may delete the event's receiver and with it the event.
    const bool duringPaint = event && isPaintEvent(event->type());
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report(describeCurrentException(), duringPaint);
    }
    // Reached only after an exception; tells Qt that the event was not handled.
    return false;
}

void HostApplication::report(const std::string& message, bool duringPaint) noexcept
{
    // Null covers both no context and a context without a handler; either way the message goes to
    // standard error.
    const VpUncaughtErrorHandler handler = context_ ? context_->onError : nullptr;
    if (handler) {
        try {
            handler(message.c_str(), duringPaint);
            return;
        } catch (...) {
            // The handler failed too; standard error below still tells someone.
        }
    }
    std::fprintf(stderr, "Vostrapine: uncaught error%s: %s\n",
                 duringPaint ? " while drawing a screen" : "", message.c_str());
    std::fflush(stderr);
}

std::string describeCurrentException()
{
    // Rethrows so that the catch clauses can sort the exception by type. The text is returned as a
    // copy, so it outlives the exception.
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text ? text : "unknown error";
    } catch (...) {
        return "unknown error";
    }
}

} // namespace vp::host
