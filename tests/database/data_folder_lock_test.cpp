/*
 * Checks that a data folder serves one running program at a time. The first tests take the lock
 * directly and meet a second holder, a leftover lock file and a missing folder. The later ones go
 * through whole databases, where a refusal surfaces as the failure of the jobs sent to the one
 * that lost. Small helpers turn those failures into strings that can be compared with the expected
 * message.
 */
#include "database/data_folder_lock.h"

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace vp::db {
namespace {

using sql::Connection;

std::string messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "not an exception";
}

// Waits for the job and drops its result; an empty string means that it succeeded.
template <class T>
std::string failureOf(QFuture<T> job)
{
    try {
        test::await(job);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST(DataFolderLock, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    test::TempDir dir;
    const std::string folder = dir.paths().applicationSupportFolder();
    auto first = DataFolderLock::acquire(folder);
    // Two attempts, because a refused one must not free the folder for the next.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            DataFolderLock::acquire(folder);
            ADD_FAILURE() << "a second lock on the same folder was granted";
        } catch (const AlreadyRunningError& e) {
            EXPECT_STREQ(e.what(),
                         "Vostrapine is already running on this computer. Close the other window first.");
        }
    }
    // Another folder is another shop.
    test::TempDir other;
    EXPECT_NO_THROW(DataFolderLock::acquire(other.paths().applicationSupportFolder()));

    first.reset();
    EXPECT_NO_THROW(DataFolderLock::acquire(folder));
}

TEST(DataFolderLock, ALockFileLeftBehindDoesNotCountAndIsPrivate)
{
    test::TempDir dir;
    const std::string folder = dir.paths().applicationSupportFolder();
    const std::string file = folder + "/" + kLockFileName;
    // The temporary stream closes at the end of this statement, so the file exists but nobody
    // holds it when the lock is taken.
    std::ofstream(file) << "left by a program that crashed";
    auto lock = DataFolderLock::acquire(folder);
    EXPECT_TRUE(std::filesystem::exists(file));

    // Permissions are checked in a fresh folder, since the file above was created by the test with
    // its own mode.
    test::TempDir fresh;
    auto freshLock = DataFolderLock::acquire(fresh.paths().applicationSupportFolder());
    struct stat info {};
    ASSERT_EQ(::stat((fresh.paths().applicationSupportFolder() + "/" + kLockFileName).c_str(), &info), 0);
    // The mask strips the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DataFolderLock, AFolderThatIsNotThereIsReportedByItsLockFile)
{
    test::TempDir dir;
    const std::string folder = dir.path() + "/missing";
    try {
        DataFolderLock::acquire(folder);
        ADD_FAILURE() << "a lock was granted in a missing folder";
    } catch (const AlreadyRunningError&) {
        ADD_FAILURE() << "a missing folder is not another program";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(folder + "/" + kLockFileName), std::string::npos) << e.what();
    }
}

TEST(DataFolderLock, TwoFirstStartsOnOneFolderMakeOneShopAndTheSecondIsToldWhy)
{
    test::DatabaseFixture first;
    AppDatabase second(first.tmp.paths(), first.clock);
    // Both are sent their first job before either has opened the file.
    auto a = first.db().run([](Connection& c) { return test::shopCounts(c); });
    auto b = second.run([](Connection& c) { return test::shopCounts(c); });
    const std::string failedA = failureOf(a);
    const std::string failedB = failureOf(b);
    // One string empty and the other not means one success and one failure; two successes or two
    // failures would compare equal here.
    EXPECT_NE(failedA.empty(), failedB.empty()) << "exactly one of the two opens the file";
    // The winner adds an empty string, so the sum is the loser's message whichever side lost.
    EXPECT_EQ(failedA + failedB, kAlreadyRunningMessage);

    // Whichever won, the file holds one shop.
    const auto winnerCounts = failedA.empty()
                                  ? test::await(first.db().run([](Connection& c) { return test::shopCounts(c); }))
                                  : test::await(second.run([](Connection& c) { return test::shopCounts(c); }));
    EXPECT_EQ(winnerCounts, test::oneSeed());
}

TEST(DataFolderLock, TheSecondDatabaseOnAFolderFailsWithTheMessageAndReportsIt)
{
    test::DatabaseFixture running;
    // Waiting for a first job makes sure that this database has opened the folder before the
    // second one tries.
    EXPECT_EQ(running.run([](Connection& c) { return test::shopCounts(c); }), test::oneSeed());

    std::vector<std::string> reports;
    state::Container container;
    // The fixture owns the paths and the clock, so the shared pointers get deleters that do
    // nothing.
    container.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&running.tmp.paths(), [](const Paths*) {}));
    container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(&running.clock, [](const Clock*) {}));
    container.overrideWithValue(databaseOpenFailureReportProvider,
                                OpenFailureReport([&](std::exception_ptr e) { reports.push_back(messageOf(e)); }));
    auto second = container.read(databaseProvider);
    EXPECT_EQ(failureOf(second->run([](Connection&) { return 1; })), kAlreadyRunningMessage);
    EXPECT_EQ(failureOf(second->run([](Connection&) { return 2; })), kAlreadyRunningMessage);
    ASSERT_TRUE(test::pumpUntil([&] { return !reports.empty(); }));
    // Goes on pumping after the first report, so that a second one from the other failed job would
    // have time to arrive.
    test::pumpEvents(30);
    EXPECT_EQ(reports, std::vector<std::string>{kAlreadyRunningMessage}) << "one opening, one report";

    // The first keeps working, and once it is closed a new start on the folder opens.
    EXPECT_EQ(running.run([](Connection& c) { return test::rowCount(c, "services"); }), 3);
    running.close();
    container.dispose();
    AppDatabase next(running.tmp.paths(), running.clock);
    EXPECT_EQ(test::await(next.run([](Connection& c) { return test::shopCounts(c); })), test::oneSeed());
}

} // namespace
} // namespace vp::db
