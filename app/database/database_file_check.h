#pragma once

// What the opening does with the database file before anything may write to it: a change file
// (the "-wal" beside it) that does not belong to the file is merged into it by SQLite's first
// read-write connection and deleted, after which the shop cannot be had back by removing it. So
// such a file is checked read-only first, and set aside when the shop only reads right without it.

#include "platform/clock.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::db {

// The file cannot be opened safely as it is; the message says what was found and that nothing
// in the data folder was changed.
class DatabaseFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database file is empty (0 bytes) although the data folder shows that the shop has run
// before: opening it would make a new, empty shop over the old one's place.
class EmptyDatabaseFileError : public DatabaseFileError {
public:
    using DatabaseFileError::DatabaseFileError;
};

// What the check moved out of the way, for the owner and the problem log.
struct SetAsideReport {
    // The new names of the files moved aside, in the data folder.
    std::vector<std::string> movedTo;
    // What the read-only check said about the file with them.
    std::string problem;
    // The whole text for the owner: what was set aside, why, and where it is.
    std::string message;
};

// The problems SQLite's integrity check finds in `file` read through a read-only connection
// (with its change file when one is beside it); empty when the file reads right. The full check
// and not the quick one: another shop's change file can leave every tree well formed while an
// index no longer matches its table, which only the full check compares. It runs only when a
// change file is left, so a normal start does not pay for it. Throws sql::SqlError when the file
// cannot be read at all for another reason than damage (locked, missing, no permission), so that
// such a failure is not taken for a damaged file.
std::vector<std::string> checkFileReadOnly(const std::string& file);

// Runs before the database file is opened for writing, with the data folder held. Returns what
// was set aside, or none when the file was fine as it stood (or is new).
// - An empty file where the folder already holds the problem log or a change file: throws
//   EmptyDatabaseFileError.
// - A change file beside the file: the file is checked with it, read-only. When that fails, the
//   change file and its index ("-shm") are renamed to "<name>.set-aside-<local date-time>" and
//   the file is checked alone; when it then reads right, the report says so. When it fails alone
//   too, both are put back under their own names and DatabaseFileError is thrown.
// Nothing here writes to the database file.
std::optional<SetAsideReport> checkDatabaseFileBeforeOpen(const std::string& file, const Clock& clock);

} // namespace vp::db
