#include "backoffice/backup_job.h"

#include <QCoreApplication>
#include <QFuture>

namespace vp::backoffice {

QFuture<std::optional<std::string>> runBackupJob(db::AppDatabase& database, BackupPlanner plan, BackupPlace place,
                                                 BackupCopier copy)
{
    using Result = std::optional<std::string>;
    return database.run([plan = std::move(plan)](sql::Connection& c) { return plan(c); })
        .then(QtFuture::Launch::Async,
              [copy = std::move(copy), place](std::optional<BackupPlan> planned) {
                  if (planned)
                      copy(*planned, place);
                  return planned;
              })
        .then(QCoreApplication::instance(),
              [&database, place = std::move(place)](std::optional<BackupPlan> planned) -> QFuture<Result> {
                  if (!planned)
                      return QtFuture::makeReadyFuture(Result());
                  return database.run([planned = *planned, place](sql::Connection& c) -> Result {
                      recordBackup(c, planned, place);
                      return planned.target;
                  });
              })
        .unwrap();
}

} // namespace vp::backoffice
