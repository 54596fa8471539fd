/*
 * Turns the database into a gzip file by way of an uncompressed snapshot in the temporary folder
 * and a working file beside the target. Callers that stay on one connection go through
 * writeGzipSnapshot; those that split the work pass a BackupPlan from planBackup to copyBackup and
 * then to recordBackup. Recording comes last because it moves last_backup_at and deletes older
 * files, which must not happen for a copy that failed. The settings table carries the state
 * between runs: the chosen folder and the time of the last backup.
 */
#include "backoffice/backups.h"

#include "backoffice/durable_files.h"
#include "backoffice/gzip_files.h"
#include "database/settings_store.h"
#include "shell/permissions.h"
#include "shell/problem_log.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <vector>

namespace vp::backoffice {

namespace fs = std::filesystem;

namespace {

QDateTime localTime(std::int64_t ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

// Year first and zero-padded, so sorting by name is sorting by time, which pruneBackups relies on:
// "-0905" comes before "-1405". The stamp stops at minutes, so two backups in one minute share a
// name and the later replaces the earlier.
std::string stampedName(const char* prefix, std::int64_t nowMs, const QTimeZone& zone)
{
    return prefix + localTime(nowMs, zone).toString("yyyy-MM-dd-HHmm").toStdString() + ".sqlite.gz";
}

// Names the snapshot and the working file: unique within the process even for two backups
// started in the same microsecond.
std::string uniqueStamp()
{
    // The clock moves in milliseconds, so the counter separates calls within one of them; being
    // atomic, it also does so for copies on different threads.
    static std::atomic<std::uint64_t> counter{0};
    return std::to_string(QDateTime::currentMSecsSinceEpoch() * 1000) + "-" + std::to_string(++counter);
}

} // namespace

std::string backupFileName(std::int64_t nowMs, const QTimeZone& zone)
{
    return stampedName(kBackupNamePrefix, nowMs, zone);
}

std::string safetyCopyFileName(std::int64_t nowMs, const QTimeZone& zone)
{
    return stampedName("vostrapine-before-sync-", nowMs, zone);
}

std::string backupTimeText(std::int64_t nowMs, const QTimeZone& zone)
{
    return localTime(nowMs, zone).toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString();
}

std::optional<std::int64_t> readBackupTime(const std::optional<std::string>& text, const QTimeZone& zone)
{
    if (!text)
        return std::nullopt;
    const QString t = QString::fromStdString(*text).trimmed();
    QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(t, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    // A time written without a zone is the shop's local time; one with an offset says its own.
    if (parsed.timeSpec() == Qt::LocalTime)
        parsed = QDateTime(parsed.date(), parsed.time(), zone);
    // Checked again after the rebuild, since an invalid zone makes an invalid time out of a date
    // that parsed well.
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

// With a last backup at 18:00, 13:59 the next day is not due and 14:00 is, the limit itself
// counting. As 20 hours is less than a day, a check somewhat earlier than yesterday's still finds
// the backup due.
bool backupDue(const std::optional<std::string>& lastBackupAt, std::int64_t nowMs, const QTimeZone& zone)
{
    const auto last = readBackupTime(lastBackupAt, zone);
    if (!last || *last > nowMs)
        return true;
    return nowMs - *last >= kAutoBackupAfterMs;
}

// SQLite refuses this inside an open transaction, and also when the file already has content, so
// the path must be a fresh one.
void vacuumInto(sql::Connection& c, const std::string& path)
{
    c.execute("VACUUM INTO ?", {path});
}

std::string takeSnapshot(sql::Connection& c, const std::string& temporaryFolder)
{
    const std::string snapshot = (fs::path(temporaryFolder) / ("vp-snapshot-" + uniqueStamp() + ".sqlite")).string();
    try {
        vacuumInto(c, snapshot);
    } catch (...) {
        // Removes what a failed run may have left half written. The error_code overload keeps a
        // failing removal from replacing the error being rethrown.
        std::error_code ignored;
        fs::remove(snapshot, ignored);
        throw;
    }
    return snapshot;
}

std::string takeSnapshotOfFile(const std::string& databaseFile, const Clock& clock,
                               const std::string& temporaryFolder)
{
    const auto reader = sql::Connection::openReadOnly(databaseFile, clock);
    return takeSnapshot(*reader, temporaryFolder);
}

// Takes over the snapshot file: the caller must not use it afterwards, even when this throws.
void compressSnapshot(const std::string& snapshot, const std::string& target)
{
    // A working name of its own: the hourly backup and "Back up now" in the same minute aim at
    // the same target and must not write into one file.
    const std::string partial = target + "." + uniqueStamp() + ".partial";
    try {
        gzipInto(snapshot, partial);
        // Only a copy that reads back whole replaces an older one of the same name and lets
        // pruning delete anything.
        const auto expected = static_cast<std::int64_t>(fs::file_size(snapshot));
        const auto length = gzipContentLength(partial);
        if (length != expected)
            throw std::runtime_error("The backup " + partial + " read back " + std::to_string(length) +
                                     " bytes of " + std::to_string(expected));
        // Both names lie in one folder, so the rename stays on one volume even when the temporary
        // folder is on another.
        replaceFile(partial, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(snapshot, ignored);
        fs::remove(partial, ignored);
        throw;
    }
    // The backup is already in place, so a snapshot that cannot be deleted does not turn success
    // into failure.
    std::error_code ignored;
    fs::remove(snapshot, ignored);
}

void writeGzipSnapshot(sql::Connection& c, const std::string& target, const std::string& temporaryFolder)
{
    compressSnapshot(takeSnapshot(c, temporaryFolder), target);
}

void pruneBackups(const std::string& folder, const std::string& keep)
{
    const std::string kept = fs::path(keep).filename().string();
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        // A working file starts with the same prefix and may belong to a copy still running, hence
        // the test of its ending. Safety copies have another prefix and so are passed over.
        if (name.rfind(kBackupNamePrefix, 0) != 0 || name.ends_with(".partial") || name == kept)
            continue;
        others.push_back(name);
    }
    std::sort(others.begin(), others.end(), std::greater<>());
    // The new backup is one of the fourteen, whatever its name sorts as.
    const std::size_t keepOthers = kBackupsKept - 1;
    // With 15 others beside the new backup, the indexes 13 and 14 go, the two oldest; 13 others
    // and the new one make 14.
    for (std::size_t i = keepOthers; i < others.size(); ++i)
        removeIfPresent((fs::path(folder) / others[i]).string());
}

BackupPlan planBackup(sql::Connection& c, const std::string& folder, const BackupPlace& place)
{
    const std::int64_t startedMs = c.clock().nowMs();
    BackupPlan plan;
    plan.folder = folder;
    plan.target = (fs::path(folder) / backupFileName(startedMs, place.zone)).string();
    plan.databaseFile = c.fileName();
    // Borrowed, not owned: the clock must outlive the copy, which uses it from another thread.
    plan.clock = &c.clock();
    return plan;
}

void copyBackup(const BackupPlan& plan, const BackupPlace& place)
{
    compressSnapshot(takeSnapshotOfFile(plan.databaseFile, *plan.clock, place.temporaryFolder), plan.target);
}

// Stores the time of recording, not the start that named the file, so the 20 hours count from the
// end of the copy.
void recordBackup(sql::Connection& c, const BackupPlan& plan, const BackupPlace& place)
{
    db::writeSetting(c, kLastBackupAtSetting, backupTimeText(c.clock().nowMs(), place.zone));
    pruneBackups(plan.folder, plan.target);
}

std::string writeBackup(sql::Connection& c, const std::string& folder, const BackupPlace& place)
{
    const BackupPlan plan = planBackup(c, folder, place);
    writeGzipSnapshot(c, plan.target, place.temporaryFolder);
    recordBackup(c, plan, place);
    return plan.target;
}

std::optional<BackupPlan> planBackupNow(sql::Connection& c, const std::optional<db::User>& actor,
                                        const BackupPlace& place)
{
    shell::requireOwner(c, actor, "make a backup");
    // Whether the folder exists is not checked here, unlike for the automatic backup: an owner who
    // asked for a backup gets the copy's error rather than silence.
    const auto folder = db::readSetting(c, kBackupFolderSetting);
    if (!folder || folder->empty())
        return std::nullopt;
    return planBackup(c, *folder, place);
}

std::optional<BackupPlan> planAutoBackup(sql::Connection& c, const BackupPlace& place)
{
    const auto folder = db::readSetting(c, kBackupFolderSetting);
    std::error_code ec;
    // A drive that is unplugged just gives false here, with no exception. Nothing is recorded
    // then, so the backup stays due for the next call.
    if (!folder || folder->empty() || !fs::is_directory(*folder, ec))
        return std::nullopt;
    if (!backupDue(db::readSetting(c, kLastBackupAtSetting), c.clock().nowMs(), place.zone))
        return std::nullopt;
    return planBackup(c, *folder, place);
}

std::string backupNow(sql::Connection& c, const std::optional<db::User>& actor, const std::string& folder,
                      const BackupPlace& place)
{
    shell::requireOwner(c, actor, "make a backup");
    return writeBackup(c, folder, place);
}

// The text is stored as given, with no check of the disk; an empty one makes both planners give
// none.
void chooseBackupFolder(sql::Connection& c, const std::optional<db::User>& actor, const std::string& folder)
{
    shell::requireOwner(c, actor, "choose the backup folder");
    db::writeSetting(c, kBackupFolderSetting, folder);
}

// None stands for "not needed" as well as "failed". A failure before the record leaves
// last_backup_at alone, so the next call tries again.
std::optional<std::string> autoBackupIfDue(sql::Connection& c, const BackupPlace& place)
{
    try {
        const auto plan = planAutoBackup(c, place);
        if (!plan)
            return std::nullopt;
        writeGzipSnapshot(c, plan->target, place.temporaryFolder);
        recordBackup(c, *plan, place);
        return plan->target;
    } catch (...) {
        shell::printToConsole("Auto backup failed: " + shell::describeError(std::current_exception()));
        return std::nullopt;
    }
}

// Errors pass to the caller, unlike in autoBackupIfDue, so a join can be held back when its safety
// copy was not made.
std::string backupBeforeJoin(sql::Connection& c, const std::string& supportFolder, const BackupPlace& place)
{
    const fs::path folder = fs::path(supportFolder) / "backup";
    fs::create_directories(folder);
    const std::string target = (folder / safetyCopyFileName(c.clock().nowMs(), place.zone)).string();
    writeGzipSnapshot(c, target, place.temporaryFolder);
    return target;
}

} // namespace vp::backoffice
