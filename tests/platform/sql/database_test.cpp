#include "platform/sql/database.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QObject>

#include <filesystem>
#include <thread>

namespace {

using namespace vp::sql;
using vp::test::await;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

class DatabaseTest : public ::testing::Test {
protected:
    OpenSpec spec(std::string file)
    {
        OpenSpec s;
        s.temporaryFolder = [this] { return tmp.path() + "/tmp"; };
        s.databaseFile = [file] { return file; };
        s.migration.schemaVersion = 3;
        s.migration.onCreate = [this](Connection& c) {
            ++creates;
            c.execute("CREATE TABLE a (v INTEGER)");
            c.execute("CREATE TABLE b (v INTEGER)");
        };
        s.migration.beforeOpen = [this](Connection&) { ++opens; };
        s.clock = &clock;
        return s;
    }

    vp::test::TempDir tmp;
    vp::ManualClock clock{1'700'000'000'000};
    int creates = 0;
    int opens = 0;
    QObject context;
};

TEST_F(DatabaseTest, OpensOnTheFirstJobOnlyAndRunsJobsInOrder)
{
    const std::string file = tmp.file("d.sqlite");
    Database db(spec(file));
    pumpEvents(20);
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is opened before the first job";

    auto first = db.run([](Connection& c) {
        c.write("INSERT INTO a VALUES (1)", {}, {"a"});
        return std::this_thread::get_id();
    });
    auto second = db.run([](Connection& c) { return c.query("SELECT COUNT(*) FROM a")[0].integer(0); });
    EXPECT_NE(await(first), std::this_thread::get_id()) << "jobs run off the UI thread";
    EXPECT_EQ(await(second), 1);
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(await(db.run([](Connection& c) { return readUserVersion(c); })), 3);
    EXPECT_EQ(await(db.run([](Connection& c) { return c.query("PRAGMA journal_mode")[0].text(0); })), "wal");
    EXPECT_EQ(await(db.run([](Connection& c) { return c.query("PRAGMA synchronous")[0].integer(0); })), 2);
}

TEST_F(DatabaseTest, ContinuationRunsOnTheUiThread)
{
    Database db(spec(tmp.file("d.sqlite")));
    std::thread::id seenOn;
    bool done = false;
    db.run([](Connection&) { return 7; }).then(&context, [&](int v) {
        EXPECT_EQ(v, 7);
        seenOn = std::this_thread::get_id();
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(seenOn, std::this_thread::get_id());
}

TEST_F(DatabaseTest, OpeningErrorReachesEveryWaitingJobAndWritesNothing)
{
    const std::string file = tmp.file("not-a-db.sqlite");
    const std::string garbage(4096, 'x');
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(garbage.data(), 1, garbage.size(), f);
        std::fclose(f);
    }
    Database db(spec(file));
    auto first = db.run([](Connection&) { return 1; });
    auto waiting = db.run([](Connection&) { return 2; });
    for (auto* f : {&first, &waiting}) {
        try {
            await(*f);
            ADD_FAILURE() << "the job ran on a file that is not a database";
        } catch (const SqlError& e) {
            EXPECT_STREQ(e.what(), "file is not a database");
        }
    }
    EXPECT_EQ(creates, 0);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    std::string after(8192, '\0');
    after.resize(std::fread(after.data(), 1, after.size(), f));
    std::fclose(f);
    EXPECT_EQ(after, garbage);
}

TEST_F(DatabaseTest, FailedMigrationFailsTheOpeningAndKeepsTheVersion)
{
    const std::string file = tmp.file("d.sqlite");
    auto s = spec(file);
    s.migration.beforeOpen = [](Connection& c) { c.execute("CREATE TABLE a (v INTEGER)"); };
    {
        Database db(s);
        EXPECT_THROW(await(db.run([](Connection&) {})), SqlError);
    }
    auto c = Connection::open(file, clock);
    EXPECT_EQ(readUserVersion(*c), 0);
}

TEST_F(DatabaseTest, TableChangeStreamIsFilteredByTable)
{
    Database db(spec(tmp.file("d.sqlite")));
    std::vector<TableSet> all, onlyB;
    db.listen(&context, {}, [&](const TableSet& t) { all.push_back(t); });
    db.listen(&context, {"b"}, [&](const TableSet& t) { onlyB.push_back(t); });
    await(db.run([](Connection& c) {
        c.transaction([&] {
            c.write("INSERT INTO a VALUES (1)", {}, {"a"});
            c.write("INSERT INTO b VALUES (1)", {}, {"b"});
        });
        c.write("INSERT INTO a VALUES (2)", {}, {"a"});
        c.execute("INSERT INTO b VALUES (3)"); // a custom statement announces nothing
    }));
    ASSERT_TRUE(pumpUntil([&] { return all.size() == 2; }));
    pumpEvents(30);
    EXPECT_EQ(all, (std::vector<TableSet>{{"a", "b"}, {"a"}}));
    EXPECT_EQ(onlyB, (std::vector<TableSet>{{"a", "b"}}));
}

TEST_F(DatabaseTest, WatchedQueryDeliversAtOnceThenOncePerBurstOfChanges)
{
    Database db(spec(tmp.file("d.sqlite")));
    std::vector<std::int64_t> seen;
    auto handle = db.watch<std::int64_t>(
        {"a"}, [](Connection& c) { return c.query("SELECT COUNT(*) FROM a")[0].integer(0); }, &context,
        [&](const std::int64_t& n) { seen.push_back(n); });
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.back(), 0);

    // Five separate commits submitted back to back: the watch must end on the final count and
    // must not run once per commit after the first.
    for (int i = 0; i < 5; ++i)
        db.run([](Connection& c) { c.write("INSERT INTO a VALUES (1)", {}, {"a"}); });
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty() && seen.back() == 5; }));
    pumpEvents(50);
    EXPECT_EQ(seen.back(), 5);
    EXPECT_LE(seen.size(), 4u);

    // A write to another table does not wake it.
    const auto before = seen.size();
    await(db.run([](Connection& c) { c.write("INSERT INTO b VALUES (1)", {}, {"b"}); }));
    pumpEvents(50);
    EXPECT_EQ(seen.size(), before);

    // Released handle: no more deliveries.
    handle.reset();
    await(db.run([](Connection& c) { c.write("INSERT INTO a VALUES (1)", {}, {"a"}); }));
    pumpEvents(50);
    EXPECT_EQ(seen.size(), before);
}

