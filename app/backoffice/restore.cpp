#include "backoffice/restore.h"

#include "backoffice/durable_files.h"
#include "backoffice/gzip_files.h"
#include "database/app_database.h"
#include "database/data_folder_lock.h"
#include "database/search_index.h"
#include "database/tables/all_tables.h"
#include "shell/permissions.h"

#include <QFile>
#include <QUrl>

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

namespace vp::backoffice {

namespace fs = std::filesystem;

namespace {

// The side files SQLite keeps beside a database.
constexpr std::array<const char*, 3> kSideSuffixes{"-journal", "-wal", "-shm"};
constexpr const char* kStagingSuffix = ".partial";
constexpr std::int64_t kShortestBackup = 20;

bool exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// The tables every shop has had since the first version of the database.
std::vector<std::string> firstVersionTables()
{
    return {db::Customer::table().name,  db::Service::table().name,   db::GarmentType::table().name,
            db::Price::table().name,     db::Setting::table().name,   db::Order::table().name,
            db::OrderItem::table().name, db::Payment::table().name};
}

void copyWhole(const std::string& source, const std::string& target)
{
    QFile in(QString::fromStdString(source));
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read " + source + ": " + in.errorString().toStdString());
    QFile out(QString::fromStdString(target));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Could not write " + target + ": " + out.errorString().toStdString());
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const qint64 got = in.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0)
            throw std::runtime_error("Could not read " + source + ": " + in.errorString().toStdString());
        if (got == 0)
            break;
        if (out.write(buffer.data(), got) != got)
            throw std::runtime_error("Could not write " + target + ": " + out.errorString().toStdString());
    }
    flushToDisk(out);
    out.close();
}

bool checksOut(const std::string& path)
{
    try {
        checkRestorableDatabase(path);
        return true;
    } catch (const NotABackup&) {
        return false;
    }
}

void step(const std::function<void()>& afterMove)
{
    if (afterMove)
        afterMove();
}

// Folds the database's log and journal into the file itself and leaves it without side files,
// so the file alone is the whole old shop until the restored one replaces it in one rename.
// False when SQLite cannot open it as a database (then its side files are worth nothing).
bool makeSelfContained(const std::string& database)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (opened != SQLITE_OK)
        return false;
    sqlite3_stmt* rawStmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA journal_mode = DELETE", -1, &rawStmt, nullptr) != SQLITE_OK)
        return false;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(rawStmt, sqlite3_finalize);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw std::runtime_error("The database " + database + " is in use");
    if (rc != SQLITE_ROW)
        return false;
    const auto* mode = sqlite3_column_text(stmt.get(), 0);
    if (!mode || std::string(reinterpret_cast<const char*>(mode)) != "delete")
        throw std::runtime_error("The database " + database + " could not leave its write-ahead log");
    return true;
}

} // namespace

std::string autoBackupPath(const std::string& supportFolder)
{
    return (fs::path(supportFolder) / "backup" / "vostrapine-auto.sqlite.gz").string();
}

void checkRestorableDatabase(const std::string& path)
{
    // immutable: read as it lies, with no locks and no "-wal" or "-shm" made beside it.
    const std::string uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString() +
                            "?mode=ro&immutable=1";
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (opened != SQLITE_OK)
        throw NotABackup();
    auto single = [&](const char* sql, const std::string& argument = {}) -> std::optional<std::string> {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
            throw NotABackup();
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
        if (!argument.empty())
            sqlite3_bind_text(stmt.get(), 1, argument.c_str(), -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            return std::nullopt;
        if (rc != SQLITE_ROW)
            throw NotABackup();
        const auto* text = sqlite3_column_text(stmt.get(), 0);
        return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    };
    if (single("PRAGMA integrity_check") != "ok")
        throw NotABackup();
    const auto version = single("PRAGMA user_version");
    if (!version || std::stoll(*version) < 1)
        throw NotABackup();
    for (const auto& table : firstVersionTables()) {
        if (!single("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", table))
            throw NotABackup();
    }
}

void prepareRestore(const std::string& source, const std::string& supportFolder)
{
    const std::string staging = (fs::path(supportFolder) / kRestoreFileName).string() + kStagingSuffix;
    try {
        std::error_code ec;
        const auto size = fs::file_size(source, ec);
        if (ec)
            throw std::runtime_error("Could not read " + source + ": " + ec.message());
        if (static_cast<std::int64_t>(size) < kShortestBackup)
            throw NotABackup();
        if (isGzip(firstBytes(source, 2))) {
            try {
                gunzipInto(source, staging);
            } catch (const DamagedGzip&) {
                throw NotABackup();
            }
        } else {
            copyWhole(source, staging);
        }
        checkRestorableDatabase(staging);
    } catch (...) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        throw;
    }
}

void commitRestore(const std::string& supportFolder)
{
    const std::string target = (fs::path(supportFolder) / kRestoreFileName).string();
    replaceFile(target + kStagingSuffix, target);
}

void dropPreparedRestore(const std::string& supportFolder)
{
    removeIfPresent((fs::path(supportFolder) / kRestoreFileName).string() + kStagingSuffix);
}

void stageRestore(const std::string& source, const std::string& supportFolder)
{
    prepareRestore(source, supportFolder);
    commitRestore(supportFolder);
}

void dropStagedRestore(const std::string& supportFolder)
{
    removeIfPresent((fs::path(supportFolder) / kRestoreFileName).string());
}

void applyPendingRestore(const std::string& supportFolder, const std::function<void()>& afterMove)
{
    const std::string database = (fs::path(supportFolder) / db::kDatabaseFileName).string();
    const std::string restore = (fs::path(supportFolder) / kRestoreFileName).string();
    // No other copy of the program may have the database open while it is replaced.
    const auto hold = db::DataFolderLock::acquire(supportFolder);
    // A working file of a staging that never finished is never a restore.
    removeIfPresent(restore + kStagingSuffix);

    if (!exists(restore)) {
        const std::string autoCopy = autoBackupPath(supportFolder);
        if (exists(database) || !exists(autoCopy))
            return;
        try {
            stageRestore(autoCopy, supportFolder);
        } catch (const NotABackup&) {
            return;
        }
    }
    if (!checksOut(restore)) {
        removeIfPresent(restore);
        step(afterMove);
        return;
    }
    // Until the rename below the old database stays whole where it is: first on its own, with
    // its log folded in, so no side file is left that the restored file could meet.
    if (exists(database)) {
        // An old database SQLite cannot open is replaced as it is; its side files go with it.
        makeSelfContained(database);
        step(afterMove);
    }
    // What is left beside the database now belongs to no readable state of it (the log was
    // folded in, or the database is gone or unreadable): the restored file must not meet it.
    for (const char* suffix : kSideSuffixes) {
        if (exists(database + suffix)) {
            removeIfPresent(database + suffix);
            step(afterMove);
        }
    }
    db::removeSearchIndexFiles(supportFolder);
    replaceFile(restore, database);
    step(afterMove);
}

void requireRestoreAllowed(sql::Connection& c, const std::optional<db::User>& actor, bool replacing)
{
    if (replacing) {
        shell::requireOwner(c, actor, "restore a backup");
        return;
    }
    const auto staff = c.query("SELECT 1 FROM users WHERE deleted_at IS NULL LIMIT 1");
    if (!staff.empty())
        throw shell::PermissionError(
            "This shop already has staff. The owner can restore a backup from Backup & restore.");
}

} // namespace vp::backoffice
