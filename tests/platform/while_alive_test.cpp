#include "platform/while_alive.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <memory>
#include <optional>
#include <thread>

namespace {

using vp::test::pumpUntil;

// A screen's continuation attached with the application as context: it runs on the UI thread
// with the result while its owner exists, and not at all once the owner is gone, wherever the
// future finished.
TEST(WhileAlive, RunsOnTheUiThreadOnlyWhileItsOwnerExists)
{
    struct Case {
        const char* name;
        bool ownerGoes;
        bool finishedOnAnotherThread;
    };
    const Case cases[] = {
        {"owner stays, finished here", false, false},
        {"owner stays, finished on another thread", false, true},
        {"owner gone, finished here", true, false},
        {"owner gone, finished on another thread", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<int> seen;
        std::thread::id seenOn;
        QPromise<int> promise;
        promise.start();
        auto owner = std::make_unique<QObject>();
        QFuture<void> after = promise.future().then(
            QCoreApplication::instance(), vp::whileAlive(owner.get(), [&](QFuture<int> done) {
                seen = done.result();
                seenOn = std::this_thread::get_id();
            }));
        if (c.ownerGoes)
            owner.reset();
        const auto finish = [&] {
            promise.addResult(5);
            promise.finish();
        };
        if (c.finishedOnAnotherThread)
            std::thread(finish).join();
        else
            finish();
        ASSERT_TRUE(pumpUntil([&] { return after.isFinished(); }));
        if (c.ownerGoes) {
            EXPECT_EQ(seen, std::nullopt);
        } else {
            EXPECT_EQ(seen, std::optional<int>(5));
            EXPECT_EQ(seenOn, std::this_thread::get_id());
        }
    }
}

} // namespace
