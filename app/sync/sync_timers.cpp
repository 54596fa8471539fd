/*
 * Ties one QTimer to the callback it runs: start replaces the pending run and its callback, cancel
 * drops both, and the factory makes a separate timer on each call.
 */
#include "sync/sync_timers.h"

namespace vp::sync {

QtSyncTimer::QtSyncTimer()
{
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // A copy: the call may restart or cancel this timer.
        auto fire = fire_;
        if (fire)
            fire();
    });
}

void QtSyncTimer::start(int ms, bool repeating, std::function<void()> fire)
{
    timer_.stop();
    fire_ = std::move(fire);
    timer_.setSingleShot(!repeating);
    timer_.start(ms);
}

void QtSyncTimer::cancel()
{
    timer_.stop();
    // Also releases whatever the callback had captured.
    fire_ = nullptr;
}

bool QtSyncTimer::isPending() const
{
    return timer_.isActive();
}

SyncTimerFactory qtSyncTimers()
{
    return [] { return std::make_unique<QtSyncTimer>(); };
}

} // namespace vp::sync
