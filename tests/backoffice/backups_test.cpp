/*
 * Checks backups from naming and due times through to the files on disk, with the clock held at a
 * known moment. Tests prepare the folder and settings, call the backup functions on the database
 * worker, then inspect the folder, the decompressed bytes and the stored last backup time. Failure
 * cases also check that the temporary folder is empty and the old time is kept. The manual,
 * automatic and before-join paths are compared for what each one may refuse, swallow or change.
 */
#include "backoffice/backups.h"

#include "backup_test_support.h"
#include "backoffice/gzip_files.h"
#include "shell/permissions.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <filesystem>
#include <thread>

namespace vp::backoffice {
namespace {

namespace fs = std::filesystem;
using namespace vp::test;

// 2025-12-06 05:46:40 UTC, 06:46 in Lagos.
constexpr std::int64_t kNow = DatabaseFixture::kDefaultNowMs;
// The LL keeps the products in 64 bits: 365 * 24 * kHour is 31,536,000,000, too large for 32 bits.
constexpr std::int64_t kHour = 60LL * 60 * 1000;

class Backups : public testing::Test, public BackupFixture {};

TEST_F(Backups, NamesAndTimesAreTheShopsLocalTime)
{
    EXPECT_EQ(backupFileName(kNow, shopZone()), "vostrapine-backup-2025-12-06-0646.sqlite.gz");
    EXPECT_EQ(safetyCopyFileName(kNow, shopZone()), "vostrapine-before-sync-2025-12-06-0646.sqlite.gz");
    EXPECT_EQ(backupTimeText(kNow, shopZone()), "2025-12-06T06:46:40.000");
    // The text carries no offset, so it gives the same moment back only when read in the zone it
    // was written in.
    EXPECT_EQ(readBackupTime(backupTimeText(kNow, shopZone()), shopZone()), kNow);
}

TEST_F(Backups, AutomaticBackupIsDueAfterTwentyHoursOrWithAnUnreadableOrFutureTime)
{
    const QTimeZone zone = shopZone();
    struct Case {
        const char* name;
        std::optional<std::string> last;
        bool due;
    };
    // The edge is inclusive: exactly 20 hours is due, 19 hours 59 minutes is not. Times that
    // cannot be read count as due, so a spoilt setting leads to one extra backup and not to none.
    const std::vector<Case> cases{
        {"never", std::nullopt, true},
        {"unreadable", std::string("last tuesday"), true},
        {"empty", std::string(""), true},
        {"19 hours ago", backupTimeText(kNow - 19 * kHour, zone), false},
        {"a minute short of 20 hours", backupTimeText(kNow - 20 * kHour + 60'000, zone), false},
        {"20 hours ago", backupTimeText(kNow - 20 * kHour, zone), true},
        {"3 days ago", backupTimeText(kNow - 72 * kHour, zone), true},
        {"without milliseconds", std::string("2025-12-05T06:46:40"), true},
        {"with an offset, 2 hours ago", std::string("2025-12-06T05:26:40Z"), false},
        // A clock once ahead by a year must not stop backups for a year.
        {"a year ahead", backupTimeText(kNow + 365 * 24 * kHour, zone), true},
        {"an hour ahead", backupTimeText(kNow + kHour, zone), true},
    };
    // The case name is printed on failure, since the loop reports the same source line for each
    // case.
    for (const auto& c : cases)
        EXPECT_EQ(backupDue(c.last, kNow, zone), c.due) << c.name;
}

TEST_F(Backups, ABackupIsTheWholeDatabaseGzippedAndUpdatesTheLastBackupTime)
{
    setSetting("shop_name", "Sparkle Cleaners");
    const auto path = run([&](sql::Connection& c) { return backupNow(c, owner, backupFolder, place); });
    EXPECT_EQ(path, backupFolder + "/vostrapine-backup-2025-12-06-0646.sqlite.gz");
    const std::string bytes = readFile(path);
    ASSERT_TRUE(isGzip(bytes));
    const std::string data = gunzipped(bytes);
    // Stops here if decompression failed and gave an empty string, before the contents are
    // examined.
    ASSERT_GT(data.size(), 100u);
    // An SQLite file starts with this text and a zero byte; the 15 characters before the zero are
    // compared.
    EXPECT_EQ(data.substr(0, 15), "SQLite format 3");
    // SQLite stores text uncompressed in its pages, so a short setting can be found by searching
    // the raw bytes.
    EXPECT_NE(data.find("Sparkle Cleaners"), std::string::npos);
    EXPECT_EQ(setting(kLastBackupAtSetting), "2025-12-06T06:46:40.000");
    // Neither the snapshot nor the working file stays behind.
    EXPECT_EQ(fileNames(backupFolder), std::vector<std::string>{"vostrapine-backup-2025-12-06-0646.sqlite.gz"});
    EXPECT_TRUE(fileNames(place.temporaryFolder).empty());
}

TEST_F(Backups, TwoBackupsInOneMinuteLeaveOneFile)
{
    run([&](sql::Connection& c) { return backupNow(c, owner, backupFolder, place); });
    setSetting("shop_name", "Second");
    // The clock goes from 06:46:40 to 06:46:50. File names stop at the minute, so both backups get
    // the same name and the second must replace the first.
    clock.advance(10'000);
    run([&](sql::Connection& c) { return backupNow(c, owner, backupFolder, place); });
    const auto names = fileNames(backupFolder);
    ASSERT_EQ(names.size(), 1u);
    // Finding the changed shop name proves that the file left is the later one.
    EXPECT_NE(gunzipped(readFile(backupFolder + "/" + names[0])).find("Second"), std::string::npos);
}

TEST_F(Backups, PruningKeepsTheFourteenNewestAndNeverTheNewFileOrOtherFiles)
{
    // Fifteen old backups and the new one make 16. With 14 kept, days 1 and 2 must go. The
    // two-digit day makes the order of names the order of dates.
    for (int day = 1; day <= 15; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "vostrapine-backup-2025-11-%02d-0900.sqlite.gz", day);
        writeFile(backupFolder + "/" + name, "old");
    }
    // These two backup-like names carry dates older than the November files, so pruning by date
    // with a loose name match would delete them first.
    for (const char* other : {"vostrapine-backup-2025-10-01-0900.sqlite.gz.partial",
                              "vostrapine-before-sync-2025-01-01-0900.sqlite.gz", "holiday.jpg"})
        writeFile(backupFolder + "/" + other, "keep");
    // A folder whose name starts like a backup's must survive as well.
    fs::create_directories(backupFolder + "/vostrapine-backup-folder");

    const auto path = run([&](sql::Connection& c) { return backupNow(c, owner, backupFolder, place); });
    const auto names = fileNames(backupFolder);
    std::vector<std::string> backups;
    // Leaves out the names that share the prefix but are not finished backups, so the count below
    // covers just what pruning may touch.
    for (const auto& n : names)
        if (n.rfind("vostrapine-backup-", 0) == 0 && !n.ends_with(".partial") && n != "vostrapine-backup-folder")
            backups.push_back(n);
    ASSERT_EQ(backups.size(), 14u);
    // fileNames sorts, so the last entry has the latest date, which is the December backup just
    // made.
    EXPECT_EQ(backups.back(), fs::path(path).filename().string());
    // The new one and the 13 newest of November: days 3 to 15.
    EXPECT_EQ(backups.front(), "vostrapine-backup-2025-11-03-0900.sqlite.gz");
    for (const char* other : {"vostrapine-backup-2025-10-01-0900.sqlite.gz.partial",
                              "vostrapine-before-sync-2025-01-01-0900.sqlite.gz", "holiday.jpg", "vostrapine-backup-folder"})
        EXPECT_TRUE(fs::exists(backupFolder + "/" + other)) << other;
}

TEST_F(Backups, FourteenBackupsNamedInTheFutureDoNotMakePruningDeleteTheNewOne)
{
    // By name, the new December 2025 file is older than all 14 of these. Plain pruning of the
    // oldest of 15 would delete the backup that was just made.
    for (int day = 1; day <= 14; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "vostrapine-backup-2026-12-%02d-0900.sqlite.gz", day);
        writeFile(backupFolder + "/" + name, "ahead");
    }
    const auto path = run([&](sql::Connection& c) { return backupNow(c, owner, backupFolder, place); });
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fileNames(backupFolder).size(), 14u);
    // The oldest of the other files gives way instead, which brings the count back to 14.
    EXPECT_FALSE(fs::exists(backupFolder + "/vostrapine-backup-2026-12-01-0900.sqlite.gz"));
}

TEST_F(Backups, AutomaticBackupRunsOnlyWhenAFolderIsThereAndABackupIsDue)
{
    struct Case {
        const char* name;
        std::optional<std::string> folder; // none: not set
        std::optional<std::string> last;
        bool backs;
    };
    // "drive" is a marker for the fixture's folder, whose path is known only at run time; the
    // other folder texts are stored as they are.
    const std::vector<Case> cases{
        {"no folder", std::nullopt, std::nullopt, false},
        {"empty folder", std::string(""), std::nullopt, false},
        {"folder gone", std::string("/no/such/usb/stick"), std::nullopt, false},
        {"never backed up", std::string("drive"), std::nullopt, true},
        {"19 hours", std::string("drive"), backupTimeText(kNow - 19 * kHour, shopZone()), false},
        {"20 hours", std::string("drive"), backupTimeText(kNow - 20 * kHour, shopZone()), true},
        {"in the future", std::string("drive"), backupTimeText(kNow + 100 * kHour, shopZone()), true},
        {"unreadable", std::string("drive"), std::string("soon"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock does not move between cases, so a file left by one case would have the same
        // name as the next one's and spoil the count.
        for (const auto& n : fileNames(backupFolder))
            fs::remove(backupFolder + "/" + n);
        run([&](sql::Connection& conn) {
            // The rows are deleted, not blanked, because a missing setting and an empty one are
            // separate cases here.
            conn.execute("DELETE FROM settings WHERE key IN ('backup_folder', 'last_backup_at')");
            if (c.folder)
                db::writeSetting(conn, kBackupFolderSetting, *c.folder == "drive" ? backupFolder : *c.folder);
            if (c.last)
                db::writeSetting(conn, kLastBackupAtSetting, *c.last);
        });
        const auto made = run([&](sql::Connection& conn) { return autoBackupIfDue(conn, place); });
        EXPECT_EQ(made.has_value(), c.backs);
        EXPECT_EQ(fileNames(backupFolder).size(), c.backs ? 1u : 0u);
        if (c.backs)
            EXPECT_EQ(setting(kLastBackupAtSetting), backupTimeText(kNow, shopZone()));
        else
            EXPECT_EQ(setting(kLastBackupAtSetting), c.last);
    }
}

TEST_F(Backups, AFailingBackupLeavesNoWorkingFilesAndIsSilentOnlyWhenAutomatic)
{
    // The new file's name is taken by a folder, so the finished copy cannot be moved there.
    const std::string blocked = backupFolder + "/" + backupFileName(kNow, shopZone());
    // The inner folder keeps the blocking one from being empty, so a rename cannot replace it.
    fs::create_directories(blocked + "/inside");
    setSetting(kBackupFolderSetting, backupFolder);
    {
        ConsoleCapture console;
        std::optional<std::string> made;
        // The automatic path turns the failure into an empty result and a console line, so its
        // caller sees no exception.
        EXPECT_NO_THROW(made = run([&](sql::Connection& c) { return autoBackupIfDue(c, place); }));
        EXPECT_FALSE(made);
        const auto& lines = ConsoleCapture::lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("Auto backup failed: ", 0) == 0; }))
            << testing::PrintToString(lines);
    }
    // The same obstacle met through the manual path must reach the caller.
    EXPECT_THROW(run([&](sql::Connection& c) { return backupNow(c, owner, backupFolder, place); }), std::exception);
    // The blocking folder is the sole entry, so neither attempt left a partial file next to it.
    EXPECT_EQ(fileNames(backupFolder), std::vector<std::string>{fs::path(blocked).filename().string()});
    EXPECT_TRUE(fileNames(place.temporaryFolder).empty());
    // With no time recorded, the next automatic check finds a backup due again.
    EXPECT_EQ(setting(kLastBackupAtSetting), std::nullopt);
}

TEST_F(Backups, BackUpNowIntoAMissingFolderFailsAndKeepsTheOldBackupsAndTime)
{
    setSetting(kLastBackupAtSetting, "2025-12-01T09:00:00.000");
    // The folder is never created, and backupNow must fail instead of making it: a missing folder
    // may be a drive that is not plugged in.
    EXPECT_THROW(run([&](sql::Connection& c) { return backupNow(c, owner, tmp.path() + "/gone", place); }),
                 std::exception);
    EXPECT_EQ(setting(kLastBackupAtSetting), "2025-12-01T09:00:00.000");
    EXPECT_TRUE(fileNames(place.temporaryFolder).empty());
}

TEST_F(Backups, OnlyTheOwnerBacksUpOrChoosesTheFolder)
{
    // The last entry is an empty optional and stands for nobody being signed in; it must be
    // refused like the wrong roles.
    for (const auto& who : {std::optional<db::User>(manager), std::optional<db::User>(cashier),
                            std::optional<db::User>()}) {
        SCOPED_TRACE(who ? who->role : "nobody");
        EXPECT_THROW(run([&](sql::Connection& c) { return backupNow(c, who, backupFolder, place); }),
                     shell::PermissionError);
        EXPECT_THROW(run([&](sql::Connection& c) { chooseBackupFolder(c, who, "/tmp"); }), shell::PermissionError);
    }
    // Checked after all the refusals: none of them may have written a file or a setting before the
    // role was tested.
    EXPECT_TRUE(fileNames(backupFolder).empty());
    EXPECT_EQ(setting(kBackupFolderSetting), std::nullopt);
    // The same call succeeds for the owner, so the refusals above came from the role and not from
    // the folder.
    run([&](sql::Connection& c) { chooseBackupFolder(c, owner, backupFolder); });
    EXPECT_EQ(setting(kBackupFolderSetting), backupFolder);
}

TEST_F(Backups, TheSafetyCopyGoesToTheSupportFolderWithoutAFolderSetOrPruning)
{
    const std::string support = tmp.paths().applicationSupportFolder();
    // No backup folder setting is written in this test and no user is passed; the support folder
    // alone decides where the copy goes, in its "backup" subfolder.
    const auto path = run([&](sql::Connection& c) { return backupBeforeJoin(c, support, place); });
    EXPECT_EQ(path, support + "/backup/vostrapine-before-sync-2025-12-06-0646.sqlite.gz");
    EXPECT_EQ(gunzipped(readFile(path)).substr(0, 15), "SQLite format 3");
    // The safety copy must not count as a regular backup, or it would put off the next automatic
    // one by up to 20 hours.
    EXPECT_EQ(setting(kLastBackupAtSetting), std::nullopt);
}

TEST_F(Backups, TwoBackupsStartedTogetherEachLeaveAWholeFile)
{
    // Two threads stand for the hourly backup and the button in the same minute: each file
    // that stays must be whole.
    const std::string target = backupFolder + "/vostrapine-backup-same.sqlite.gz";
    // The result is not awaited yet, so this snapshot can overlap with the one made by the thread
    // below.
    auto first = db().run([&](sql::Connection& c) { writeGzipSnapshot(c, target, place.temporaryFolder); });
    std::exception_ptr failed;
    // The thread opens its own connection, because the first one is in use by the database worker.
    // An exception that left the thread function would end the whole process, so it is kept for
    // the test to check.
    std::thread other([&] {
        try {
            auto c = openDirect();
            writeGzipSnapshot(*c, target, place.temporaryFolder);
        } catch (...) {
            failed = std::current_exception();
        }
    });
    await(first);
    other.join();
    // Read after the join, so the thread has finished with the variable.
    EXPECT_FALSE(failed);
    EXPECT_EQ(gunzipped(readFile(target)).substr(0, 15), "SQLite format 3");
    // Both writers aim at one name, so one file remains. Working files shared between them could
    // mix their bytes, which the decompression above would show as an empty string.
    EXPECT_EQ(fileNames(backupFolder), std::vector<std::string>{"vostrapine-backup-same.sqlite.gz"});
}

} // namespace
} // namespace vp::backoffice
