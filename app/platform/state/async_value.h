/*
 * Holds either a value or an exception, filled in by the static factories, and treats both being
 * empty as still loading, so no separate state flag can disagree with them.
 */
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace vp::state {

// A value that arrives later: still loading, arrived, or failed.
template <class T>
class AsyncValue {
public:
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T v)
    {
        AsyncValue a;
        a.value_ = std::move(v);
        return a;
    }
    static AsyncValue error(std::exception_ptr e)
    {
        AsyncValue a;
        // A null pointer here leaves both members empty, so the result reports isLoading(), not
        // hasError().
        a.error_ = std::move(e);
        return a;
    }

    bool isLoading() const { return !value_ && !error_; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return error_ != nullptr; }
    // Call only when hasValue() is true: dereferencing an empty optional is undefined behaviour.
    const T& value() const { return *value_; }
    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    std::exception_ptr error() const { return error_; }
    // The error's message, for "Something went wrong: " views.
    std::string errorText() const
    {
        if (!error_)
            return {};
        try {
            // An exception_ptr gives no direct access to its exception, so it is rethrown here to
            // reach what().
            std::rethrow_exception(error_);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "Unknown error";
        }
    }

private:
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace vp::state
