/*
 * Chains a backup as plan, copy and record, each step a continuation of the one before. The plan
 * and the place are copied into the lambdas, while `database` is held by reference through all of
 * them. An exception in one step skips the steps after it, so a failed copy is never recorded as a
 * backup.
 */
#include "backoffice/backup_job.h"

#include <QCoreApplication>
#include <QFuture>

namespace vp::backoffice {

QFuture<std::optional<std::string>> runBackupJob(db::AppDatabase& database, BackupPlanner plan, BackupPlace place,
                                                 BackupCopier copy)
{
    using Result = std::optional<std::string>;
    return database.run([plan = std::move(plan)](sql::Connection& c) { return plan(c); })
        .then(QCoreApplication::instance(),
              [&database, copy = std::move(copy), place](std::optional<BackupPlan> planned) -> QFuture<Result> {
                  // Without a backup to make nothing leaves the worker: no work is left running
                  // when the program ends right after its start.
                  if (!planned)
                      return QtFuture::makeReadyFuture(Result());
                  // The ready future is there only to give `Launch::Async` something to continue
                  // from: it moves the copy to a pool thread, where a plain continuation would
                  // hold up the application's thread.
                  return QtFuture::makeReadyFuture()
                      .then(QtFuture::Launch::Async, [copy, plan = *planned, place] { copy(plan, place); })
                      .then(QCoreApplication::instance(),
                            [&database, plan = *planned, place]() -> QFuture<Result> {
                                return database.run([plan, place](sql::Connection& c) -> Result {
                                    recordBackup(c, plan, place);
                                    return plan.target;
                                });
                            })
                      .unwrap();
              })
        .unwrap();
}

} // namespace vp::backoffice
