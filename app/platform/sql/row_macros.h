/*
 * Expands one column list several times with different per-column macros: into data members, into
 * ColumnDef entries and into the calls that visit each field. Every expansion follows the order of
 * the list, so the index a visitor receives is also the column's index in table().columns;
 * columnValues, readRow and the text forms rely on that match. A row body only declares table(),
 * which needs a definition per row type, and a companion forwards to its row's.
 */
#pragma once

// Generators for the row type and the companion (insert/update value set) of a table, from one
// X-macro column list per table. Each column entry is
//   X(field, "sql_name", Kind, nullable, defaultSpec, constraintText, secret)
// with Kind one of Text, Integer, Real, Bool, DateTime.

#include "platform/sql/field_codec.h"

#include <cstddef>

#define VP_NULLABLE true
#define VP_NOT_NULL false
#define VP_SECRET true
#define VP_PUBLIC false

// The empty braces give each field a defined start value, as readRow declares its row without an
// initialiser and then fills it.
#define VP_ROW_FIELD_(field, name, kind, nul, def, cons, sec)                                      \
    ::vp::sql::FieldType<::vp::sql::ColKind::kind, nul> field{};
// A slot starts absent. For a nullable column this keeps two cases apart: columnValues skips an
// absent slot but lists one that is present and holds std::nullopt.
#define VP_COMPANION_FIELD_(field, name, kind, nul, def, cons, sec)                                \
    ::vp::sql::Value<::vp::sql::FieldType<::vp::sql::ColKind::kind, nul>> field{};
// Works only inside the visiting methods, whose parameter f and counter i_ it uses by name. A
// column field called f or i_ would be hidden by them.
#define VP_VISIT_FIELD_(field, ...) f(i_++, field);
#define VP_COLUMN_DEF_(field, name, kind, nul, def, cons, sec)                                     \
    ::vp::sql::ColumnDef{#field, name, ::vp::sql::ColKind::kind, nul, def, cons, sec},

// The column descriptors of a table, in declaration order.
#define VP_COLUMN_DEFS(COLUMNS) {COLUMNS(VP_COLUMN_DEF_)}

// The generated equality compares every field, including the secret ones that toText leaves out.
// The Mut visitor passes the fields as writable references, which readRow needs to fill them.
#define VP_ROW_BODY(Type, COLUMNS)                                                                 \
    COLUMNS(VP_ROW_FIELD_)                                                                         \
    static constexpr const char* kTypeName = #Type;                                                \
    static const ::vp::sql::TableDef& table();                                                     \
    template <class F>                                                                             \
    void forEachField(F&& f) const                                                                 \
    {                                                                                              \
        std::size_t i_ = 0;                                                                        \
        COLUMNS(VP_VISIT_FIELD_)                                                                   \
    }                                                                                              \
    template <class F>                                                                             \
    void forEachFieldMut(F&& f)                                                                    \
    {                                                                                              \
        std::size_t i_ = 0;                                                                        \
        COLUMNS(VP_VISIT_FIELD_)                                                                   \
    }                                                                                              \
    friend bool operator==(const Type&, const Type&) = default;

// The RowType alias is what makes a type a CompanionType. The rowid slot is not in the column
// list, so forEachField and columnValues never deliver it and a write has to read it directly;
// equality does include it. No column field may be named rowid.
#define VP_COMPANION_BODY(Type, Row, COLUMNS)                                                      \
    COLUMNS(VP_COMPANION_FIELD_)                                                                   \
    ::vp::sql::Value<std::int64_t> rowid{};                                                        \
    using RowType = Row;                                                                           \
    static constexpr const char* kTypeName = #Type;                                                \
    static const ::vp::sql::TableDef& table() { return Row::table(); }                             \
    template <class F>                                                                             \
    void forEachField(F&& f) const                                                                 \
    {                                                                                              \
        std::size_t i_ = 0;                                                                        \
        COLUMNS(VP_VISIT_FIELD_)                                                                   \
    }                                                                                              \
    friend bool operator==(const Type&, const Type&) = default;
