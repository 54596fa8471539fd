/*
 * Picks which waiting request runs next. enter() links a Waiter on its own stack into waiting_ and
 * sleeps; admitWaiting(), called with mutex_ held on each arrival and departure, unlinks, counts
 * and flags the waiters it picks. A true from enter() needs one leave() with the same client, a
 * false needs none.
 */
#include "request_queue.h"

namespace vp::syncserver {

RequestQueue::RequestQueue(std::size_t workers, std::size_t workersPerClient)
    : workers_(workers > 0 ? workers : 1),
      perClient_(workersPerClient > 0 ? workersPerClient : 1)
{
}

bool RequestQueue::enter(const std::string& client)
{
    std::unique_lock lock(mutex_);
    if (closed_)
        return false;
    Waiter self{client};
    waiting_.push_back(&self);
    admitWaiting();
    changed_.wait(lock, [&] { return self.admitted || closed_; });
    // A waiter already admitted when it wakes gets true even if the queue has closed. Otherwise
    // its pointer must come off the list before self goes out of scope.
    if (!self.admitted) {
        waiting_.remove(&self);
        return false;
    }
    return true;
}

void RequestQueue::leave(const std::string& client)
{
    std::lock_guard lock(mutex_);
    --running_;
    if (const auto it = runningByClient_.find(client); it != runningByClient_.end()) {
        if (--it->second == 0)
            runningByClient_.erase(it);
    }
    admitWaiting();
}

void RequestQueue::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

std::size_t RequestQueue::running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

void RequestQueue::admitWaiting()
{
    bool admittedAny = false;
    while (running_ < workers_) {
        // The longest-waiting request of the client with the fewest running, within its share.
        auto chosen = waiting_.end();
        // The comparison is strict: with perClient_ 2, a client running 2 is passed over, and a
        // tie goes to the earlier waiter.
        std::size_t fewest = perClient_;
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            const auto found = runningByClient_.find((*it)->client);
            const std::size_t running = found == runningByClient_.end() ? 0 : found->second;
            if (running < fewest) {
                fewest = running;
                chosen = it;
                if (running == 0)
                    break;
            }
        }
        if (chosen == waiting_.end())
            break;
        Waiter* waiter = *chosen;
        waiting_.erase(chosen);
        waiter->admitted = true;
        ++running_;
        ++runningByClient_[waiter->client];
        admittedAny = true;
    }
    // The waiters share one condition variable, so waking just one could wake the wrong one.
    if (admittedAny)
        changed_.notify_all();
}

} // namespace vp::syncserver
