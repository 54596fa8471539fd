#pragma once

// The controller's timers as an interface, so tests fire the 2-minute tick, the 4-second
// debounce and the 10-minute retry by hand instead of waiting for them.

#include <QTimer>

#include <functional>
#include <memory>

namespace vp::sync {

class SyncTimer {
public:
    virtual ~SyncTimer() = default;
    // Cancels a pending run and calls `fire` `ms` milliseconds from now: once, or every `ms`
    // milliseconds when repeating, until cancelled.
    virtual void start(int ms, bool repeating, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

using SyncTimerFactory = std::function<std::unique_ptr<SyncTimer>()>;

// A QTimer on the thread that makes it (the UI thread).
class QtSyncTimer final : public SyncTimer {
public:
    QtSyncTimer();
    void start(int ms, bool repeating, std::function<void()> fire) override;
    void cancel() override;
    bool isPending() const override;

private:
    QTimer timer_;
    std::function<void()> fire_;
};

// Makes QtSyncTimers.
SyncTimerFactory qtSyncTimers();

} // namespace vp::sync
