/*
 * Starts an automatic backup when built and again at each timer tick. The temporary folder and the
 * time zone are gathered first, and the plan given to the job then decides whether there is
 * anything to back up. A result is ignored, while an error goes to the console.
 */
#include "backoffice/ui/backup_schedule.h"

#include "backoffice/backup_job.h"
#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/problem_log.h"

#include <QCoreApplication>

namespace vp::backoffice::ui {

BackupSchedule::BackupSchedule(state::Container& container, QObject* parent)
    : QObject(parent), container_(container)
{
    setObjectName("backupSchedule");
    runScheduledBackup();
    timer_.setInterval(kEveryMs);
    connect(&timer_, &QTimer::timeout, this, shell::guarded([this] { runScheduledBackup(); }));
    timer_.start();
}

void BackupSchedule::runScheduledBackup()
{
    BackupPlace place;
    try {
        place = {container_.read(pathsProvider)->temporaryFolder(), QTimeZone::systemTimeZone()};
    } catch (...) {
        // The automatic backup never troubles the user: the console keeps why it did not run.
        shell::printToConsole("Auto backup failed: " + shell::describeError(std::current_exception()));
        return;
    }
    const auto database = container_.read(db::databaseProvider);
    // The continuation uses no member, so the schedule may be deleted while a job is running. The
    // captured database handle is held until the job is done.
    runBackupJob(*database, [place](sql::Connection& c) { return planAutoBackup(c, place); }, place)
        .then(QCoreApplication::instance(), [database](QFuture<std::optional<std::string>> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                shell::printToConsole("Auto backup failed: " + shell::describeError(std::current_exception()));
            }
        });
}

} // namespace vp::backoffice::ui
