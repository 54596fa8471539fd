#include "platform/state/rebuild_scheduler.h"

namespace vp::state {

RebuildScheduler::RebuildScheduler(QObject* owner, Container& container, std::function<void()> rebuild)
    : QObject(owner), container_(container), rebuild_(std::move(rebuild))
{
}

void RebuildScheduler::schedule()
{
    if (pending_)
        return;
    pending_ = true;
    // Queued on this object: a rebuild asked for by a screen that is gone is dropped with it.
    QMetaObject::invokeMethod(this, [this] {
        pending_ = false;
        ++rebuilds_;
        rebuild_();
    }, Qt::QueuedConnection);
}

} // namespace vp::state
