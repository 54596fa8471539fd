#include "platform/sql/sqlite_handles.h"

#include <sqlite3.h>

namespace vp::sql {

void SqliteCloser::operator()(sqlite3* db) const noexcept
{
    // close_v2 waits for any statement still alive instead of failing with SQLITE_BUSY; the
    // owners finalize theirs first, so in practice it closes at once.
    sqlite3_close_v2(db);
}

void StatementFinalizer::operator()(sqlite3_stmt* st) const noexcept
{
    sqlite3_finalize(st);
}

} // namespace vp::sql
