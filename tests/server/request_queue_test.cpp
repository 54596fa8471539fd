// The workers' queue: its share per client and the order in which waiting requests go.

#include "request_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vp::syncserver {
namespace {

// Waits up to two seconds for a condition another thread makes true.
template <typename Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(RequestQueue, AClientGetsNoMoreThanItsShareAndTheOthersGoFirst)
{
    RequestQueue queue(3, 2);
    ASSERT_TRUE(queue.enter("shop a"));
    ASSERT_TRUE(queue.enter("shop a"));
    EXPECT_EQ(queue.running(), 2u);

    // A third request of shop a waits although a worker is free; shop b's does not.
    std::atomic<bool> thirdOfA{false};
    std::thread waitingA([&] {
        if (queue.enter("shop a"))
            thirdOfA = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(thirdOfA.load());
    ASSERT_TRUE(queue.enter("shop b"));
    EXPECT_EQ(queue.running(), 3u);

    // With every worker busy, a request of shop c waits too. When one of shop a's ends, shop
    // c (none running) goes before shop a's third (two running before the end).
    std::atomic<bool> ofC{false};
    std::thread waitingC([&] {
        if (queue.enter("shop c"))
            ofC = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(ofC.load());
    queue.leave("shop a");
    EXPECT_TRUE(eventually([&] { return ofC.load(); }));
    EXPECT_FALSE(thirdOfA.load());

    queue.leave("shop b");
    EXPECT_TRUE(eventually([&] { return thirdOfA.load(); }));
    EXPECT_EQ(queue.running(), 3u);

    waitingA.join();
    waitingC.join();
}

TEST(RequestQueue, ClosingWakesTheWaitingWithNoWorker)
{
    RequestQueue queue(1, 1);
    ASSERT_TRUE(queue.enter("shop a"));
    std::atomic<int> answered{0};
    std::atomic<int> admitted{0};
    std::vector<std::thread> waiting;
    for (const char* client : {"shop a", "shop b", "shop c"})
        waiting.emplace_back([&, client] {
            if (queue.enter(client))
                ++admitted;
            ++answered;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(answered.load(), 0);
    queue.close();
    for (auto& t : waiting)
        t.join();
    EXPECT_EQ(answered.load(), 3);
    EXPECT_EQ(admitted.load(), 0);
    EXPECT_FALSE(queue.enter("shop d"));
}

} // namespace
} // namespace vp::syncserver
