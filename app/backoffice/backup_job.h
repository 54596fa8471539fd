#pragma once

#include "backoffice/backups.h"
#include "database/app_database.h"

#include <QFuture>

#include <functional>
#include <optional>
#include <string>

// A backup run with the database's worker busy only for the snapshot and the record: the
// compression, which takes seconds on a shop's file, runs on the thread pool, so sales and
// searches keep going meanwhile.
namespace vp::backoffice {

using BackupPlanner = std::function<std::optional<BackupPlan>(sql::Connection&)>;
using SnapshotCompressor = std::function<void(const std::string& snapshot, const std::string& target)>;

// Runs `plan` on the worker; when it gives a plan, compresses off the worker, then records the
// backup on the worker. Finishes with the new file's path, none when the planner gave none, or
// the first step's error. The caller keeps `database` alive until the future finishes.
// Continuations run on the application's thread.
QFuture<std::optional<std::string>> runBackupJob(db::AppDatabase& database, BackupPlanner plan,
                                                 BackupPlace place, SnapshotCompressor compress = compressSnapshot);

} // namespace vp::backoffice
