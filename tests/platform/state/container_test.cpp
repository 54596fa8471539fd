/*
 * Runs a container that builds provider values on first use, keeps them, tells listeners of
 * changes and disposes what it made. Create functions run inside read, listen or watch and get a
 * Ref, through which they reach other providers, register disposal callbacks and set later values;
 * several tests keep that Ref in a push function to act as an outside source. The Container tests
 * cover caching, overrides, rebuilds and disposal, and the ContainerRelease tests cover values
 * that end with their last watcher. Disposal callbacks capture locals by reference and also run
 * when a container is destroyed, so those locals are declared before it.
 */
#include "platform/state/container.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vp::state;

TEST(Container, ProviderIsMadeOnFirstReadAndShared)
{
    int made = 0;
    Provider<std::shared_ptr<int>> counter([&](Ref<std::shared_ptr<int>>&) {
        ++made;
        return std::make_shared<int>(41);
    });
    Container c;
    EXPECT_EQ(made, 0);
    // The pointers are compared, not the numbers: two separately made objects would both hold 41,
    // but only a shared one has a single address.
    auto a = c.read(counter);
    auto b = c.read(counter);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(a.get(), b.get());
}

TEST(Container, OverridesReplaceTheProviderOnlyBeforeItIsRead)
{
    Provider<std::string> folder([](Ref<std::string>&) { return std::string("/real"); });
    Container c;
    // The override has to come before the first read. That read settles the value as "/test", and
    // from then on a further override throws instead of changing it.
    c.overrideWithValue(folder, std::string("/test"));
    EXPECT_EQ(c.read(folder), "/test");
    EXPECT_THROW(c.overrideWithValue(folder, std::string("/late")), std::logic_error);

    Container other; // overrides belong to one container
    EXPECT_EQ(other.read(folder), "/real");
}

TEST(Container, DisposesNewestFirstOnceAndRefusesLaterReads)
{
    std::vector<std::string> disposed;
    Provider<int> base([&](Ref<int>& r) {
        r.onDispose([&] { disposed.push_back("base"); });
        return 1;
    });
    Provider<int> derived([&](Ref<int>& r) {
        r.onDispose([&] { disposed.push_back("derived"); });
        // base is made inside derived's create and so is complete before derived is. That makes
        // derived the newer value although its create started first, and newest-first disposal
        // ends a dependent before the value it was computed from.
        return r.read(base) + 1;
    });
    Container c;
    EXPECT_EQ(c.read(derived), 2);
    c.dispose();
    // The second call must run no callback again, or disposed would hold more than two names.
    c.dispose();
    EXPECT_EQ(disposed, (std::vector<std::string>{"derived", "base"}));
    EXPECT_THROW(c.read(base), std::logic_error);
}

TEST(Container, ValuesThatArriveLaterReachListeners)
{
    std::function<void(int)> push;
    Provider<AsyncValue<int>> stream([&](Ref<AsyncValue<int>>& r) {
        // The Ref is captured by reference and used long after create has returned, so push works
        // only while the container keeps that Ref alive.
        push = [&r](int v) { r.set(AsyncValue<int>::data(v)); };
        return AsyncValue<int>::loading();
    });
    Container c;
    std::vector<int> seen;
    // The callback hears changes and not the starting value: seen begins with the first pushed 1
    // and has no entry for the loading state.
    auto sub = c.listen<AsyncValue<int>>(stream, [&](const AsyncValue<int>& v) { seen.push_back(v.value()); });
    EXPECT_TRUE(c.read(stream).isLoading());
    push(1);
    push(1);
    push(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 2})) << "a plain provider tells every new value";
    // Dropping the subscription silences the callback but leaves the provider running. The 3 is
    // stored and can be read, while seen stays at three entries.
    sub.reset();
    push(3);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(c.read(stream).value(), 3);
}

