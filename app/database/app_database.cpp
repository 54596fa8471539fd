/*
 * Opens the shop's database through hooks and keeps its search index ready. The constructor only
 * fills in a specification; the first job makes the worker take the folder lock, check the file,
 * then create or upgrade the schema and prepare the connection. An unready index is rebuilt by a
 * chain of jobs, and two flags shared between the threads steer closing and end that chain.
 */
#include "database/app_database.h"

#include "database/data_folder_lock.h"
#include "database/database_file_check.h"
#include "database/schema_steps.h"
#include "database/search_index.h"
#include "database/seed.h"
#include "database/sync_capture.h"
#include "database/tables/all_tables.h"

#include <QtGlobal>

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

// The hooks keep references to paths and clock, so both must outlive the database.
AppDatabase::AppDatabase(const Paths& paths, const Clock& clock, OpenFailureReport onOpenFailed,
                         SetAsideNotice onSetAside)
{
    sql::OpenSpec spec;
    spec.temporaryFolder = [&paths] { return paths.temporaryFolder(); };
    spec.databaseFile = [&paths] { return resolveDatabaseFile(paths); };
    // Runs on the worker. The file is looked at only once the folder is ours: a change file of
    // this shop's own running program is none of the check's business.
    spec.holdWhileOpen = [this, &paths, &clock, notice = std::move(onSetAside)]() -> std::shared_ptr<void> {
        // If the check below throws, unwinding releases the lock, so a failed opening does not
        // keep the folder.
        std::shared_ptr<void> lock = DataFolderLock::acquire(paths.applicationSupportFolder());
        if (auto report = checkDatabaseFileBeforeOpen(resolveDatabaseFile(paths), clock); report && notice)
            QMetaObject::invokeMethod(db_.get(), [notice, message = report->message] { notice(message); },
                                      Qt::QueuedConnection);
        return lock;
    };
    spec.migration = appMigration();
    // The capture copies the earlier hook before the assignment replaces it, so prepare is not
    // this lambda itself.
    spec.migration.beforeOpen = [this, prepare = spec.migration.beforeOpen](sql::Connection& c) {
        prepare(c);
        // Set only once prepare has succeeded, so closing posts no index job after a failed one.
        searchIndex_->opened = true;
        if (!searchIndexReady(c))
            continueSearchIndexRebuild();
    };
    spec.clock = &clock;
    spec.onOpenFailed = std::move(onOpenFailed);
    db_ = std::make_unique<sql::Database>(std::move(spec));
}

AppDatabase::AppDatabase(std::shared_ptr<const Paths> paths, std::shared_ptr<const Clock> clock,
                         OpenFailureReport onOpenFailed, SetAsideNotice onSetAside)
    : AppDatabase(*paths, *clock, std::move(onOpenFailed), std::move(onSetAside))
{
    // Moving the pointers leaves the objects where they are, so the references in the hooks stay
    // valid; db_ is declared later and so destroyed first.
    ownedPaths_ = std::move(paths);
    ownedClock_ = std::move(clock);
}

AppDatabase::~AppDatabase()
{
    closeDatabase();
}

void AppDatabase::closeDatabase()
{
    // A job would open a database that was never used, so the mark is posted only after an
    // opening.
    if (!db_->isClosed() && searchIndex_->opened) {
        // Set before posting, so rebuild steps still queued ahead of the mark return at once.
        searchIndex_->closing = true;
        db_->run([](sql::Connection& c) { markSearchIndexClosed(c); });
    }
    db_->close();
}

void AppDatabase::continueSearchIndexRebuild()
{
    db_->run([this, state = searchIndex_](sql::Connection& c) {
        if (state->closing)
            return;
        try {
            // False means work is left, so the step posts its successor; an exception ends the
            // chain.
            if (!rebuildSearchIndexStep(c))
                continueSearchIndexRebuild();
        } catch (const std::exception& e) {
            // Searches keep reading the rows themselves; the next opening starts the rebuild over.
            qWarning("The search index could not be rebuilt: %s", e.what());
        }
    });
}

std::vector<sql::TableRef> AppDatabase::allTableObjects() const
{
    std::vector<sql::TableRef> out;
    for (const sql::TableDef* t : allTables())
        out.emplace_back(*t, this);
    return out;
}

} // namespace vp::db
