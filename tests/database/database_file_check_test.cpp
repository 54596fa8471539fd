/*
 * Checks how a shop's database file is opened when something is wrong in its folder: change files
 * that belong elsewhere, change files left by a crash, damaged pages, or a file of zero bytes. The
 * helpers make a shop, capture the side files of a writer that is still connected, and plant those
 * bytes beside a closed shop. The shop is then opened through AppDatabase, and the tests compare
 * row counts, messages and the bytes on disk with those from before. A shop has to be closed
 * before its file is copied or compared, because until then part of its data may be in the change
 * file.
 */
#include "database/database_file_check.h"

#include "database/app_database.h"
#include "support/database_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vp::db {
namespace {

namespace fs = std::filesystem;
using sql::Connection;

// Milliseconds since the epoch. The time is fixed so that a test can work out the stamp in the
// names of files set aside.
constexpr std::int64_t kNow = 1'765'000'000'000;

// Throws when the file cannot be opened, so that a missing file is not taken for an empty one.
QByteArray bytesOf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read " + path);
    return file.readAll();
}

void writeBytes(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("Could not write " + path);
}

std::string inFolder(const test::TempDir& dir, const std::string& name)
{
    return dir.paths().applicationSupportFolder() + "/" + name;
}

std::string databaseIn(const test::TempDir& dir)
{
    return inFolder(dir, kDatabaseFileName);
}

// The files in the data folder whose names start with the prefix.
std::vector<std::string> filesStartingWith(const test::TempDir& dir, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir.paths().applicationSupportFolder()))
        if (const std::string name = entry.path().filename().string(); name.rfind(prefix, 0) == 0)
            out.push_back(name);
    // A directory iterator promises no order, so the names are sorted to compare with a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

// Writes the rows in one transaction. Keys are the tag plus a number, so a new tag adds exactly
// `rows` rows while a repeated one replaces its old rows. Each value is over 300 bytes to make the
// file span many pages: 500 rows hold more than 150,000 bytes, over 36 pages of 4096.
void addRows(Connection& c, const std::string& tag, int rows)
{
    c.transaction([&] {
        for (int i = 0; i < rows; ++i)
            c.execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)",
                      {tag + std::to_string(i), std::string(300, static_cast<char>('a' + i % 26)) + tag});
    });
}

std::int64_t settingsRows(Connection& c)
{
    return test::rowCount(c, "settings");
}

// A shop made and closed by the program, with rows of its own: its file holds everything and
// no change file is left beside it. Returns its number of settings rows.
std::int64_t makeShop(const test::TempDir& dir, const std::string& tag, int rows)
{
    ManualClock clock(kNow);
    AppDatabase db(dir.paths(), clock);
    const auto count = test::await(db.run([&](Connection& c) {
        addRows(c, tag, rows);
        return settingsRows(c);
    }));
    db.closeDatabase();
    EXPECT_FALSE(fs::exists(databaseIn(dir) + "-wal"));
    return count;
}

struct SideFiles {
    QByteArray wal;
    QByteArray shm;
};

// What a program writing to `file` leaves beside it when it stops at this point: its change file
// and the change file's index, taken while its connection is still open. `checkpointFirst` folds
// the first rows into the file before the last ones are written, as a program that has run a
// while has done.
SideFiles sideFilesOfAWriter(const std::string& file, const std::string& tag, int rows, bool checkpointFirst)
{
    ManualClock clock(kNow);
    auto c = Connection::open(file, clock);
    sql::applyConnectionSettings(*c);
    addRows(*c, tag + "x", rows);
    // The truncating checkpoint empties the change file, so what is captured below holds the later
    // writes but not the first rows, which are already in the file.
    if (checkpointFirst)
        c->query("PRAGMA wal_checkpoint(TRUNCATE)");
    addRows(*c, tag + "y", rows);
    // Touches all rows, so the change file also carries new versions of pages that were in the
    // file before.
    c->execute("UPDATE settings SET value = value || 'z'");
    // Both files are read into memory before `c` is destroyed; when the last connection closes,
    // SQLite normally folds the change file into the database and deletes it.
    return {bytesOf(file + "-wal"), bytesOf(file + "-shm")};
}

struct OpenResult {
    // Stays at -1 when the read fails, which no real count can be.
    std::int64_t settings = -1;
    std::string failure;
    std::vector<std::string> notices;
};

