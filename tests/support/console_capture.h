/*
 * Routes Qt's messages into a process-wide list for as long as an object lives. The list is static
 * because Qt takes a plain function as handler, with no object to write to.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace vp::test {

// Collects what reaches the debug console while it lives.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        // The list outlives each capture, so an earlier one's messages must go first.
        lines().clear();
        previous_ = qInstallMessageHandler(&ConsoleCapture::handle);
    }
    // Nested captures must end in reverse order, or the wrong handler is put back.
    ~ConsoleCapture() { qInstallMessageHandler(previous_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        // Nothing is passed on to the previous handler.
        lines().push_back(message.toStdString());
    }
    QtMessageHandler previous_;
};

} // namespace vp::test
