#pragma once

// Shared state as the screens use it: providers are created on first read, shared by every
// reader, and tell their listeners when they change. Tests override any provider before it is
// first read. Disposing the container disposes every provider in the reverse order of
// creation.
//
// Most providers live for the run. One made with Lifetime::ReleaseWhenUnwatched (a watched
// query per order, per customer, per typed search text) is released once nobody watches it:
// its dispose callbacks run and its value goes, and the next read or watch makes it afresh.
// The rules:
// - A watcher is a listener: a screen's subscription or another provider's Ref::watch. A
//   plain read is not one.
// - Release is decided when a watcher goes, never when one comes. A provider that was made by
//   a plain read and never watched is kept until a watcher comes and goes (or the container is
//   disposed), so a value just read is never pulled away from its reader.
// - A watcher that goes during a notification, a rebuild or a create only marks the provider;
//   it is released when that outermost step ends. So a provider that rebuilds and watches its
//   source again keeps that source, and a listener may unsubscribe itself or others safely.
// - Releasing one provider drops its own watches, so an unwatched chain goes top down.
// - An overridden provider is never released: a test's stand-in stays what the test made.
// - A value read from a releasing provider is valid while the provider is watched. Callbacks
//   that reach a Ref (a watched query's delivery) must be stopped by its onDispose; a set()
//   on a released provider is ignored.

#include "platform/state/async_value.h"

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vp::state {

class Container;
template <class T>
class Ref;

// How long a provider's value lives once made.
enum class Lifetime {
    KeepForRun,           // until the container is disposed
    ReleaseWhenUnwatched, // until its last watcher goes; made afresh on the next read
};

// How a provider makes its value. The definition object is the provider's identity, so
// providers are declared once (globals or members of a Family) and never copied.
template <class T>
class Provider {
public:
    using Value = T;
    using Create = std::function<T(Ref<T>&)>;

    explicit Provider(Create create, bool notifyOnlyWhenChanged = false,
                      Lifetime lifetime = Lifetime::KeepForRun)
        : create_(std::move(create)), notifyOnlyWhenChanged_(notifyOnlyWhenChanged), lifetime_(lifetime)
    {
    }
    Provider(Create create, Lifetime lifetime) : Provider(std::move(create), false, lifetime) {}
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    const Create& create() const { return create_; }
    bool notifyOnlyWhenChanged() const { return notifyOnlyWhenChanged_; }
    Lifetime lifetime() const { return lifetime_; }

private:
    Create create_;
    bool notifyOnlyWhenChanged_;
    Lifetime lifetime_;
};

// Releases a listener when it goes out of scope; harmless after the container is gone.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, {})) {}
    Subscription& operator=(Subscription&& o) noexcept
    {
        reset();
        cancel_ = std::exchange(o.cancel_, {});
        return *this;
    }
    ~Subscription() { reset(); }
    void reset()
    {
        if (auto c = std::exchange(cancel_, {}))
            c();
    }

private:
    std::function<void()> cancel_;
};

namespace detail {

class CellBase {
public:
    virtual ~CellBase() = default;
    virtual bool watched() const = 0;

    bool releasesWhenUnwatched = false;
    bool released = false;

    void addDisposer(std::function<void()> f) { disposers_.push_back(std::move(f)); }
    void runDisposers()
    {
        auto ds = std::exchange(disposers_, {});
        for (auto it = ds.rbegin(); it != ds.rend(); ++it)
            (*it)();
    }

private:
    std::vector<std::function<void()>> disposers_;
};

template <class T>
class Cell final : public CellBase {
public:
    std::optional<T> value;
    // Shared so a listener that unsubscribes itself keeps running until it returns.
    std::map<std::uint64_t, std::shared_ptr<const std::function<void(const T&)>>> listeners;
    bool notifyOnlyWhenChanged = false;
    typename Provider<T>::Create create;
    std::unique_ptr<Ref<T>> ref;

    bool watched() const override { return !listeners.empty(); }

    void set(T v)
    {
        if constexpr (std::equality_comparable<T>) {
            if (notifyOnlyWhenChanged && value && *value == v)
                return;
        }
        value = std::move(v);
        notify();
    }
    void notify()
    {
        // A listener may unsubscribe itself or others while we walk the list.
        std::vector<std::uint64_t> ids;
        for (const auto& [id, f] : listeners)
            ids.push_back(id);
        for (auto id : ids) {
            auto it = listeners.find(id);
            if (it != listeners.end() && value) {
                const auto listener = it->second;
                (*listener)(*value);
            }
        }
    }
};

} // namespace detail

