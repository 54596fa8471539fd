#pragma once

// The workers that serve requests, shared fairly between clients: a request waits here until a
// worker is free, no client holds more than its share of workers, and of the waiting requests
// the one whose client has the fewest running goes first. So one shop's slow pulls or uploads
// never keep another shop waiting.

#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vp::syncserver {

class RequestQueue {
public:
    RequestQueue(std::size_t workers, std::size_t workersPerClient);

    // Waits for a worker for a request of `client`; false once the queue is closed.
    bool enter(const std::string& client);
    // Gives the worker back.
    void leave(const std::string& client);
    // Wakes every waiting request with false.
    void close();

    std::size_t running() const;

private:
    struct Waiter {
        std::string client;
        bool admitted = false;
    };
    void admitWaiting();

    const std::size_t workers_;
    const std::size_t perClient_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    std::size_t running_ = 0;
    std::unordered_map<std::string, std::size_t> runningByClient_;
    std::list<Waiter*> waiting_;
};

} // namespace vp::syncserver
