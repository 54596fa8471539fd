#pragma once

#include "platform/state/container.h"

#include <QObject>

#include <functional>
#include <unordered_set>

namespace vp::state {

// The screen side of the container: a screen watches providers through it and gets one
// rebuild per turn of the event loop however many of them changed. It is a child of the
// screen, so its subscriptions end when the screen goes.
class RebuildScheduler : public QObject {
    Q_OBJECT
public:
    RebuildScheduler(QObject* owner, Container& container, std::function<void()> rebuild);

    // The provider's current value; the first call for a provider also subscribes to it.
    template <class T>
    const T& watch(const Provider<T>& p)
    {
        if (watched_.insert(&p).second)
            subscriptions_.push_back(container_.listen<T>(p, [this](const T&) { schedule(); }));
        return container_.read(p);
    }

    int rebuildCount() const { return rebuilds_; }

private:
    void schedule();

    Container& container_;
    std::function<void()> rebuild_;
    std::unordered_set<const void*> watched_;
    std::vector<Subscription> subscriptions_;
    bool pending_ = false;
    int rebuilds_ = 0;
};

} // namespace vp::state
