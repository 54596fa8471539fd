#pragma once

// The few pieces the sync operations chain their futures with: a started promise, a future
// that is already done, and "run the next step once this one has its value".

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace vp::sync {

template <class R>
std::shared_ptr<QPromise<R>> startedPromise()
{
    auto p = std::make_shared<QPromise<R>>();
    p->start();
    return p;
}

template <class R>
void failPromise(const std::shared_ptr<QPromise<R>>& promise, std::exception_ptr error)
{
    promise->setException(error);
    promise->finish();
}

template <class T = void>
QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> p;
    p.start();
    p.setException(error);
    p.finish();
    return p.future();
}

// Runs next(value) (next() for a void step) once f is done; a failure of f, or one thrown by
// next, fails the promise. next either starts the following step or finishes the promise.
template <class T, class R, class F>
void after(QFuture<T> f, std::shared_ptr<QPromise<R>> promise, F next)
{
    f.then([promise, next = std::move(next)](QFuture<T> done) mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                done.waitForFinished(); // rethrows the step's failure
                next();
            } else {
                if (done.resultCount() == 0) {
                    done.waitForFinished(); // rethrows the step's failure
                    throw std::runtime_error("A sync step ended without a result");
                }
                next(done.result());
            }
        } catch (...) {
            failPromise(promise, std::current_exception());
        }
    });
}

} // namespace vp::sync