class Container {
public:
    Container() : alive_(std::make_shared<bool>(true)) {}
    ~Container() { dispose(); }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    template <class T>
    const T& read(const Provider<T>& p)
    {
        return *cell(p).value;
    }

    // Calls fn with every new value of the provider (creating it when needed). The
    // subscription is a watcher: a releasing provider lives at least as long as it.
    template <class T>
    Subscription listen(const Provider<T>& p, std::function<void(const T&)> fn)
    {
        Step step(*this);
        auto& c = cell(p);
        // Ids are unique in the container, so a provider made afresh never shares one with
        // a subscription to its released predecessor.
        const auto id = nextListener_++;
        c.listeners.emplace(id, std::make_shared<const std::function<void(const T&)>>(std::move(fn)));
        std::weak_ptr<bool> alive = alive_;
        const void* key = &p;
        return Subscription([this, alive, key, id] {
            if (alive.expired() || disposed_)
                return;
            Step step(*this);
            auto it = cells_.find(key);
            if (it == cells_.end())
                return;
            auto& watchedCell = *static_cast<detail::Cell<T>*>(it->second.get());
            if (watchedCell.listeners.erase(id) && watchedCell.releasesWhenUnwatched && !watchedCell.watched())
                unwatched_.push_back(key);
        });
    }

    // Replaces how a provider is made. Only before its first read.
    template <class T>
    void overrideWith(const Provider<T>& p, typename Provider<T>::Create create)
    {
        if (cells_.count(&p))
            throw std::logic_error("A provider can only be overridden before it is first read");
        overrides_[&p] = std::move(create);
    }
    template <class T>
    void overrideWithValue(const Provider<T>& p, T value)
    {
        overrideWith<T>(p, [value](Ref<T>&) { return value; });
    }

    bool exists(const void* provider) const { return cells_.count(provider) != 0; }

    // Disposes every provider, the newest first. Later calls do nothing.
    void dispose()
    {
        if (disposed_)
            return;
        disposed_ = true;
        for (auto it = order_.rbegin(); it != order_.rend(); ++it)
            cells_.at(*it)->runDisposers();
        cells_.clear();
        order_.clear();
        unwatched_.clear();
        retired_.clear();
        alive_.reset();
    }
    bool isDisposed() const { return disposed_; }

private:
    template <class T>
    friend class Ref;

    // One outermost step (a create, a listen, an unsubscribe, a new value with its
    // notifications and rebuilds). Providers whose last watcher went during the step are
    // released when it ends, when no listener list is being walked and no create runs.
    class Step {
    public:
        explicit Step(Container& c) : c_(c) { ++c_.depth_; }
        ~Step()
        {
            if (--c_.depth_ == 0)
                c_.releaseUnwatched();
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        Container& c_;
    };

    void releaseUnwatched()
    {
        if (disposed_ || unwatched_.empty())
            return;
        // Cells released by an earlier step are freed only now, not when released: a
        // callback whose set() released its own provider still holds its Ref until it returns.
        retired_.clear();
        ++depth_;
        // A released provider drops its own watches, which may queue its sources here.
        while (!unwatched_.empty()) {
            const void* key = unwatched_.front();
            unwatched_.erase(unwatched_.begin());
            auto it = cells_.find(key);
            if (it == cells_.end() || !it->second->releasesWhenUnwatched || it->second->watched())
                continue;
            auto cell = std::move(it->second);
            cells_.erase(it);
            std::erase(order_, key);
            cell->released = true;
            cell->runDisposers();
            retired_.push_back(std::move(cell));
        }
        --depth_;
    }

    template <class T>
    detail::Cell<T>& cell(const Provider<T>& p);
    template <class T>
    void build(detail::Cell<T>& c);

    std::shared_ptr<bool> alive_;
    bool disposed_ = false;
    std::unordered_map<const void*, std::unique_ptr<detail::CellBase>> cells_;
    std::vector<const void*> order_;
    std::unordered_map<const void*, std::any> overrides_;
    std::uint64_t nextListener_ = 0;
    int depth_ = 0;
    std::vector<const void*> unwatched_;
    std::vector<std::unique_ptr<detail::CellBase>> retired_;
};

// What a provider's create function gets: reading and watching other providers, setting its
// own value later (for values that arrive over time), and clean-up on disposal.
template <class T>
class Ref {
public:
    Ref(Container& container, detail::Cell<T>& cell) : container_(container), cell_(cell) {}

    Container& container() { return container_; }

    template <class U>
    const U& read(const Provider<U>& p)
    {
        return container_.read(p);
    }

    // Reads another provider and makes this one again whenever that one changes.
    template <class U>
    const U& watch(const Provider<U>& p)
    {
        auto sub = std::make_shared<Subscription>(container_.listen<U>(p, [this](const U&) {
            container_.build(cell_);
        }));
        cell_.addDisposer([sub] { sub->reset(); });
        return container_.read(p);
    }

