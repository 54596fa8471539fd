#pragma once

#include "platform/paths.h"
#include "platform/sql/database.h"
#include "platform/sql/table_ref.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vp::db {

inline constexpr const char* kDatabaseFileName = "vostrapine.sqlite";

// The database file in the application-support folder.
std::string resolveDatabaseFile(const Paths& paths);

// The create, upgrade and open steps of the shop's database.
sql::MigrationStrategy appMigration();

// Told, on the UI thread, why the database could not be opened.
using OpenFailureReport = std::function<void(std::exception_ptr)>;

// The one database object of the program. It opens nothing until its first job; from its
// opening to its closing it holds the data folder's lock, so a second one on the same folder
// (in this program or another) fails its opening with AlreadyRunningError.
class AppDatabase {
public:
    AppDatabase(const Paths& paths, const Clock& clock = systemClock(), OpenFailureReport onOpenFailed = {});
    // Keeps the folders and the clock alive as long as the database.
    AppDatabase(std::shared_ptr<const Paths> paths, std::shared_ptr<const Clock> clock,
                OpenFailureReport onOpenFailed = {});
    ~AppDatabase();

    sql::Database& db() { return *db_; }
    template <class F>
    auto run(F&& job)
    {
        return db_->run(std::forward<F>(job));
    }

    // The fifteen tables, in creation order, as table objects of this database.
    std::vector<sql::TableRef> allTableObjects() const;
    sql::TableRef table(const sql::TableDef& def) const { return sql::TableRef(def, this); }

    void closeDatabase() { db_->close(); }
    bool isClosed() const { return db_->isClosed(); }

private:
    std::shared_ptr<const Paths> ownedPaths_;
    std::shared_ptr<const Clock> ownedClock_;
    std::unique_ptr<sql::Database> db_;
};

} // namespace vp::db
