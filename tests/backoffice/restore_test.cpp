/*
 * Checks the two halves of a restore. stageRestore examines a chosen file and puts the plain
 * database in the support folder under kRestoreFileName; applyPendingRestore, run at the next
 * start, moves it into the place of the live database. The shop name tells the outcomes apart, as
 * the backup says one name and the crashed copy another. Tests work on fresh copies of the crashed
 * folder, since both the start step and opening a database change the files there.
 */
#include "backoffice/restore.h"

#include "backup_test_support.h"
#include "backoffice/gzip_files.h"
#include "database/data_folder_lock.h"
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

namespace vp::backoffice {
namespace {

namespace fs = std::filesystem;
using namespace vp::test;

// A shop whose backup says "Restored" and whose live database, left as a crash leaves it (with
// its "-wal" and "-shm"), says "Old".
class Restore : public testing::Test, public BackupFixture {
public:
    // The order matters: the backup is written while the first name is stored, and only then is
    // the name changed. Taken later, the backup would hold the same name as the live files and no
    // test could tell which one it had opened.
    Restore()
    {
        setSetting("shop_name", "Restored");
        backup = run([&](sql::Connection& c) { return writeBackup(c, backupFolder, place); });
        plainBackup = tmp.path() + "/shop.db";
        writeFile(plainBackup, gunzipped(readFile(backup)));
        setSetting("shop_name", "Old");
        // A second folder holds a copy of the live files taken while the database is open.
        crashed = tmp.path() + "/crashed";
        fs::create_directories(crashed);
        for (const char* suffix : {"", "-wal", "-shm"})
            if (fs::exists(databaseFile() + suffix))
                fs::copy_file(databaseFile() + suffix, crashed + "/vostrapine.sqlite" + suffix);
    }

    // A fresh copy of the crashed files to work on.
    std::string crashedShop(const std::string& name)
    {
        const std::string folder = tmp.path() + "/" + name;
        // Lets a test ask for the same name again, as the loops do, without finding files from the
        // previous round.
        fs::remove_all(folder);
        fs::copy(crashed, folder);
        return folder;
    }

    // Opens the database for real, so SQLite takes in a log lying beside it and may add or remove
    // side files. Checks on the files in a folder therefore come before this call, or it is given
    // a copy.
    static std::optional<std::string> shopName(const std::string& folder)
    {
        ManualClock clock;
        auto c = sql::Connection::open(folder + "/vostrapine.sqlite", clock);
        const auto check = c->query("PRAGMA integrity_check");
        EXPECT_EQ(check.at(0).text(0), "ok");
        return db::readSetting(*c, "shop_name");
    }

    // The files of a shop folder, without the data folder's lock file.
    static std::vector<std::string> shopFiles(const std::string& folder)
    {
        // The start step takes the folder's lock and its file may stay behind, which says nothing
        // about the restore.
        auto names = fileNames(folder);
        std::erase(names, std::string("vostrapine.lock"));
        return names;
    }