// Opens the shop in `dir` as the program does, reads it and closes it again.
OpenResult openShop(const test::TempDir& dir)
{
    ManualClock clock(kNow);
    OpenResult result;
    // The callback writes into `result`, which is declared first and so outlives the database.
    AppDatabase db(dir.paths(), clock, {}, [&](const std::string& message) { result.notices.push_back(message); });
    try {
        result.settings = test::await(db.run([](Connection& c) { return settingsRows(c); }));
    } catch (const std::exception& e) {
        result.failure = e.what();
    }
    // The notice travels through the event loop.
    test::pumpUntil([&] { return !result.notices.empty(); }, 500);
    // Closed before returning, so that callers can compare the files and open the folder again.
    db.closeDatabase();
    return result;
}

TEST(DatabaseFileCheck, AStrayChangeFileIsSetAsideAndTheShopsFileIsLeftAsItWas)
{
    struct Case {
        const char* what;
        // Makes the stray side files for the shop in the first folder, using the second folder.
        std::function<SideFiles(const test::TempDir& shop, const test::TempDir& other)> stray;
    };
    const Case cases[] = {
        {"the change file of a newer copy of the same file",
         [](const test::TempDir& shop, const test::TempDir& other) {
             // The copy starts out identical to the shop, then gains 400 rows folded into it and
             // 400 more that are left in its change file. That change file therefore follows on
             // from a state the shop's own file never had.
             fs::copy_file(databaseIn(shop), databaseIn(other));
             return sideFilesOfAWriter(databaseIn(other), "newer", 400, true);
         }},
        {"the change file of another shop",
         [](const test::TempDir&, const test::TempDir& other) {
             makeShop(other, "other", 900);
             return sideFilesOfAWriter(databaseIn(other), "other", 300, false);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        test::TempDir shop;
        test::TempDir other;
        const std::int64_t ownRows = makeShop(shop, "own", 500);
        const SideFiles stray = k.stray(shop, other);
        // An empty change file would have nothing to apply, and the case would prove nothing.
        ASSERT_GT(stray.wal.size(), 0);
        const QByteArray before = bytesOf(databaseIn(shop));
        writeBytes(databaseIn(shop) + "-wal", stray.wal);
        writeBytes(databaseIn(shop) + "-shm", stray.shm);

        const OpenResult opened = openShop(shop);
        EXPECT_EQ(opened.failure, "");
        EXPECT_EQ(opened.settings, ownRows) << "the shop opens with its own rows only";
        EXPECT_EQ(bytesOf(databaseIn(shop)), before) << "the shop's file was rewritten";

        // The trailing dash leaves out the database itself but takes in side files under their
        // ordinary names, so the exact list below also shows that none of those remain.
        const auto setAside = filesStartingWith(shop, std::string(kDatabaseFileName) + "-");
        // The stamp is the clock's local time.
        const std::string stamp =
            QDateTime::fromMSecsSinceEpoch(kNow).toLocalTime().toString("yyyyMMdd-HHmmss").toStdString();
        const std::string walName = std::string(kDatabaseFileName) + "-wal.set-aside-" + stamp;
        const std::string shmName = std::string(kDatabaseFileName) + "-shm.set-aside-" + stamp;
        EXPECT_EQ(setAside, (std::vector<std::string>{shmName, walName}));
        EXPECT_EQ(bytesOf(inFolder(shop, walName)), stray.wal) << "the stray change file is kept as it was";

        // Has to stop the test on failure, because the first notice is read next.
        ASSERT_EQ(opened.notices.size(), 1u);
        const std::string& notice = opened.notices[0];
        for (const std::string& part : {walName, shmName, shop.paths().applicationSupportFolder(),
                                        std::string("did not belong to it"), std::string("was not changed")})
            EXPECT_NE(notice.find(part), std::string::npos) << part << " missing from: " << notice;

        // The next start finds nothing to set aside.
        const OpenResult again = openShop(shop);
        EXPECT_EQ(again.settings, ownRows);
        EXPECT_TRUE(again.notices.empty());
        EXPECT_EQ(bytesOf(databaseIn(shop)), before);
    }
}

TEST(DatabaseFileCheck, TheShopsOwnChangeFileAfterACrashIsKept)
{
    test::TempDir shop;
    test::TempDir crashed;
    const std::int64_t ownRows = makeShop(shop, "own", 200);
    {
        // The program stops while its connection is open: file, change file and index are what
        // it leaves.
        ManualClock clock(kNow);
        auto c = Connection::open(databaseIn(shop), clock);
        sql::applyConnectionSettings(*c);
        addRows(*c, "late", 30);
        // The empty suffix copies the database file itself. All three are copied while `c` is
        // open, since closing it would fold the change file in and leave no trace of a crash.
        for (const char* suffix : {"", "-wal", "-shm"})
            writeBytes(databaseIn(crashed) + suffix, bytesOf(databaseIn(shop) + suffix));
    }
    const OpenResult opened = openShop(crashed);
    EXPECT_EQ(opened.failure, "");
    // The 30 "late" keys differ from the "own" keys, so they all add to the count. They had been
    // committed but were still in the change file.
    EXPECT_EQ(opened.settings, ownRows + 30) << "the last commits are kept";
    EXPECT_TRUE(opened.notices.empty());
    // The dot after "-wal" matches names that were set aside, not an ordinary change file.
    EXPECT_TRUE(filesStartingWith(crashed, std::string(kDatabaseFileName) + "-wal.").empty());
}

TEST(DatabaseFileCheck, AFileDamagedWithAndWithoutTheChangeFileIsNotTouched)
{
    test::TempDir shop;
    test::TempDir other;
    makeShop(shop, "own", 500);
    // Pages 2 to 4 overwritten.
    QByteArray damaged = bytesOf(databaseIn(shop));
    ASSERT_GT(damaged.size(), 5 * 4096);
    // Bytes 4096 to 16383 are replaced in place. The first page, with the file's header, and the
    // total size stay as they were, so the damage does not show from those.
    damaged.replace(4096, 3 * 4096, QByteArray(3 * 4096, char(0x5a)));
    writeBytes(databaseIn(shop), damaged);
    makeShop(other, "other", 50);
    const SideFiles stray = sideFilesOfAWriter(databaseIn(other), "other", 20, false);
    writeBytes(databaseIn(shop) + "-wal", stray.wal);

    const OpenResult opened = openShop(shop);
    EXPECT_NE(opened.failure.find("failed its check"), std::string::npos) << opened.failure;
    EXPECT_NE(opened.failure.find("Nothing in the folder was changed"), std::string::npos) << opened.failure;
    EXPECT_EQ(bytesOf(databaseIn(shop)), damaged);
    // Setting the change file aside does not help when the database is damaged without it too, so
    // both files must end up as they were found.
    EXPECT_EQ(bytesOf(databaseIn(shop) + "-wal"), stray.wal) << "the change file is back under its name";
    EXPECT_TRUE(filesStartingWith(shop, std::string(kDatabaseFileName) + "-wal.").empty());
}

TEST(DatabaseFileCheck, AnEmptyFileIsANewShopOnlyWhereNothingElseHasRun)
{
    // A problem log or a change file shows that the program has run here before, so an empty
    // database then means lost data and not a first start.
    struct Case {
        const char* what;
        bool problemLog;
        bool changeFile;
        bool newShop;
    };
    const Case cases[] = {
        {"nothing else in the folder: a first start was cut off", false, false, true},
        {"the problem log beside it", true, false, false},
        {"a change file beside it", false, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        test::TempDir shop;
        writeBytes(databaseIn(shop), {});
        if (k.problemLog) {
            fs::create_directories(inFolder(shop, "logs"));
            writeBytes(inFolder(shop, "logs/vostrapine.log"), "2026-01-02T10:00:00 [error] something\n");
        }
        // Filler bytes, not a real change file; its presence is what counts, and the same bytes
        // must still be there afterwards.
        const QByteArray wal = QByteArray(4096, char(0x11));
        if (k.changeFile)
            writeBytes(databaseIn(shop) + "-wal", wal);

        ManualClock clock(kNow);
        AppDatabase db(shop.paths(), clock);
        if (k.newShop) {
            EXPECT_EQ(test::await(db.run([](Connection& c) { return test::shopCounts(c); })), test::oneSeed());
            continue;
        }
        try {
            test::await(db.run([](Connection& c) { return settingsRows(c); }));
            ADD_FAILURE() << "an empty file was opened as a new shop";
        } catch (const EmptyDatabaseFileError& e) {
            EXPECT_NE(std::string(e.what()).find("is empty (0 bytes)"), std::string::npos) << e.what();
        }
        db.closeDatabase();
        // Seeding a new shop would have made the file grow, so zero bytes show that the refusal
        // came before any write.
        EXPECT_EQ(fs::file_size(databaseIn(shop)), 0u);
        if (k.changeFile)
            EXPECT_EQ(bytesOf(databaseIn(shop) + "-wal"), wal);
    }
}

} // namespace
} // namespace vp::db
