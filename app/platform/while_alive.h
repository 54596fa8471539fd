#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

// A continuation that belongs to a screen which may close before its work ends.
//
// QFuture::then(context, fn) requires its context to exist when the future finishes: Qt 6.4
// asserts on that, and a build without assertions drops the continuation and cancels the future
// that then() returned. A screen cannot promise that, so such continuations are attached with
// the application object as their context (which outlives every job and still brings the call
// to the UI thread) and wrapped here: the call happens only while the owner still exists.
//
//     db->run(job).then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<R> done) {...}));
namespace vp {

namespace detail {

template <class F, class... A>
struct AliveCall {
    QPointer<QObject> owner;
    mutable F fn;
    // A plain parameter list, so QFuture::then can read which future the callable takes.
    void operator()(A... args) const
    {
        if (owner)
            std::invoke(fn, std::forward<A>(args)...);
    }
};

template <class M>
struct AliveCallOf;
template <class R, class C, class... A>
struct AliveCallOf<R (C::*)(A...)> {
    template <class F>
    using Call = AliveCall<F, A...>;
};
template <class R, class C, class... A>
struct AliveCallOf<R (C::*)(A...) const> : AliveCallOf<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct AliveCallOf<R (C::*)(A...) noexcept> : AliveCallOf<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct AliveCallOf<R (C::*)(A...) const noexcept> : AliveCallOf<R (C::*)(A...)> {};

} // namespace detail

// fn, called only while owner exists; what fn returns is dropped (nothing would be there to
// return when the owner has gone).
template <class F>
auto whileAlive(QObject* owner, F fn)
{
    using Call = typename detail::AliveCallOf<decltype(&F::operator())>::template Call<F>;
    return Call{QPointer<QObject>(owner), std::move(fn)};
}

} // namespace vp
