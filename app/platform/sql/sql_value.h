#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vp::sql {

// One value as SQLite stores it: NULL, integer, real or text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using SqlArgs = std::vector<SqlValue>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

// An instant with millisecond precision. Stored columns hold whole Unix seconds, so rows read
// back from the database always carry a multiple of 1000.
struct DateTime {
    std::int64_t ms = 0;

    static DateTime fromMs(std::int64_t ms) { return DateTime{ms}; }
    static DateTime fromSeconds(std::int64_t s) { return DateTime{s * 1000}; }
    // Whole seconds as stored: the fraction is dropped.
    std::int64_t seconds() const { return ms / 1000; }

    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// The local date and time of an instant as "yyyy-MM-dd HH:mm:ss.zzz" (the machine's time zone).
std::string localDateTimeText(DateTime t);

// One slot of a companion: absent, or present with a value (which may be std::nullopt for a
// nullable column).
template <class T>
class Value {
public:
    Value() = default;
    Value(T v) : present_(true), value_(std::move(v)) {} // NOLINT: implicit by design
    template <class U>
        requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::decay_t<U>, Value>)
    Value(U&& v) : present_(true), value_(std::forward<U>(v)) {} // NOLINT

    static Value absent() { return Value(); }

    bool present() const { return present_; }
    const T& value() const { return value_; }

    friend bool operator==(const Value& a, const Value& b)
    {
        return a.present_ == b.present_ && (!a.present_ || a.value_ == b.value_);
    }

private:
    bool present_ = false;
    T value_{};
};

} // namespace vp::sql
