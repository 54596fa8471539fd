#pragma once

#include "platform/state/container.h"

#include <QObject>

#include <functional>
#include <unordered_map>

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
        if (!subscriptions_.count(&p))
            subscriptions_.emplace(&p, container_.listen<T>(p, [this](const T&) { schedule(); }));
        return container_.read(p);
    }

    // Stops watching a provider, for a screen that moves on to another key of a family: a
    // provider that releases when unwatched is released once no other watcher is left.
    template <class T>
    void unwatch(const Provider<T>& p)
    {
        subscriptions_.erase(&p);
    }

    int rebuildCount() const { return rebuilds_; }

private:
    void schedule();

    Container& container_;
    std::function<void()> rebuild_;
    std::unordered_map<const void*, Subscription> subscriptions_;
    bool pending_ = false;
    int rebuilds_ = 0;
};

} // namespace vp::state
