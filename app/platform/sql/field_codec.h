#pragma once

// Conversions between row fields and stored values, and the text and JSON form of each field
// kind. Every generated row and companion goes through these.

#include "platform/sql/result_row.h"
#include "platform/sql/table_def.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vp::sql {

using Json = nlohmann::ordered_json;

template <ColKind K, bool Nullable>
struct FieldTypeOf;
template <> struct FieldTypeOf<ColKind::Text, false> { using type = std::string; };
template <> struct FieldTypeOf<ColKind::Integer, false> { using type = std::int64_t; };
template <> struct FieldTypeOf<ColKind::Real, false> { using type = double; };
template <> struct FieldTypeOf<ColKind::Bool, false> { using type = bool; };
template <> struct FieldTypeOf<ColKind::DateTime, false> { using type = DateTime; };
template <ColKind K>
struct FieldTypeOf<K, true> { using type = std::optional<typename FieldTypeOf<K, false>::type>; };

template <ColKind K, bool Nullable>
using FieldType = typename FieldTypeOf<K, Nullable>::type;

// Field -> stored value.
inline SqlValue toSql(const std::string& v) { return v; }
inline SqlValue toSql(std::int64_t v) { return v; }
inline SqlValue toSql(double v) { return v; }
inline SqlValue toSql(bool v) { return std::int64_t{v ? 1 : 0}; }
inline SqlValue toSql(DateTime v) { return v.seconds(); }
template <class T>
SqlValue toSql(const std::optional<T>& v)
{
    return v ? toSql(*v) : SqlValue{};
}

// A real truncated toward zero; RangeError when it does not fit 64 bits, ValueTypeError for NaN.
std::int64_t wholeNumberOfReal(double v);

// Called inside a catch of a read error: throws the same kind of error with the column's name
// in front of the message. The null-value error goes on unchanged.
[[noreturn]] void rethrowNamingColumn(std::string_view column);

// Stored value -> field, by the column's declared kind. Throws the read errors of result_row.h.
void readField(const SqlValue* v, std::string& out);
void readField(const SqlValue* v, std::int64_t& out);
void readField(const SqlValue* v, double& out);
void readField(const SqlValue* v, bool& out);
void readField(const SqlValue* v, DateTime& out);
template <class T>
void readField(const SqlValue* v, std::optional<T>& out)
{
    if (!v || isNull(*v)) {
        out.reset();
        return;
    }
    T inner{};
    readField(v, inner);
    out = std::move(inner);
}

// The text form of a value inside a row's or value set's text form.
std::string realText(double v);
inline std::string fieldText(const std::string& v) { return v; }
inline std::string fieldText(std::int64_t v) { return std::to_string(v); }
inline std::string fieldText(double v) { return realText(v); }
inline std::string fieldText(bool v) { return v ? "true" : "false"; }
inline std::string fieldText(DateTime v) { return localDateTimeText(v); }
template <class T>
std::string fieldText(const std::optional<T>& v)
{
    return v ? fieldText(*v) : std::string("null");
}

inline Json fieldJson(const std::string& v) { return v; }
inline Json fieldJson(std::int64_t v) { return v; }
inline Json fieldJson(double v) { return v; }
inline Json fieldJson(bool v) { return v; }
inline Json fieldJson(DateTime v) { return v.ms; }
template <class T>
Json fieldJson(const std::optional<T>& v)
{
    return v ? fieldJson(*v) : Json(nullptr);
}

inline std::size_t fieldHash(const std::string& v) { return std::hash<std::string>{}(v); }
inline std::size_t fieldHash(std::int64_t v) { return std::hash<std::int64_t>{}(v); }
inline std::size_t fieldHash(double v) { return std::hash<double>{}(v); }
inline std::size_t fieldHash(bool v) { return v ? 1231 : 1237; }
inline std::size_t fieldHash(DateTime v) { return std::hash<std::int64_t>{}(v.ms); }
template <class T>
std::size_t fieldHash(const std::optional<T>& v)
{
    return v ? fieldHash(*v) : 0x9e3779b9u;
}

inline std::size_t hashCombine(std::size_t seed, std::size_t h)
{
    return seed ^ (h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

} // namespace vp::sql
