#include "database/app_database.h"

#include "database/data_folder_lock.h"
#include "database/schema_steps.h"
#include "database/seed.h"
#include "database/sync_capture.h"
#include "database/tables/all_tables.h"

#include <filesystem>

namespace vp::db {

std::string resolveDatabaseFile(const Paths& paths)
{
    return (std::filesystem::path(paths.applicationSupportFolder()) / kDatabaseFileName).string();
}

sql::MigrationStrategy appMigration()
{
    sql::MigrationStrategy m;
    m.schemaVersion = kSchemaVersion;
    m.onCreate = [](sql::Connection& c) {
        ConnectionMigrator migrator(c);
        createSchema(migrator);
        seedNewDatabase(c);
    };
    m.onUpgrade = [](sql::Connection& c, int from, int) {
        ConnectionMigrator migrator(c);
        upgradeSchema(migrator, from);
    };
    m.beforeOpen = prepareOnOpen;
    return m;
}

AppDatabase::AppDatabase(const Paths& paths, const Clock& clock, OpenFailureReport onOpenFailed)
{
    sql::OpenSpec spec;
    spec.temporaryFolder = [&paths] { return paths.temporaryFolder(); };
    spec.databaseFile = [&paths] { return resolveDatabaseFile(paths); };
    spec.holdWhileOpen = [&paths]() -> std::shared_ptr<void> {
        return DataFolderLock::acquire(paths.applicationSupportFolder());
    };
    spec.migration = appMigration();
    spec.clock = &clock;
    spec.onOpenFailed = std::move(onOpenFailed);
    db_ = std::make_unique<sql::Database>(std::move(spec));
}

AppDatabase::AppDatabase(std::shared_ptr<const Paths> paths, std::shared_ptr<const Clock> clock,
                         OpenFailureReport onOpenFailed)
    : AppDatabase(*paths, *clock, std::move(onOpenFailed))
{
    ownedPaths_ = std::move(paths);
    ownedClock_ = std::move(clock);
}

AppDatabase::~AppDatabase()
{
    closeDatabase();
}

std::vector<sql::TableRef> AppDatabase::allTableObjects() const
{
    std::vector<sql::TableRef> out;
    for (const sql::TableDef* t : allTables())
        out.emplace_back(*t, this);
    return out;
}

} // namespace vp::db
