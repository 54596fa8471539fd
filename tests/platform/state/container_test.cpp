#include "platform/state/container.h"

#include <gtest/gtest.h>

#include <string>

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
    auto a = c.read(counter);
    auto b = c.read(counter);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(a.get(), b.get());
}

TEST(Container, OverridesReplaceTheProviderOnlyBeforeItIsRead)
{
    Provider<std::string> folder([](Ref<std::string>&) { return std::string("/real"); });
    Container c;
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
        return r.read(base) + 1;
    });
    Container c;
    EXPECT_EQ(c.read(derived), 2);
    c.dispose();
    c.dispose();
    EXPECT_EQ(disposed, (std::vector<std::string>{"derived", "base"}));
    EXPECT_THROW(c.read(base), std::logic_error);
}

TEST(Container, ValuesThatArriveLaterReachListeners)
{
    std::function<void(int)> push;
    Provider<AsyncValue<int>> stream([&](Ref<AsyncValue<int>>& r) {
        push = [&r](int v) { r.set(AsyncValue<int>::data(v)); };
        return AsyncValue<int>::loading();
    });
    Container c;
    std::vector<int> seen;
    auto sub = c.listen<AsyncValue<int>>(stream, [&](const AsyncValue<int>& v) { seen.push_back(v.value()); });
    EXPECT_TRUE(c.read(stream).isLoading());
    push(1);
    push(1);
    push(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 2})) << "a plain provider tells every new value";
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
    EXPECT_EQ(&label(7), &label(7));
    EXPECT_EQ(made, 2);
}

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
    EXPECT_THROW(c.read(flaky), std::runtime_error);
    EXPECT_EQ(c.read(flaky), 5);
}

} // namespace
