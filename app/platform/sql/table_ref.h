#pragma once

#include "platform/sql/table_def.h"

#include <functional>
#include <string>

namespace vp::sql {

// A table as a query names it: its definition, the database that owns it and an optional
// alias (only "excluded" is used, for the proposed row of an upsert).
class TableRef {
public:
    TableRef(const TableDef& def, const void* owner, std::string alias = {})
        : def_(&def), owner_(owner), alias_(std::move(alias))
    {
    }
    const TableDef& def() const { return *def_; }
    std::string tableName() const { return def_->name; }
    std::string aliasedName() const { return alias_.empty() ? tableName() : alias_; }
    // The table name that column references carry.
    std::string columnTableName() const { return aliasedName(); }
    TableRef withAlias(std::string alias) const { return TableRef(*def_, owner_, std::move(alias)); }

    friend bool operator==(const TableRef& a, const TableRef& b)
    {
        return a.def_ == b.def_ && a.aliasedName() == b.aliasedName() && a.owner_ == b.owner_;
    }
    std::size_t hash() const
    {
        return std::hash<std::string>{}(aliasedName()) ^ (std::hash<std::string>{}(tableName()) << 1) ^
               (std::hash<const void*>{}(owner_) << 2);
    }

private:
    const TableDef* def_;
    const void* owner_;
    std::string alias_;
};

} // namespace vp::sql
