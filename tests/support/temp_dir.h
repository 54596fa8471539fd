#pragma once

#include "platform/paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vp::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Paths whose application-support and temporary folders lie inside this folder.
    const Paths& paths() const { return paths_; }

private:
    std::string path_;
    FixedPaths paths_;
};

// Runs the event loop until the future is finished and returns its result (rethrowing its
// exception). Queued notices and watched-query results are delivered meanwhile. The event loop
// keeps running past timeoutMs, since a future may need it to finish (a network reply), until
// a hard limit that fails the test instead of hanging it.
template <class T>
T await(QFuture<T> f, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 hardLimitMs = std::max<qint64>(timeoutMs, 120000);
    while (!f.isFinished() && timer.elapsed() < hardLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!f.isFinished())
        throw std::runtime_error("test::await: the future did not finish within " +
                                 std::to_string(hardLimitMs / 1000) + " s");
    if constexpr (std::is_void_v<T>)
        f.waitForFinished();
    else
        return f.result();
}

// Lets queued events (notices, watch deliveries) run for a while.
void pumpEvents(int ms = 50);

// Runs the event loop until the condition holds or the time runs out; returns the condition.
template <class Pred>
bool pumpUntil(Pred pred, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

} // namespace vp::test
