#pragma once

#include "backoffice/backups.h"
#include "database/app_database.h"

#include <QFuture>

#include <functional>
#include <optional>
#include <string>

// A backup run with the database's worker busy only for the plan and the record: the copy and
// its compression, which take seconds on a shop's file, run on the thread pool through a
// reading connection of their own, so sales and searches keep going meanwhile.
namespace vp::backoffice {

using BackupPlanner = std::function<std::optional<BackupPlan>(sql::Connection&)>;
using BackupCopier = std::function<void(const BackupPlan&, const BackupPlace&)>;

// Runs `plan` on the worker; when it gives a plan, copies and compresses off the worker, then
// records the backup on the worker. Finishes with the new file's path, none when the planner gave none, or
// the first step's error. The caller keeps `database` alive until the future finishes.
// Continuations run on the application's thread.
QFuture<std::optional<std::string>> runBackupJob(db::AppDatabase& database, BackupPlanner plan,
                                                 BackupPlace place, BackupCopier copy = copyBackup);

} // namespace vp::backoffice
