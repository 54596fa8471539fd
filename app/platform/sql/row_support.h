#pragma once

// What every generated row and companion can do: column maps for writes, reading from query
// results, equality's companion the hash, and the text and JSON forms.

#include "platform/sql/field_codec.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace vp::sql {

template <class T>
concept RowType = requires(const T& r) {
    T::kTypeName;
    T::table();
    r.forEachField([](std::size_t, const auto&) {});
} && !requires { typename T::RowType; };

template <class T>
concept CompanionType = requires { typename T::RowType; };

template <class T>
concept ValueSet = RowType<T> || CompanionType<T>;

template <class T>
struct RowOf {
    using type = T;
};
template <CompanionType T>
struct RowOf<T> {
    using type = typename T::RowType;
};

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
} // namespace detail

// The columns a write sets: a companion's present slots, or a row's NOT NULL columns and its
// nullable columns that hold a value.
template <class T>
    requires ValueSet<T>
ColumnValues columnValues(const T& set)
{
    const auto& cols = T::table().columns;
    ColumnValues out;
    out.reserve(cols.size());
    set.forEachField([&](std::size_t i, const auto& slot) {
        using S = std::decay_t<decltype(slot)>;
        if constexpr (CompanionType<T>) {
            if (slot.present())
                out.push_back({&cols[i], toSql(slot.value())});
        } else if constexpr (detail::IsOptional<S>::value) {
            if (slot)
                out.push_back({&cols[i], toSql(*slot)});
        } else {
            out.push_back({&cols[i], toSql(slot)});
        }
    });
    return out;
}

// Reads one result row into a row object. With a prefix, every column is looked up as
// "prefix.column" and unprefixed names are not consulted.
template <RowType R>
R readRow(const ResultRow& row, std::string_view prefix = {})
{
    const auto& cols = R::table().columns;
    R out;
    std::string key;
    out.forEachFieldMut([&](std::size_t i, auto& field) {
        const SqlValue* v;
        if (prefix.empty()) {
            v = row.find(cols[i].name, static_cast<int>(i));
        } else {
            key.assign(prefix);
            key += '.';
            key += cols[i].name;
            v = row.find(key);
        }
        try {
            readField(v, field);
        } catch (const RowReadError&) {
            rethrowNamingColumn(cols[i].name);
        }
    });
    return out;
}

template <RowType R>
std::string toText(const R& r)
{
    const auto& cols = R::table().columns;
    std::string s = std::string(R::kTypeName) + "(";
    bool first = true;
    r.forEachField([&](std::size_t i, const auto& v) {
        if (cols[i].secret)
            return;
        if (!first)
            s += ", ";
        first = false;
        s += cols[i].field;
        s += ": ";
        s += fieldText(v);
    });
    return s + ")";
}

template <CompanionType C>
std::string toText(const C& c)
{
    const auto& cols = C::table().columns;
    std::string s = std::string(C::kTypeName) + "(";
    auto slotText = [](const auto& slot) {
        return slot.present() ? "Value(" + fieldText(slot.value()) + ")" : std::string("Value.absent()");
    };
    c.forEachField([&](std::size_t i, const auto& slot) {
        if (cols[i].secret)
            return;
        s += cols[i].field;
        s += ": ";
        s += slotText(slot);
        s += ", ";
    });
    s += "rowid: " + slotText(c.rowid);
    return s + ")";
}

template <RowType R>
Json toJson(const R& r)
{
    const auto& cols = R::table().columns;
    Json j = Json::object();
    r.forEachField([&](std::size_t i, const auto& v) { j[cols[i].field] = fieldJson(v); });
    return j;
}

template <RowType R>
std::size_t hashRow(const R& r)
{
    std::size_t h = std::hash<std::string_view>{}(R::kTypeName);
    r.forEachField([&](std::size_t, const auto& v) { h = hashCombine(h, fieldHash(v)); });
    return h;
}

struct RowHash {
    template <RowType R>
    std::size_t operator()(const R& r) const
    {
        return hashRow(r);
    }
};

} // namespace vp::sql
