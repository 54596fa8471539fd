#pragma once

#include "platform/paths.h"
#include "platform/sql/database.h"
#include "platform/sql/table_ref.h"

#include <memory>
#include <string>
#include <vector>

namespace vp::db {

inline constexpr const char* kDatabaseFileName = "vostrapine.sqlite";

// The database file in the application-support folder.
std::string resolveDatabaseFile(const Paths& paths);

// The create, upgrade and open steps of the shop's database.
sql::MigrationStrategy appMigration();

// The one database object of the program. It opens nothing until its first job.
class AppDatabase {
public:
    AppDatabase(const Paths& paths, const Clock& clock = systemClock());
    // Keeps the folders and the clock alive as long as the database.
    AppDatabase(std::shared_ptr<const Paths> paths, std::shared_ptr<const Clock> clock);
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
