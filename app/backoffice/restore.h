#pragma once

#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <functional>
#include <stdexcept>
#include <string>

// Replacing the database with a backup, in two halves: while the program runs the chosen file is
// decompressed beside the database, checked and staged; at the next start, before anything
// opens the database, the staged file takes the database's place.
namespace vp::backoffice {

inline constexpr const char* kRestoreFileName = "vostrapine.sqlite.restore";
inline constexpr const char* kNotABackupMessage = "That file is not a Vostrapine backup";
inline constexpr const char* kRestoreFailedMessage =
    "That file couldn't be restored. Choose a Vostrapine backup file and try again.";

// The file is not a whole, sound Vostrapine database (cut, damaged, or something else).
class NotABackup : public std::runtime_error {
public:
    NotABackup() : std::runtime_error(kNotABackupMessage) {}
};

// "vostrapine-auto.sqlite.gz" in the folder "backup" of the support folder.
std::string autoBackupPath(const std::string& supportFolder);

// Opens the plain database file read-only (no side files are made) and throws NotABackup unless
// PRAGMA integrity_check is "ok", user_version is at least 1 and the tables of the first
// version are all there.
void checkRestorableDatabase(const std::string& path);

// Stages `source` (gzip or a plain database file) as "vostrapine.sqlite.restore" in the
// support folder: decompressed or copied whole under a working name beside the database,
// flushed, checked with checkRestorableDatabase, and only then renamed into place, replacing an
// earlier staged file. Throws NotABackup for a file that is not ours (nothing staged, an earlier
// staged file stays), std::runtime_error when a file cannot be read or written (a full disk);
// the working file is removed either way and the database is never touched.
void stageRestore(const std::string& source, const std::string& supportFolder);

// The two halves of stageRestore, so the user confirms between them: the checked working file
// "vostrapine.sqlite.restore.partial" (which the start step never applies and removes), then
// its rename to the staged name.
void prepareRestore(const std::string& source, const std::string& supportFolder);
void commitRestore(const std::string& supportFolder);
// Removes the working file of a restore the user did not confirm.
void dropPreparedRestore(const std::string& supportFolder);

// Removes a staged restore, for a flow that ends without telling the user it is ready.
void dropStagedRestore(const std::string& supportFolder);

// The start-up step, before anything opens the database, holding the data folder's lock.
// Rebuilds a missing database from the automatic copy when there is one; then applies a staged
// restore that checks out: the old database's log and journal are folded into the file (which
// leaves it without side files), and the staged file is renamed over it in one step. At every
// moment the old database, whole, or the checked restore is in place, and an old "-wal" never
// lies beside the restored file. A staged file that does not check out is removed and the
// database stays. `afterMove` runs after each step that changes the files (tests stop the step
// there). Throws on file errors; running it again finishes the work.
void applyPendingRestore(const std::string& supportFolder, const std::function<void()>& afterMove = {});

// Whether the user may start a restore: the replacing one only the owner; the one of the
// first-run set-up only while the shop has no staff. Throws shell::PermissionError otherwise.
void requireRestoreAllowed(sql::Connection& c, const std::optional<db::User>& actor, bool replacing);

} // namespace vp::backoffice
