#pragma once

// Owners for SQLite's two handles, so every way out of a function (a throw included) finalizes
// a statement and closes a connection exactly once.

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vp::sql {

struct SqliteCloser {
    void operator()(sqlite3* db) const noexcept;
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* st) const noexcept;
};

using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

} // namespace vp::sql
