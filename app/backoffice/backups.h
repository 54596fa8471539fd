#pragma once

#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <string>

// Gzip copies of the whole database: on demand and about once a day into the folder the owner
// chose, keeping the newest 14 there, and a safety copy before the device joins a shop. Every
// function runs on the database's worker with its connection; the temporary folder and the time
// zone come from the caller, so tests pin both.
namespace vp::backoffice {

inline constexpr const char* kBackupFolderSetting = "backup_folder";
inline constexpr const char* kLastBackupAtSetting = "last_backup_at";
inline constexpr int kBackupsKept = 14;
inline constexpr std::int64_t kAutoBackupAfterMs = 20LL * 60 * 60 * 1000;
inline constexpr const char* kBackupNamePrefix = "vostrapine-backup-";

// Where and when a backup is made.
struct BackupPlace {
    std::string temporaryFolder; // the private folder of the database snapshot
    QTimeZone zone;              // the shop's local time, for file names and last_backup_at
};

// "vostrapine-backup-" + the local time as yyyy-MM-dd-HHmm + ".sqlite.gz".
std::string backupFileName(std::int64_t nowMs, const QTimeZone& zone);
// "vostrapine-before-sync-" + the local time as yyyy-MM-dd-HHmm + ".sqlite.gz".
std::string safetyCopyFileName(std::int64_t nowMs, const QTimeZone& zone);

// A time as last_backup_at holds it: local ISO-8601 without a zone, with milliseconds.
std::string backupTimeText(std::int64_t nowMs, const QTimeZone& zone);
// last_backup_at read leniently as local time in the zone; none when missing or unreadable.
std::optional<std::int64_t> readBackupTime(const std::optional<std::string>& text, const QTimeZone& zone);

// Whether the automatic backup is due: never backed up, an unreadable time, a time in the
// future (a clock that was once ahead must not stop backups until it is caught up), or at least
// 20 hours since the last one.
bool backupDue(const std::optional<std::string>& lastBackupAt, std::int64_t nowMs, const QTimeZone& zone);

// "VACUUM INTO ?": a consistent copy of the open database into a new file.
void vacuumInto(sql::Connection& c, const std::string& path);

// A backup is made in three steps so that the slow part keeps the database's worker free: the
// plan on the worker, the copy and its compression on any thread through a reading connection
// of its own, the record on the worker.
struct BackupPlan {
    std::string folder;       // where the backup goes
    std::string target;       // the backup file to be made
    std::string databaseFile; // the open database's file
    const Clock* clock = nullptr; // the database's clock, for the reading connection
};

// "VACUUM INTO" a new file in the temporary folder; returns its path.
std::string takeSnapshot(sql::Connection& c, const std::string& temporaryFolder);
// The same through a read-only connection of its own on the database file, on the calling
// thread: the program's connection goes on meanwhile.
std::string takeSnapshotOfFile(const std::string& databaseFile, const Clock& clock,
                               const std::string& temporaryFolder);
// Compresses the snapshot into a working file next to `target` (its name ends in ".partial"),
// flushed, read back whole and checked against the snapshot, then renamed to `target`
// (replacing one of the same name). The snapshot and the working file are removed whatever
// happens. Needs no connection: runs on any thread.
void compressSnapshot(const std::string& snapshot, const std::string& target);
// Both at once, on the worker.
void writeGzipSnapshot(sql::Connection& c, const std::string& target, const std::string& temporaryFolder);

// A backup into `folder`, named by the time it starts.
BackupPlan planBackup(sql::Connection& c, const std::string& folder, const BackupPlace& place);
// The middle step, on any thread: the snapshot through its own connection, then its
// compression into the target.
void copyBackup(const BackupPlan& plan, const BackupPlace& place);
// After the file is in place: last_backup_at, then pruning.
void recordBackup(sql::Connection& c, const BackupPlan& plan, const BackupPlace& place);
// "Back up now" on the worker: the owner check, then the plan into backup_folder; none when no
// folder is chosen yet.
std::optional<BackupPlan> planBackupNow(sql::Connection& c, const std::optional<db::User>& actor,
                                        const BackupPlace& place);
// The automatic backup's first step: none unless backup_folder names an existing folder and a
// backup is due.
std::optional<BackupPlan> planAutoBackup(sql::Connection& c, const BackupPlace& place);

// Deletes the backups in `folder` past the newest 14 by name, never `keep` (the backup just
// made, even when other names sort after it). Only files named "vostrapine-backup-…" and not
// ending in ".partial" are looked at; nothing else in the folder is touched.
void pruneBackups(const std::string& folder, const std::string& keep);

// A backup into the folder with no role check, for the automatic one: the file, then
// last_backup_at, then pruning. Returns the new file's path. Throws on any failure; the
// previous backups and last_backup_at then stay as they were.
std::string writeBackup(sql::Connection& c, const std::string& folder, const BackupPlace& place);

// "Back up now": the acting user must be an owner. Otherwise as writeBackup.
std::string backupNow(sql::Connection& c, const std::optional<db::User>& actor, const std::string& folder,
                      const BackupPlace& place);

// The owner's choice of backup folder, stored as backup_folder.
void chooseBackupFolder(sql::Connection& c, const std::optional<db::User>& actor, const std::string& folder);

// The automatic backup: only when backup_folder names an existing folder and a backup is due.
// Never throws: a failure prints "Auto backup failed: " and the error to the console. Returns
// the new file's path when one was made.
std::optional<std::string> autoBackupIfDue(sql::Connection& c, const BackupPlace& place);

// The safety copy before a join, into the folder "backup" of the support folder (made when
// missing). Not pruned, and last_backup_at stays. Returns its path.
std::string backupBeforeJoin(sql::Connection& c, const std::string& supportFolder, const BackupPlace& place);

} // namespace vp::backoffice