    std::string backup;
    std::string plainBackup;
    std::string crashed;
};

TEST_F(Restore, TheCrashedCopyHasItsOwnWriteAheadLog)
{
    // The fault the start step guards against needs a real "-wal" beside the old database.
    ASSERT_TRUE(fs::exists(crashed + "/vostrapine.sqlite-wal"));
    ASSERT_GT(fs::file_size(crashed + "/vostrapine.sqlite-wal"), 0u);
    // Reads from a separate copy, so the crashed folder keeps its log for the tests that copy it
    // later.
    EXPECT_EQ(shopName(crashedShop("look")), "Old");
}

TEST_F(Restore, OnlyWholeSoundVostrapineDatabasesAreStaged)
{
    const std::string gz = readFile(backup);
    const std::string plain = readFile(plainBackup);
    std::string damagedGz = gz;
    // XOR with a value other than zero always changes the byte, whatever it was.
    damagedGz[gz.size() / 2] ^= 0x5A;
    std::string damagedPlain = plain;
    // Overwrites the second quarter of the file and leaves the header as it was, so looking at the
    // header alone would not reveal the damage.
    for (std::size_t i = plain.size() / 4; i < plain.size() / 2; ++i)
        damagedPlain[i] = '\x7F';
    // A sound SQLite file with a version other than zero but none of the shop's tables, so it has
    // to be refused for what it contains.
    std::string notOurs;
    {
        const std::string path = tmp.path() + "/other.sqlite";
        sqlite3* raw = nullptr;
        sqlite3_open(path.c_str(), &raw);
        sqlite3_exec(raw, "PRAGMA user_version = 3; CREATE TABLE photos(id, name);", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        notOurs = readFile(path);
    }
    std::string versionZero = plain;
    // user_version is the big-endian number at offset 60 of the header.
    versionZero[60] = versionZero[61] = versionZero[62] = versionZero[63] = '\0';

    struct Case {
        const char* name;
        std::string bytes;
        bool staged;
    };
    // The 19-byte text is given its length because it holds a zero byte; without the length it
    // would end after the 15 characters before that byte. Cutting the last 8 bytes of a gzip file
    // takes away its checksum and size but leaves the compressed data whole, so unpacking alone
    // does not show that the end is missing.
    const std::vector<Case> cases{
        {"gzip backup", gz, true},
        {"plain database", plain, true},
        {"19 bytes", std::string("SQLite format 3\0abc", 19), false},
        {"gzip of text", gzipped(std::string(100, 'x')), false},
        {"gzip cut after the header", gz.substr(0, 20), false},
        {"gzip cut at a third", gz.substr(0, gz.size() / 3), false},
        {"gzip cut at two thirds", gz.substr(0, gz.size() * 2 / 3), false},
        {"gzip without its trailer", gz.substr(0, gz.size() - 8), false},
        {"gzip one byte short", gz.substr(0, gz.size() - 1), false},
        {"gzip damaged in the middle", damagedGz, false},
        {"plain cut in half", plain.substr(0, plain.size() / 2), false},
        {"plain cut to its first page", plain.substr(0, 4096), false},
        {"plain damaged", damagedPlain, false},
        {"gzip of a cut database", gzipped(plain.substr(0, plain.size() / 2)), false},
        {"another program's database", notOurs, false},
        {"version 0", versionZero, false},
    };
    const std::string support = tmp.paths().applicationSupportFolder();
    const std::string staged = support + "/" + kRestoreFileName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the result of the case before, so the checks below speak of this case alone.
        fs::remove(staged);
        const std::string source = tmp.path() + "/chosen.bin";
        writeFile(source, c.bytes);
        if (c.staged) {
            EXPECT_NO_THROW(stageRestore(source, support));
            // Both accepted forms have to end as the same bytes: the gzip backup is unpacked and
            // the plain database is copied unchanged.
            EXPECT_EQ(readFile(staged), plain);
        } else {
            EXPECT_THROW(stageRestore(source, support), NotABackup);
            EXPECT_FALSE(fs::exists(staged));
        }
        EXPECT_FALSE(fs::exists(staged + ".partial"));
        // Checking never leaves side files beside the working file or the staged one.
        EXPECT_FALSE(fs::exists(staged + "-wal"));
        EXPECT_FALSE(fs::exists(staged + ".partial-shm"));
    }
}

// The working name is taken by a folder that has another folder inside, so it can neither be
// opened as a file nor removed by a simple delete.
TEST_F(Restore, AFileThatCannotBeWrittenLeavesNothingAndTheDatabaseUntouched)
{
    const std::string support = tmp.paths().applicationSupportFolder();
    const std::string before = readFile(databaseFile());
    // The working file's place is taken, as a full disk would refuse the write.
    fs::create_directories(support + "/" + kRestoreFileName + ".partial/blocked");
    // NotABackup is caught first; behind the general handler it would go unnoticed if it derives
    // from runtime_error. A user must not be told that a good backup is bad because the disk
    // refused a write.
    try {
        stageRestore(backup, support);
        ADD_FAILURE() << "staged";
    } catch (const NotABackup&) {
        ADD_FAILURE() << "a write failure is not a bad file";
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(fs::exists(support + "/" + kRestoreFileName));
    EXPECT_EQ(readFile(databaseFile()), before);
}

TEST_F(Restore, TheStartStepReplacesTheDatabaseAndItsOldLog)
{
    const std::string shop = crashedShop("shop");
    stageRestore(backup, shop);
    applyPendingRestore(shop);
    // Just the database may remain. The old log holds changes to the database that was replaced
    // and must not lie beside the new one.
    EXPECT_EQ(shopFiles(shop), std::vector<std::string>{"vostrapine.sqlite"});
    EXPECT_EQ(shopName(shop), "Restored");
}

TEST_F(Restore, TheStartStepLeavesTheShopAloneWithoutAGoodStagedFile)
{
    struct Case {
        const char* name;
        std::optional<std::string> staged; // the staged file's bytes, none for no file
    };
    const std::string plain = readFile(plainBackup);
    // The bad bytes are written straight into place without stageRestore, so the start step has to
    // examine the staged file again by itself.
    for (const Case& c : {Case{"nothing staged", std::nullopt}, Case{"cut", plain.substr(0, plain.size() / 2)},
                          Case{"garbage", std::string(5000, 'g')}}) {
        SCOPED_TRACE(c.name);
        const std::string shop = crashedShop("shop");
        if (c.staged)
            writeFile(shop + "/" + kRestoreFileName, *c.staged);
        applyPendingRestore(shop);
        // The unusable file is removed, so the next start does not meet it again.
        EXPECT_FALSE(fs::exists(shop + "/" + kRestoreFileName));
        EXPECT_TRUE(fs::exists(shop + "/vostrapine.sqlite-wal"));
        EXPECT_EQ(shopName(shop), "Old");
    }
}

TEST_F(Restore, AMissingDatabaseIsRebuiltFromTheAutomaticCopyOnly)
{
    const std::string empty = tmp.path() + "/empty";
    fs::create_directories(empty);
    // With neither a database nor an automatic copy there is nothing to rebuild from, and the step
    // must not create a file of its own.
    applyPendingRestore(empty);
    EXPECT_TRUE(shopFiles(empty).empty());

    const std::string lost = tmp.path() + "/lost";
    fs::create_directories(lost + "/backup");
    // The automatic copy is the gzip form, so the start step has to unpack it before it can serve
    // as the database.
    fs::copy_file(backup, autoBackupPath(lost));
    applyPendingRestore(lost);
    EXPECT_EQ(shopName(lost), "Restored");

    // With the database there the automatic copy is not looked at.
    const std::string shop = crashedShop("shop");
    fs::create_directories(shop + "/backup");
    fs::copy_file(backup, autoBackupPath(shop));
    applyPendingRestore(shop);
    EXPECT_EQ(shopName(shop), "Old");
}

TEST_F(Restore, TheStartStepStoppedAfterAnyMoveFinishesOnTheNextStart)
{
    // Each round stops one callback later than the round before. If the step calls back three
    // times, rounds 1 to 3 are cut short and round 4 runs to its end, which leaves the loop; a new
    // move is covered without changing the test.
    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE(stopAt);
        const std::string shop = crashedShop("shop");
        stageRestore(backup, shop);
        int moves = 0;
        // Not derived from std::exception, so a handler for ordinary errors inside the step cannot
        // swallow it.
        struct Stop {};
        bool stopped = false;
        try {
            applyPendingRestore(shop, [&] {
                if (++moves == stopAt)
                    throw Stop{};
            });
        } catch (const Stop&) {
            stopped = true;
        }
        // Whatever the crash left, a database in place opens sound: it never lies next to
        // another database's log.
        if (fs::exists(shop + "/vostrapine.sqlite")) {
            // Opening the database in place could take in its log and tidy up the folder, and the
            // next start would no longer meet what the stop left behind. The look is therefore
            // taken at a copy.
            const std::string copy = tmp.path() + "/opened-between";
            fs::remove_all(copy);
            fs::copy(shop, copy);
            const auto name = shopName(copy);
            EXPECT_TRUE(name == "Old" || name == "Restored") << (name ? *name : "none");
        }
        // The second start gets no callback and has to finish from whatever files it finds.
        applyPendingRestore(shop);
        EXPECT_EQ(shopFiles(shop), std::vector<std::string>{"vostrapine.sqlite"});
        EXPECT_EQ(shopName(shop), "Restored");
        if (!stopped)
            break;
    }
}

TEST_F(Restore, StoppedBeforeTheRenameAndTheStagedFileLostTheOldShopIsWhole)
{
    const std::string shop = crashedShop("shop");
    stageRestore(backup, shop);
    struct Stop {};
    // Throws at the first callback, the earliest point at which the step can be interrupted.
    EXPECT_THROW(applyPendingRestore(shop, [] { throw Stop{}; }), Stop);
    fs::remove(shop + "/" + kRestoreFileName);
    applyPendingRestore(shop);
    // The log is gone, yet the name stored last can still be read, so its changes must have
    // reached the database file and not been thrown away with it.
    EXPECT_EQ(shopFiles(shop), std::vector<std::string>{"vostrapine.sqlite"});
    EXPECT_EQ(shopName(shop), "Old");
}

TEST_F(Restore, TheStartStepWaitsForNoOtherCopyOfTheProgram)
{
    const std::string shop = crashedShop("shop");
    stageRestore(backup, shop);
    // Holds the folder's lock until the test ends, as a second running program would. The start
    // step has to fail at once and leave both the staged file and the old log for a later start.
    const auto other = db::DataFolderLock::acquire(shop);
    EXPECT_THROW(applyPendingRestore(shop), db::AlreadyRunningError);
    EXPECT_TRUE(fs::exists(shop + "/" + kRestoreFileName));
    EXPECT_TRUE(fs::exists(shop + "/vostrapine.sqlite-wal"));
}

TEST_F(Restore, TheReplacingRestoreIsTheOwnersAndTheSetUpOneOnlyForAShopWithoutStaff)
{
    // The last argument tells the two kinds apart: true replaces a working shop and needs the
    // owner, false is the restore during set-up, which has no signed-in user.
    run([&](sql::Connection& c) {
        EXPECT_NO_THROW(requireRestoreAllowed(c, owner, true));
        for (const auto& who : {std::optional<db::User>(manager), std::optional<db::User>(cashier),
                                std::optional<db::User>()})
            EXPECT_THROW(requireRestoreAllowed(c, who, true), shell::PermissionError);
        EXPECT_THROW(requireRestoreAllowed(c, std::nullopt, false), shell::PermissionError);
        // The user rows stay in the table and are only marked as deleted; a shop with no other
        // users has to count as one without staff.
        c.execute("UPDATE users SET deleted_at = created_at");
        EXPECT_NO_THROW(requireRestoreAllowed(c, std::nullopt, false));
    });
}

} // namespace
} // namespace vp::backoffice