TEST(Container, DerivedProviderFollowsItsSourceAndCanSkipEqualValues)
{
    std::function<void(int)> push;
    Provider<int> source([&](Ref<int>& r) {
        push = [&r](int v) { r.set(v); };
        return 10;
    });
    int builds = 0;
    Provider<std::string> parity(
        [&](Ref<std::string>& r) {
            ++builds;
            // watch ties parity to source, so each set of source runs this create again; the
            // rebuild happens within the push call.
            return std::string(r.watch(source) % 2 ? "odd" : "even");
        },
        /*notifyOnlyWhenChanged=*/true);
    Container c;
    std::vector<std::string> seen;
    auto sub = c.listen<std::string>(parity, [&](const std::string& s) { seen.push_back(s); });
    EXPECT_EQ(c.read(parity), "even");
    push(12);
    push(13);
    push(15);
    push(16);
    // One build for the starting 10 and one for each of the four pushes make 5. The results run
    // even, even, odd, odd, even, so only 13 and 16 change the string and reach the listener.
    EXPECT_EQ(builds, 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"odd", "even"}));
}

TEST(Container, FamilyGivesOneProviderPerKey)
{
    int made = 0;
    Family<std::string, int> label([&](Ref<std::string>&, const int& k) {
        ++made;
        return "order " + std::to_string(k);
    });
    Container c;
    EXPECT_EQ(c.read(label(7)), "order 7");
    EXPECT_EQ(c.read(label(8)), "order 8");
    EXPECT_EQ(c.read(label(7)), "order 7");
    // A key has to lead back to the same provider object, because the container knows a value by
    // its provider. This is why three reads of two keys run create only twice.
    EXPECT_EQ(&label(7), &label(7));
    EXPECT_EQ(made, 2);
}

// setState stores the new number and has the container tell the provider's listeners. The
// shared_ptr they receive is the same each time, so the change shows only through state().
class Counter : public Notifier<int> {
public:
    Counter() : Notifier<int>(0) {}
    void increment() { setState(state() + 1); }
};

TEST(Container, NotifierTellsListenersOfEveryOperation)
{
    NotifierProvider<Counter> counter(makeNotifier<Counter>([](auto&) { return std::make_shared<Counter>(); }));
    Container c;
    std::vector<int> seen;
    auto sub = c.listen<std::shared_ptr<Counter>>(counter, [&](const std::shared_ptr<Counter>& n) {
        seen.push_back(n->state());
    });
    // Both reads return the same Counter, so the count goes on from 1 to 2; a new one for each
    // read would report 1 twice.
    c.read(counter)->increment();
    c.read(counter)->increment();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Container, FailedCreateLeavesNothingBehind)
{
    int attempts = 0;
    Provider<int> flaky([&](Ref<int>&) {
        if (++attempts == 1)
            throw std::runtime_error("not yet");
        return 5;
    });
    Container c;
    // The exception from create comes out of read as it was thrown, and nothing is cached for the
    // provider. The next read therefore runs create a second time and gets 5.
    EXPECT_THROW(c.read(flaky), std::runtime_error);
    EXPECT_EQ(c.read(flaky), 5);
}

// A provider standing in for a watched query: it counts how often it was made and disposed and
// records the order of disposals, so a test sees when its query would stop.
struct Lifecycle {
    int made = 0;
    int disposed = 0;
};

// The returned create holds life by reference and order by pointer, so both must outlive the
// container; name is copied into the lambdas. With a null order only the counts are kept.
Provider<int>::Create counted(Lifecycle& life, std::vector<std::string>* order = nullptr, std::string name = {})
{
    return [&life, order, name](Ref<int>& r) {
        ++life.made;
        r.onDispose([&life, order, name] {
            ++life.disposed;
            if (order)
                order->push_back(name);
        });
        // The value is the number of the build, 1 for the first and 2 for the second, so a reader
        // can tell a fresh value from an old one.
        return life.made;
    };
}

TEST(ContainerRelease, LastWatcherGoneDisposesAndTheNextWatchMakesItAfresh)
{
    Lifecycle life;
    Provider<int> query(counted(life), Lifetime::ReleaseWhenUnwatched);
    Container c;
    // The empty callback still counts as a watcher: what keeps the value alive is the held
    // subscription, not what the callback does.
    auto first = c.listen<int>(query, [](int) {});
    EXPECT_EQ(c.read(query), 1);
    // The release happens inside reset, with no event loop in between, so the counts can be
    // checked straight away.
    first.reset();
    EXPECT_EQ(life.disposed, 1);
    // exists looks without making anything. A read here would build the value again and spoil the
    // count of 2 expected further down.
    EXPECT_FALSE(c.exists(&query)) << "the value goes with the last watcher";

    first.reset(); // a second reset of the same subscription changes nothing
    EXPECT_EQ(life.disposed, 1);

    auto again = c.listen<int>(query, [](int) {});
    EXPECT_EQ(life.made, 2);
    EXPECT_EQ(c.read(query), 2) << "a fresh value, not the released one";
    again.reset();
    EXPECT_EQ(life.disposed, 2);
}

