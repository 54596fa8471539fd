/*
 * Chooses the storage backend by the database string's prefix alone.
 */
#include "storage.h"

#include "pg_storage.h"
#include "sqlite_storage.h"

namespace vp::syncserver {

bool isPostgresUrl(const std::string& database)
{
    // With position 0, rfind can match only at the start; case matters.
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Storage> openStorage(const std::string& database, const StorageOptions& options)
{
    if (isPostgresUrl(database))
        return openPostgresStorage(database, options);
    // Any other string is taken as a file path.
    return openSqliteStorage(database, options);
}

} // namespace vp::syncserver
