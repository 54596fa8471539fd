#pragma once

#include "platform/sql/sql_value.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vp::sql {

// The column names of one query result, shared by all its rows.
class ResultColumns {
public:
    explicit ResultColumns(std::vector<std::string> names);
    const std::vector<std::string>& names() const { return names_; }
    // Index of a result column by name; -1 when the result has no such column.
    int indexOf(std::string_view name, int hint = -1) const;

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string_view, int> index_;
};

// One row of a query result: result-column names mapped to stored values.
class ResultRow {
public:
    ResultRow(std::shared_ptr<const ResultColumns> columns, std::vector<SqlValue> values)
        : columns_(std::move(columns)), values_(std::move(values))
    {
    }
    // The stored value under a name, or nullptr when the row has no such column. The hint is
    // where the column usually is, which saves the lookup for plain selects.
    const SqlValue* find(std::string_view name, int hint = -1) const;
    const SqlValue& at(std::size_t i) const { return values_.at(i); }
    std::size_t size() const { return values_.size(); }
    const std::vector<std::string>& names() const { return columns_->names(); }

    // Convenience for computed columns of reports and checks.
    std::int64_t integer(std::size_t i) const;
    std::string text(std::size_t i) const;

private:
    std::shared_ptr<const ResultColumns> columns_;
    std::vector<SqlValue> values_;
};

// Errors raised while turning a stored value into a row field.
class RowReadError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
class NullValueError : public RowReadError {
public:
    NullValueError() : RowReadError("Null check operator used on a null value") {}
};
class FormatError : public RowReadError {
    using RowReadError::RowReadError;
};
class ValueTypeError : public RowReadError {
    using RowReadError::RowReadError;
};
class RangeError : public RowReadError {
    using RowReadError::RowReadError;
};

} // namespace vp::sql
