#pragma once

#include "platform/paths.h"
#include "platform/sql/database.h"
#include "platform/sql/table_ref.h"

#include <atomic>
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
// Told, on the UI thread, when the opening moved files aside to open the shop (the text is for
// the owner, see SetAsideReport).
using SetAsideNotice = std::function<void(const std::string& message)>;

// The one database object of the program. It opens nothing until its first job; from its
// opening to its closing it holds the data folder's lock, so a second one on the same folder
// (in this program or another) fails its opening with AlreadyRunningError. With the lock held and
// before the file is opened for writing, checkDatabaseFileBeforeOpen runs: a stray change file
// is set aside (onSetAside is told) and an emptied file fails the opening.
class AppDatabase {
public:
    AppDatabase(const Paths& paths, const Clock& clock = systemClock(), OpenFailureReport onOpenFailed = {},
                SetAsideNotice onSetAside = {});
    // Keeps the folders and the clock alive as long as the database.
    AppDatabase(std::shared_ptr<const Paths> paths, std::shared_ptr<const Clock> clock,
                OpenFailureReport onOpenFailed = {}, SetAsideNotice onSetAside = {});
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

    // Closes the database: the jobs already submitted finish, the search index is marked as
    // closed in order, then the connection closes.
    void closeDatabase();
    bool isClosed() const { return db_->isClosed(); }

private:
    // Posts the next step of a search index rebuild, behind the jobs already waiting, so that a
    // rebuild never holds the worker for long.
    void continueSearchIndexRebuild();

    // Both set and read across the UI thread and the worker.
    struct SearchIndexState {
        std::atomic<bool> opened{false};
        std::atomic<bool> closing{false};
    };
    std::shared_ptr<SearchIndexState> searchIndex_ = std::make_shared<SearchIndexState>();
    std::shared_ptr<const Paths> ownedPaths_;
    std::shared_ptr<const Clock> ownedClock_;
    std::unique_ptr<sql::Database> db_;
};

} // namespace vp::db
