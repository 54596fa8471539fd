#include "database/database_file_check.h"

#include "platform/sql/connection.h"
#include "platform/sql/sqlite_handles.h"

#include <QDateTime>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace vp::db {

namespace fs = std::filesystem;

namespace {

fs::path pathFromUtf8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool isNonEmptyFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

bool isThere(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// Damage, as SQLite reports it, rather than a file it could not get at.
bool isDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The problem log of this program, in the folder "logs" of the data folder.
bool folderHoldsProblemLog(const fs::path& folder)
{
    const fs::path log = folder / "logs" / "vostrapine.log";
    fs::path previous = log;
    previous += ".1";
    return isNonEmptyFile(log) || isNonEmptyFile(previous);
}

std::string dateStamp(const Clock& clock)
{
    return QDateTime::fromMSecsSinceEpoch(clock.nowMs()).toLocalTime().toString("yyyyMMdd-HHmmss").toStdString();
}

// A name beside `path` that nothing holds yet: "<name>.set-aside-<stamp>", then "-2", "-3", ...
fs::path setAsideName(const fs::path& path, const std::string& stamp)
{
    fs::path base = path;
    base += ".set-aside-" + stamp;
    fs::path candidate = base;
    for (int n = 2; isThere(candidate); ++n) {
        candidate = base;
        candidate += "-" + std::to_string(n);
    }
    return candidate;
}

struct Moved {
    fs::path from;
    fs::path to;
};

void putBack(const std::vector<Moved>& moved)
{
    for (const auto& m : moved) {
        std::error_code ec;
        fs::rename(m.to, m.from, ec);
    }
}

std::string firstProblem(const std::vector<std::string>& problems)
{
    std::string text = problems.front();
    if (problems.size() > 1)
        text += " (and " + std::to_string(problems.size() - 1) + " more)";
    return text;
}

} // namespace

std::vector<std::string> checkFileReadOnly(const std::string& file)
{
    sqlite3* raw = nullptr;
    const int openRc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sql::SqliteHandle db(raw);
    if (openRc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(openRc);
        if (isDamage(openRc))
            return {message};
        throw sql::SqlError(openRc, message);
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // A read-only connection cannot fold the change file into the file, and must not try when it
    // closes either.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.get(), 5000);

    sqlite3_stmt* rawStatement = nullptr;
    int rc = sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &rawStatement, nullptr);
    sql::StatementHandle statement(rawStatement);
    if (rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db.get());
        if (isDamage(rc))
            return {message};
        throw sql::SqlError(rc, message);
    }
    std::vector<std::string> problems;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        const std::string row = text ? text : "";
        if (row != "ok")
            problems.push_back(row);
    }
    if (rc != SQLITE_DONE) {
        const std::string message = sqlite3_errmsg(db.get());
        if (!isDamage(rc))
            throw sql::SqlError(rc, message);
        problems.push_back(message);
    }
    return problems;
}

std::optional<SetAsideReport> checkDatabaseFileBeforeOpen(const std::string& file, const Clock& clock)
{
    const fs::path path = pathFromUtf8(file);
    const fs::path folder = path.parent_path();
    fs::path wal = path;
    wal += "-wal";
    fs::path shm = path;
    shm += "-shm";

    std::error_code ec;
    const bool fileExists = fs::is_regular_file(path, ec);
    if (fileExists && fs::file_size(path, ec) == 0 && !ec) {
        // SQLite would take an empty file for a new shop (and delete a change file beside it
        // unread). Only a first start that was cut off leaves one with nothing else around.
        if (folderHoldsProblemLog(folder) || isNonEmptyFile(wal))
            throw EmptyDatabaseFileError(
                "The database file " + utf8FromPath(path) +
                " is empty (0 bytes), but this folder has been used by the shop before. It was not "
                "opened as a new shop, and nothing in the folder was changed.");
        return std::nullopt;
    }
    // Without a change file the file is what SQLite reads, and the opening cannot merge anything
    // into it; a program that closed normally leaves none, so a normal start checks nothing.
    if (!fileExists || !isNonEmptyFile(wal))
        return std::nullopt;

    const bool shmWasThere = isThere(shm);
    const std::vector<std::string> withChanges = checkFileReadOnly(file);
    if (withChanges.empty())
        return std::nullopt;

    const std::string stamp = dateStamp(clock);
    std::vector<Moved> moved;
    for (const fs::path& side : {wal, shm}) {
        if (!isThere(side))
            continue;
        if (side == shm && !shmWasThere) {
            // Made by the check itself: nothing of the shop's is in it.
            fs::remove(side, ec);
            continue;
        }
        const fs::path to = setAsideName(side, stamp);
        fs::rename(side, to, ec);
        if (ec) {
            putBack(moved);
            throw DatabaseFileError("The database's change file " + utf8FromPath(wal.filename()) +
                                    " does not belong to it (" + firstProblem(withChanges) +
                                    "), and it could not be moved aside: " + ec.message() +
                                    ". Nothing in the folder was changed.");
        }
        moved.push_back({side, to});
    }

    std::vector<std::string> alone;
    try {
        alone = checkFileReadOnly(file);
    } catch (...) {
        putBack(moved);
        throw;
    }
    if (!alone.empty()) {
        putBack(moved);
        throw DatabaseFileError("The database file failed its check (" + firstProblem(withChanges) +
                                "), with its change file and without it (" + firstProblem(alone) +
                                "). Nothing in the folder was changed.");
    }

    SetAsideReport report;
    report.problem = firstProblem(withChanges);
    std::string names;
    for (const auto& m : moved) {
        report.movedTo.push_back(utf8FromPath(m.to));
        if (!names.empty())
            names += " and ";
        names += "\"" + utf8FromPath(m.from.filename()) + "\" as \"" + utf8FromPath(m.to.filename()) + "\"";
    }
    report.message =
        "A leftover change file beside the shop's database did not belong to it: with it, the database "
        "failed its check (" +
        report.problem + "). It was set aside, " + names + ", in " + utf8FromPath(folder) +
        ", and the shop was opened without it. The shop's own file was not changed. Keep the set-aside "
        "file until you are sure nothing is missing.";
    return report;
}

} // namespace vp::db