TEST_F(DatabaseTest, WatchedQueryPassesErrorsToItsWatcher)
{
    Database db(spec(tmp.file("d.sqlite")));
    std::string error;
    auto handle = db.watch<std::int64_t>(
        {"a"}, [](Connection& c) { return c.query("SELECT nope FROM a")[0].integer(0); }, &context,
        [](const std::int64_t&) { ADD_FAILURE() << "no data expected"; },
        [&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                error = ex.what();
            }
        });
    ASSERT_TRUE(pumpUntil([&] { return !error.empty(); }));
    EXPECT_EQ(error, "no such column: nope");
}

TEST_F(DatabaseTest, CloseIsIdempotentStopsWatchesAndFailsLaterJobs)
{
    Database db(spec(tmp.file("d.sqlite")));
    int deliveries = 0;
    auto handle = db.watch<int>({"a"}, [](Connection&) { return 1; }, &context, [&](const int&) { ++deliveries; });
    ASSERT_TRUE(pumpUntil([&] { return deliveries == 1; }));
    auto pending = db.run([](Connection& c) { c.write("INSERT INTO a VALUES (1)", {}, {"a"}); return 1; });
    db.close();
    EXPECT_TRUE(db.isClosed());
    db.close();
    EXPECT_EQ(await(pending), 1) << "work submitted before closing is not lost";
    pumpEvents(50);
    EXPECT_EQ(deliveries, 1);
    EXPECT_ANY_THROW(await(db.run([](Connection&) { return 1; })));
}

} // namespace
