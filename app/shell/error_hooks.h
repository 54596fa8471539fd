#pragma once

#include "shell/problem_log.h"

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The two places an error ends when nothing else caught it. Exceptions must not unwind into
// Qt's event loop (Qt is not exception-safe there), so timers, slots and continuations are
// wrapped with guarded() and the application's notify() override catches the rest; both end
// here.
namespace vp::shell {

// Any error that nothing else caught: one "error" entry. Returns true, meaning handled, so the
// program runs on.
bool reportPlatformError(std::string_view error, std::optional<std::string_view> stackTrace);
bool reportPlatformError(std::exception_ptr error, std::optional<std::string_view> stackTrace);

// An error while building, laying out or painting a screen: the error report is printed to the
// console first (as a toolkit would show it), then one "screen" entry is written.
void reportFrameworkError(std::string_view error, std::optional<std::string_view> stackTrace);
void reportFrameworkError(std::exception_ptr error, std::optional<std::string_view> stackTrace);

// The calling thread's stack, one frame a line, without this function's own frame. In a catch
// block the thrower's frames are already gone, so this shows where the error was caught.
// Empty where the platform offers no backtrace.
std::string captureStackTrace();

namespace detail {

enum class ErrorKind { platform, framework };

void reportCaught(ErrorKind kind, std::exception_ptr error);

// The parameter list of a callable whose call operator is not a template, so the wrapper can
// offer the same one: QFuture::then and QObject::connect read it from the wrapper.
template <class T>
struct CallSignature : CallSignature<decltype(&T::operator())> {};
template <class R, class... A>
struct CallSignature<R (*)(A...)> {
    using Result = R;
    template <class G>
    using Guard = typename G::template With<A...>;
};
template <class R, class C, class... A>
struct CallSignature<R (C::*)(A...)> : CallSignature<R (*)(A...)> {};
template <class R, class C, class... A>
struct CallSignature<R (C::*)(A...) const> : CallSignature<R (*)(A...)> {};
template <class R, class C, class... A>
struct CallSignature<R (C::*)(A...) noexcept> : CallSignature<R (*)(A...)> {};
template <class R, class C, class... A>
struct CallSignature<R (C::*)(A...) const noexcept> : CallSignature<R (*)(A...)> {};

template <class T>
concept HasPlainSignature =
    std::is_function_v<std::remove_pointer_t<T>> || requires { &T::operator(); };

template <class F>
struct GuardFor {
    template <class... A>
    struct With {
        mutable F fn;
        ErrorKind kind;
        void operator()(A... args) const
        {
            try {
                std::invoke(fn, std::forward<A>(args)...);
            } catch (...) {
                reportCaught(kind, std::current_exception());
            }
        }
    };

    // For generic lambdas: any arguments the callable accepts. Enough for connect() and
    // QTimer; QFuture::then needs the plain form.
    struct Generic {
        mutable F fn;
        ErrorKind kind;
        template <class... A>
            requires std::invocable<F&, A...>
        void operator()(A&&... args) const
        {
            try {
                std::invoke(fn, std::forward<A>(args)...);
            } catch (...) {
                reportCaught(kind, std::current_exception());
            }
        }
    };
};

template <class F>
auto makeGuard(F&& fn, ErrorKind kind)
{
    using Fn = std::decay_t<F>;
    if constexpr (HasPlainSignature<Fn>) {
        using Signature = CallSignature<Fn>;
        static_assert(std::is_void_v<typename Signature::Result>,
                      "a guarded call has no result to give when it fails");
        using Guard = typename Signature::template Guard<GuardFor<Fn>>;
        return Guard{std::forward<F>(fn), kind};
    } else {
        return typename GuardFor<Fn>::Generic{std::forward<F>(fn), kind};
    }
}

} // namespace detail

// Wraps a callable (a timer's timeout, a slot, a continuation) so that an exception thrown in
// it becomes one "error" entry instead of escaping into the event loop. The wrapper takes the
// same parameters as the callable, which must return nothing.
template <class F>
auto guarded(F&& fn)
{
    return detail::makeGuard(std::forward<F>(fn), detail::ErrorKind::platform);
}

// As guarded, for code that builds or paints a screen: the entry's tag is "screen".
template <class F>
auto screenGuarded(F&& fn)
{
    return detail::makeGuard(std::forward<F>(fn), detail::ErrorKind::framework);
}

// Runs the callable now; an exception becomes one "error" entry. True when it ran through.
template <class F>
    requires std::invocable<F&>
bool runGuarded(F&& fn)
{
    try {
        std::invoke(fn);
        return true;
    } catch (...) {
        detail::reportCaught(detail::ErrorKind::platform, std::current_exception());
        return false;
    }
}

// As runGuarded, with a "screen" entry.
template <class F>
    requires std::invocable<F&>
bool runScreenGuarded(F&& fn)
{
    try {
        std::invoke(fn);
        return true;
    } catch (...) {
        detail::reportCaught(detail::ErrorKind::framework, std::current_exception());
        return false;
    }
}

} // namespace vp::shell