TEST(ContainerRelease, ReleasedOnlyAfterEveryWatcherHasGone)
{
    Lifecycle life;
    Provider<int> query(counted(life), Lifetime::ReleaseWhenUnwatched);
    Container c;
    // Both subscriptions share one value, so made stays at 1. The first reset leaves one watcher
    // and only the second leaves none.
    auto a = c.listen<int>(query, [](int) {});
    auto b = c.listen<int>(query, [](int) {});
    a.reset();
    EXPECT_EQ(life.disposed, 0);
    EXPECT_TRUE(c.exists(&query));
    b.reset();
    EXPECT_EQ(life.disposed, 1);
    EXPECT_FALSE(c.exists(&query));
    EXPECT_EQ(life.made, 1);
}

TEST(ContainerRelease, OnlyUnoverriddenReleasingProvidersAreReleased)
{
    struct Case {
        const char* name;
        Lifetime lifetime;
        bool overridden;
        bool released;
    };
    const Case cases[] = {
        {"releasing", Lifetime::ReleaseWhenUnwatched, false, true},
        {"kept for the run", Lifetime::KeepForRun, false, false},
        {"releasing but overridden", Lifetime::ReleaseWhenUnwatched, true, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Lifecycle life;
        Provider<int> query(counted(life), tc.lifetime);
        Container c;
        // The override counts into the same Lifecycle, so the expected numbers hold for either
        // create. Being overridden is enough to keep the value, even with a releasing lifetime.
        if (tc.overridden)
            c.overrideWith<int>(query, counted(life));
        for (int round = 0; round < 2; ++round) {
            auto sub = c.listen<int>(query, [](int) {});
            sub.reset();
        }
        EXPECT_EQ(c.exists(&query), !tc.released);
        // A released value is made and disposed in each of the two rounds, giving 2 and 2. A kept
        // one is made once and not disposed until c.dispose() brings its count from 0 to 1.
        EXPECT_EQ(life.made, tc.released ? 2 : 1);
        EXPECT_EQ(life.disposed, tc.released ? 2 : 0);
        c.dispose();
        EXPECT_EQ(life.disposed, tc.released ? 2 : 1) << "disposal still ends what is alive, once";
    }
}

TEST(ContainerRelease, APlainReadIsNoWatcherButKeepsTheValueUntilAWatcherComesAndGoes)
{
    Lifecycle life;
    Provider<int> query(counted(life), Lifetime::ReleaseWhenUnwatched);
    Container c;
    Provider<int> other([](Ref<int>&) { return 0; }, Lifetime::ReleaseWhenUnwatched);
    const int& value = c.read(query);
    // The temporary subscription is reset within the statement, so other is made and released here
    // while query is alive without a watcher.
    c.listen<int>(other, [](int) {}).reset();
    EXPECT_FALSE(c.exists(&other));
    EXPECT_EQ(value, 1) << "another provider's release leaves a value just read alone";
    EXPECT_EQ(life.disposed, 0);
    EXPECT_EQ(c.read(query), 1);
    // Release follows from a last watcher leaving, not from having none. One short listen is
    // therefore enough to end a value that only reads had kept.
    c.listen<int>(query, [](int) {}).reset();
    EXPECT_EQ(life.disposed, 1);
    EXPECT_FALSE(c.exists(&query));
}

TEST(ContainerRelease, FamilyMembersAreReleasedEachOnTheirOwn)
{
    std::map<int, Lifecycle> lives;
    Family<int, int> details(
        [&](Ref<int>& r, const int& orderId) {
            // References into a std::map stay valid when further keys are added, so the disposal
            // callback can hold this one after the entry for another order is inserted.
            auto& life = lives[orderId];
            ++life.made;
            r.onDispose([&life] { ++life.disposed; });
            return orderId * 10;
        },
        Lifetime::ReleaseWhenUnwatched);
    Container c;
    auto seven = c.listen<int>(details(7), [](int) {});
    auto eight = c.listen<int>(details(8), [](int) {});
    seven.reset();
    EXPECT_FALSE(c.exists(&details(7)));
    EXPECT_EQ(lives[7].disposed, 1);
    EXPECT_TRUE(c.exists(&details(8)));
    EXPECT_EQ(lives[8].disposed, 0);
    EXPECT_EQ(c.read(details(8)), 80);

    // Watching 7 again builds only that member. eight has held its value all along, so
    // lives[8].made stays at 1.
    seven = c.listen<int>(details(7), [](int) {});
    EXPECT_EQ(lives[7].made, 2);
    EXPECT_EQ(lives[8].made, 1);
}

TEST(ContainerRelease, AChainIsReleasedTopDownAndARebuildKeepsItsSource)
{
    std::vector<std::string> order;
    Lifecycle sourceLife;
    std::function<void(int)> push;
    Provider<int> source(
        [&](Ref<int>& r) {
            ++sourceLife.made;
            push = [&r](int v) { r.set(v); };
            r.onDispose([&] {
                ++sourceLife.disposed;
                // push refers to the Ref of the value being disposed, so it is emptied here; the
                // test also takes the empty function as the sign that the source has stopped.
                push = nullptr;
                order.push_back("source");
            });
            return 1;
        },
        Lifetime::ReleaseWhenUnwatched);
    Lifecycle derivedLife;
    Provider<int> derived(
        [&](Ref<int>& r) {
            ++derivedLife.made;
            r.onDispose([&] {
                ++derivedLife.disposed;
                order.push_back("derived");
            });
            return r.watch(source) * 100;
        },
        Lifetime::ReleaseWhenUnwatched);
    Container c;
    std::vector<int> seen;
    auto screen = c.listen<int>(derived, [&](int v) { seen.push_back(v); });
    EXPECT_EQ(c.read(derived), 100);

    // The rebuild drops its watch of the source and takes it up again in the same step: the
    // source must not be released and made again on the way.
    push(2);
    push(3);
    EXPECT_EQ(seen, (std::vector<int>{200, 300}));
    EXPECT_EQ(sourceLife.made, 1);
    EXPECT_EQ(sourceLife.disposed, 0);
    // The first build and one for each push make 3. Each rebuild also ends the value it replaces,
    // hence the two "derived" entries, while setting the source disposes nothing of the source
    // itself.
    EXPECT_EQ(derivedLife.made, 3);
    EXPECT_EQ(order, (std::vector<std::string>{"derived", "derived"}));

    order.clear();
    // Releasing derived drops the only watch on source, so source goes in the same reset, after
    // the value that depended on it.
    screen.reset();
    EXPECT_EQ(order, (std::vector<std::string>{"derived", "source"}));
    EXPECT_FALSE(c.exists(&derived));
    EXPECT_FALSE(c.exists(&source));
    EXPECT_FALSE(push) << "the query was stopped";

    // The new source starts at 1 again, so derived is 100 and not the 300 it had before the
    // release.
    screen = c.listen<int>(derived, [](int) {});
    EXPECT_EQ(c.read(derived), 100) << "both made afresh from the start";
    EXPECT_EQ(sourceLife.made, 2);
}

TEST(ContainerRelease, WatchersMayLeaveInsideANotification)
{
    Lifecycle life;
    std::function<void(int)> push;
    Provider<std::vector<int>> query(
        [&](Ref<std::vector<int>>& r) {
            ++life.made;
            // Three copies of v give the listeners an element at index 2 to read, so they use the
            // vector's contents and not just its size.
            push = [&r](int v) { r.set(std::vector<int>(3, v)); };
            r.onDispose([&] {
                ++life.disposed;
                push = nullptr;
            });
            return std::vector<int>{};
        },
        Lifetime::ReleaseWhenUnwatched);
    Container c;
    std::vector<std::string> calls;
    // Declared empty beforehand so that the callbacks can capture them by reference and reset them
    // while they run.
    Subscription first, second, third;
    // The first listener leaves and takes the second with it; the third still hears the value
    // it was sent, which must still be there while the list is walked.
    first = c.listen<std::vector<int>>(query, [&](const std::vector<int>& v) {
        calls.push_back("first " + std::to_string(v.at(2)));
        // The callback drops its own subscription and then goes on to use its capture of second,
        // so it has to stay alive until it returns.
        first.reset();
        second.reset();
    });
    second = c.listen<std::vector<int>>(query, [&](const std::vector<int>&) { calls.push_back("second"); });
    third = c.listen<std::vector<int>>(query, [&](const std::vector<int>& v) {
        calls.push_back("third " + std::to_string(v.at(2)));
        // This takes away the last watcher and makes the release due, but it has to wait until the
        // walk over the listeners ends, as v is still read below.
        third.reset();
        EXPECT_EQ(life.disposed, 0) << "not released while its listeners are being told";
        EXPECT_EQ(v.size(), 3u);
    });
    push(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 4", "third 4"}));
    EXPECT_EQ(life.disposed, 1) << "released once the notification is over";
    EXPECT_FALSE(c.exists(&query));
    EXPECT_FALSE(push) << "the query was stopped";
}

TEST(ContainerRelease, AFailedCreateReleasesTheSourceItStartedToWatch)
{
    Lifecycle life;
    Provider<int> source(counted(life), Lifetime::ReleaseWhenUnwatched);
    // The return type is written out because a body that only throws would be deduced as void,
    // which does not fit a provider of int.
    Provider<int> broken([&](Ref<int>& r) -> int {
        r.watch(source);
        throw std::runtime_error("broken");
    });
    Container c;
    // broken had begun to watch source before it threw. That watch is undone with the failed
    // create, and as it was the only one, source is disposed too.
    EXPECT_THROW(c.listen<int>(broken, [](int) {}), std::runtime_error);
    EXPECT_EQ(life.disposed, 1);
    EXPECT_FALSE(c.exists(&source));
}

TEST(ContainerRelease, DisposingTheContainerEndsWhatIsLeftOnceAndLateUnsubscribesAreHarmless)
{
    std::vector<std::string> order;
    Lifecycle a, b;
    Provider<int> first(counted(a, &order, "first"), Lifetime::ReleaseWhenUnwatched);
    Provider<int> second(counted(b, &order, "second"), Lifetime::ReleaseWhenUnwatched);
    // Declared outside the block so that they outlive the container.
    Subscription s1, s2;
    {
        Container c;
        s1 = c.listen<int>(first, [](int) {});
        s2 = c.listen<int>(second, [](int) {});
        s1.reset();
        EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // The container is gone by now and has already disposed second, so this reset must find
    // nothing to do and leave the count at 1.
    s2.reset();
    EXPECT_EQ(b.disposed, 1);
}

TEST(ContainerRelease, AReleasedNotifierHeldElsewhereNoLongerReachesTheContainer)
{
    int made = 0;
    NotifierProvider<Counter> counter(
        makeNotifier<Counter>([&](auto&) {
            ++made;
            return std::make_shared<Counter>();
        }),
        Lifetime::ReleaseWhenUnwatched);
    Provider<int> other([](Ref<int>&) { return 0; }, Lifetime::ReleaseWhenUnwatched);
    Container c;
    std::vector<int> seen;
    auto sub = c.listen<std::shared_ptr<Counter>>(counter, [&](const std::shared_ptr<Counter>& n) {
        seen.push_back(n->state());
    });
    // held shares ownership of the Counter, so the object lives on after the container has let its
    // own value go.
    auto held = c.read(counter);
    held->increment();
    sub.reset();
    EXPECT_FALSE(c.exists(&counter));
    c.listen<int>(other, [](int) {}).reset(); // a later release frees what the first one left
    // The object still counts to 2, but its tie to the container ended with the release, so seen
    // keeps only the 1 from before.
    held->increment();
    EXPECT_EQ(held->state(), 2);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_EQ(c.read(counter)->state(), 0) << "made afresh";
    EXPECT_EQ(made, 2);
}

} // namespace
