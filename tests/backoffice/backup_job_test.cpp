/*
 * Runs the backup job against a real database worker and checks what it does to other jobs, to the
 * settings and to the folders. A planner gets the connection and decides what to back up, then a
 * copier does the slow work without the connection. The tests swap in their own copier to observe
 * or hold that second step, and wait for the job's result before looking at files.
 */
#include "backoffice/backup_job.h"

#include "backup_test_support.h"
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace vp::backoffice {
namespace {

namespace fs = std::filesystem;
using namespace vp::test;

class BackupJob : public testing::Test, public BackupFixture {
protected:
    BackupPlanner now(const std::optional<db::User>& who)
    {
        // The user and the place are copied into the planner, so it does not depend on the fixture
        // or the argument when the job calls it later.
        return [who, place = place](sql::Connection& c) { return planBackupNow(c, who, place); };
    }
};

TEST_F(BackupJob, TheDatabaseAnswersOtherJobsWhileTheBackupCopiesAndCompresses)
{
    setSetting(kBackupFolderSetting, backupFolder);
    setSetting("shop_name", "Sparkle Cleaners");
    std::atomic<bool> otherJobDone{false};
    // Starts as true so that the test also fails if the copier is never called.
    std::atomic<bool> copiedOnWorker{true};
    std::atomic<bool> sawOtherJob{false};
    // A job that returns its own thread gives the worker's identity to compare with.
    const auto worker = run([](sql::Connection&) { return QThread::currentThread(); });
    const BackupCopier waitingCopier = [&](const BackupPlan& plan, const BackupPlace& where) {
        copiedOnWorker = QThread::currentThread() == worker;
        // Holds the copy until a job submitted after it has finished on the worker; a copy on
        // the worker would wait here in vain.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The time limit turns a blocked worker into a failed expectation instead of a test that
        // hangs.
        while (!otherJobDone && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sawOtherJob = otherJobDone.load();
        copyBackup(plan, where);
    };
    // The order matters: the backup is submitted first, then the setting is read through the same
    // worker while the copier waits for the flag set below.
    auto backup = runBackupJob(db(), now(owner), place, waitingCopier);
    const auto name = run([](sql::Connection& c) { return db::readSetting(c, "shop_name"); });
    otherJobDone = true;
    const auto path = await(backup);

    EXPECT_EQ(name, "Sparkle Cleaners");
    EXPECT_FALSE(copiedOnWorker);
    EXPECT_TRUE(sawOtherJob);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, backupFolder + "/vostrapine-backup-2025-12-06-0646.sqlite.gz");
    EXPECT_NE(gunzipped(readFile(*path)).find("Sparkle Cleaners"), std::string::npos);
    EXPECT_EQ(setting(kLastBackupAtSetting), "2025-12-06T06:46:40.000");
    EXPECT_TRUE(fileNames(place.temporaryFolder).empty());
}

TEST_F(BackupJob, NoFolderYetMakesNothingAndCopiesNothing)
{
    bool copied = false;
    const auto path =
        await(runBackupJob(db(), now(owner), place, [&](const BackupPlan&, const BackupPlace&) { copied = true; }));
    EXPECT_FALSE(path);
    EXPECT_FALSE(copied);
    EXPECT_TRUE(fileNames(place.temporaryFolder).empty());
    EXPECT_EQ(setting(kLastBackupAtSetting), std::nullopt);
}

TEST_F(BackupJob, FailuresReachTheCallerAndLeaveTheOldStateAndNoWorkingFiles)
{
    setSetting(kBackupFolderSetting, backupFolder);
    // An older time is stored first, so a failure that wrongly updated it would show.
    setSetting(kLastBackupAtSetting, "2025-12-01T09:00:00.000");
    // A cashier is refused before any snapshot is taken.
    EXPECT_THROW(await(runBackupJob(db(), now(cashier), place)), shell::PermissionError);
    // The finished copy cannot be moved into place: the new file's name is taken by a folder.
    fs::create_directories(backupFolder + "/" + backupFileName(DatabaseFixture::kDefaultNowMs, shopZone()) + "/in");
    // The folder made above is not empty, so a file cannot replace it by a rename.
    EXPECT_THROW(await(runBackupJob(db(), now(owner), place)), std::exception);
    EXPECT_EQ(setting(kLastBackupAtSetting), "2025-12-01T09:00:00.000");
    EXPECT_TRUE(fileNames(place.temporaryFolder).empty());
    // The one name left is the blocking folder itself; no partial copy lies beside it.
    EXPECT_EQ(fileNames(backupFolder).size(), 1u);
}

} // namespace
} // namespace vp::backoffice