    // A new value of this provider, for those that change over time. Ignored once the
    // provider is released: a late delivery has nobody to tell.
    void set(T value)
    {
        if (cell_.released)
            return;
        Container::Step step(container_);
        cell_.set(std::move(value));
    }
    const T* current() const { return cell_.value ? &*cell_.value : nullptr; }
    void onDispose(std::function<void()> f) { cell_.addDisposer(std::move(f)); }

private:
    Container& container_;
    detail::Cell<T>& cell_;
};

template <class T>
detail::Cell<T>& Container::cell(const Provider<T>& p)
{
    if (disposed_)
        throw std::logic_error("The provider container is disposed");
    auto it = cells_.find(&p);
    if (it != cells_.end())
        return *static_cast<detail::Cell<T>*>(it->second.get());

    Step step(*this);
    auto c = std::make_unique<detail::Cell<T>>();
    c->notifyOnlyWhenChanged = p.notifyOnlyWhenChanged();
    if (auto o = overrides_.find(&p); o != overrides_.end()) {
        c->create = std::any_cast<typename Provider<T>::Create>(o->second);
    } else {
        c->create = p.create();
        c->releasesWhenUnwatched = p.lifetime() == Lifetime::ReleaseWhenUnwatched;
    }
    auto& ref = *c;
    ref.ref = std::make_unique<Ref<T>>(*this, ref);
    cells_.emplace(&p, std::move(c));
    try {
        ref.value = ref.create(*ref.ref);
    } catch (...) {
        ref.runDisposers();
        cells_.erase(&p);
        throw;
    }
    order_.push_back(&p);
    return ref;
}

template <class T>
void Container::build(detail::Cell<T>& c)
{
    c.runDisposers();
    c.set(c.create(*c.ref));
}

// Providers keyed by a value: one provider per key, made on first use. The definition per
// key is kept (it is the key's identity in every container); with
// Lifetime::ReleaseWhenUnwatched each key's value and query are released on their own once
// nobody watches that key.
template <class T, class K>
class Family {
public:
    using Create = std::function<T(Ref<T>&, const K&)>;
    explicit Family(Create create, bool notifyOnlyWhenChanged = false,
                    Lifetime lifetime = Lifetime::KeepForRun)
        : create_(std::move(create)), notifyOnlyWhenChanged_(notifyOnlyWhenChanged), lifetime_(lifetime)
    {
    }
    Family(Create create, Lifetime lifetime) : Family(std::move(create), false, lifetime) {}
    const Provider<T>& operator()(const K& key) const
    {
        auto it = providers_.find(key);
        if (it == providers_.end()) {
            auto create = create_;
            it = providers_
                     .emplace(key, std::make_unique<Provider<T>>(
                                       [create, key](Ref<T>& r) { return create(r, key); },
                                       notifyOnlyWhenChanged_, lifetime_))
                     .first;
        }
        return *it->second;
    }

private:
    Create create_;
    bool notifyOnlyWhenChanged_;
    Lifetime lifetime_;
    mutable std::map<K, std::unique_ptr<Provider<T>>> providers_;
};

// State changed through operations (the signed-in user, a controller). The provider's value is
// the notifier itself; every setState tells the listeners.
template <class S>
class Notifier {
public:
    virtual ~Notifier() = default;
    const S& state() const { return state_; }
    void attach(std::function<void()> changed) { changed_ = std::move(changed); }

protected:
    explicit Notifier(S initial) : state_(std::move(initial)) {}
    void setState(S s)
    {
        state_ = std::move(s);
        // A copy: telling the listeners may release the provider, which detaches us.
        if (auto changed = changed_)
            changed();
    }

private:
    S state_;
    std::function<void()> changed_;
};

template <class N>
using NotifierProvider = Provider<std::shared_ptr<N>>;

// A notifier provider's create function from a factory of the notifier.
template <class N>
typename NotifierProvider<N>::Create makeNotifier(std::function<std::shared_ptr<N>(Ref<std::shared_ptr<N>>&)> make)
{
    return [make](Ref<std::shared_ptr<N>>& ref) {
        auto n = make(ref);
        std::weak_ptr<N> weak = n;
        n->attach([&ref, weak] {
            if (auto self = weak.lock())
                ref.set(self);
        });
        // Someone may still hold the notifier after its provider is released or rebuilt; its
        // operations must not reach the gone Ref.
        ref.onDispose([weak] {
            if (auto self = weak.lock())
                self->attach({});
        });
        return n;
    };
}

} // namespace vp::state
