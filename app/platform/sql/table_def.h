#pragma once

#include "platform/sql/sql_value.h"

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::sql {

enum class ColKind { Text, Integer, Real, Bool, DateTime };

// How a column gets its value when an insert leaves it out.
enum class DefaultKind { None, Sql, ClientNewId, ClientNow };

struct DefaultSpec {
    DefaultKind kind = DefaultKind::None;
    const char* sql = nullptr; // the literal, for DefaultKind::Sql
};

constexpr DefaultSpec noDefault() { return {}; }
constexpr DefaultSpec sqlDefault(const char* literal) { return {DefaultKind::Sql, literal}; }
constexpr DefaultSpec clientNewId() { return {DefaultKind::ClientNewId, nullptr}; }
constexpr DefaultSpec clientNow() { return {DefaultKind::ClientNow, nullptr}; }

struct ColumnDef {
    const char* field;      // lower camel case: the row's field, JSON key and error label
    const char* name;       // the SQL column name
    ColKind kind;
    bool nullable;
    DefaultSpec defaultSpec;
    const char* constraint; // e.g. CHECK or REFERENCES text; nullptr when none
    bool secret;            // left out of text forms (PIN hashes and salts)

    bool hasDefault() const { return defaultSpec.kind != DefaultKind::None; }
    bool requiredOnInsert() const { return !nullable && !hasDefault(); }
    // The definition as it stands in CREATE TABLE and ALTER TABLE ... ADD COLUMN.
    std::string definitionSql() const;
};

struct TableDef {
    const char* name;
    std::span<const ColumnDef> columns;
    // Primary key columns written as a table constraint; empty when the key sits on a column
    // (as with AUTOINCREMENT).
    std::vector<const char*> primaryKeyConstraint;
    std::vector<const char*> primaryKey;
    std::vector<std::vector<const char*>> uniqueKeys;

    const ColumnDef* column(std::string_view name) const;
    std::string createSql() const;
    std::string addColumnSql(const ColumnDef& c) const;
    // "t"."a", "t"."b", ... in declaration order.
    std::string selectList(std::string_view prefixTable = {}) const;
};

struct IntegrityFailure {
    std::string field;
    std::string message;
};

inline constexpr const char* kRequiredMessage = "This value was required, but isn't present";
inline constexpr const char* kNotNullableMessage =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";

// A value set's present columns, in declaration order.
struct ColumnValue {
    const ColumnDef* column;
    SqlValue value;
};
using ColumnValues = std::vector<ColumnValue>;

std::vector<IntegrityFailure> checkIntegrity(const TableDef& table, const ColumnValues& values,
                                             bool inserting);

// A write refused before it reached SQLite.
class InvalidDataError : public std::runtime_error {
public:
    InvalidDataError(const std::string& valueSetText, std::vector<IntegrityFailure> failures);
    const std::vector<IntegrityFailure>& failures() const { return failures_; }

private:
    std::vector<IntegrityFailure> failures_;
};

std::string quoteIdentifier(std::string_view name);

} // namespace vp::sql
