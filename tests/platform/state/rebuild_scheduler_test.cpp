/*
 * Checks that provider changes are gathered into one widget rebuild per turn of the Qt event loop,
 * and that a widget's watches end with it. watch returns the current value and subscribes; a
 * change then schedules the callback, which runs once pumpEvents turns the loop. The tests delete
 * only the label and expect the scheduler's work to stop with it.
 */
#include "platform/state/rebuild_scheduler.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <map>

namespace {

using namespace vp::state;

TEST(RebuildScheduler, OneRebuildPerTurnOfTheEventLoopAndNoneAfterTheWidgetIsGone)
{
    std::function<void(int)> setA, setB;
    Provider<int> a([&](Ref<int>& r) {
        setA = [&r](int v) { r.set(v); };
        return 0;
    });
    Provider<int> b([&](Ref<int>& r) {
        setB = [&r](int v) { r.set(v); };
        return 0;
    });
    Container c;
    auto* label = new QLabel;
    int rebuilds = 0;
    RebuildScheduler* scheduler = nullptr;
    auto rebuild = [&] {
        ++rebuilds;
        label->setText(QString::number(scheduler->watch(a) + scheduler->watch(b)));
    };
    scheduler = new RebuildScheduler(label, c, rebuild);
    // The callback uses scheduler, so it can run only after the assignment above. This first run
    // also starts both watches.
    rebuild();
    EXPECT_EQ(label->text(), "0");

    setA(1);
    setB(2);
    setA(3);
    EXPECT_EQ(rebuilds, 1) << "nothing is rebuilt before the event loop turns";
    vp::test::pumpEvents(30);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(label->text(), "5");

    // This leaves a rebuild waiting when the label is deleted; running it would touch a dead
    // widget.
    setA(4);
    delete label;
    setB(5);
    vp::test::pumpEvents(30);
    EXPECT_EQ(rebuilds, 2);
}

TEST(RebuildScheduler, AScreenThatMovesOnOrGoesReleasesTheKeysItWatched)
{
    std::map<int, int> made, disposed;
    Family<int, int> details(
        [&](Ref<int>& r, const int& orderId) {
            ++made[orderId];
            r.onDispose([&disposed, orderId] { ++disposed[orderId]; });
            return orderId;
        },
        Lifetime::ReleaseWhenUnwatched);
    Container c;
    auto* label = new QLabel;
    auto* scheduler = new RebuildScheduler(label, c, [] {});
    EXPECT_EQ(scheduler->watch(details(1)), 1);
    // Watching a key twice still takes only one unwatch to release it.
    EXPECT_EQ(scheduler->watch(details(1)), 1);
    EXPECT_EQ(made[1], 1);

    scheduler->unwatch(details(1));
    EXPECT_EQ(scheduler->watch(details(2)), 2);
    EXPECT_EQ(disposed[1], 1) << "the key the screen left stops its query";
    EXPECT_FALSE(c.exists(&details(1)));
    EXPECT_EQ(disposed[2], 0);

    delete label;
    EXPECT_EQ(disposed[2], 1) << "the screen's last key stops with the screen";
    EXPECT_FALSE(c.exists(&details(2)));
}

} // namespace
