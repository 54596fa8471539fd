/*
 * Drives a Database against real SQLite files in a temporary folder and checks its opening, job
 * order, change notices, watched queries and closing. Tests hand closures to run, which queues
 * them for a worker thread and returns a future; await takes the result or rethrows the job's
 * error. Continuations, listeners and watch callbacks arrive through the UI thread's event loop,
 * so a test has to pump events before it looks at what they recorded. Checks that something did
 * not happen pump for a short while first, to give an unwanted event time to show up. The later
 * tests use a blocked worker or a very long query to catch watches at a chosen moment.
 */
#include "platform/sql/database.h"
#include "platform/state/container.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QObject>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace {

using namespace vp::sql;
using vp::test::await;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

class DatabaseTest : public ::testing::Test {
protected:
    // Builds the opening recipe shared by the tests. Its closures capture the fixture and it
    // points at the fixture's clock, so a Database made from it must go before the fixture does;
    // as a local of the test body it does. No upgrade step is set, so a test that expects one to
    // run has to supply it.
    OpenSpec spec(std::string file)
    {
        OpenSpec s;
        s.temporaryFolder = [this] { return tmp.path() + "/tmp"; };
        s.databaseFile = [file] { return file; };
        s.migration.schemaVersion = 3;
        s.migration.onCreate = [this](Connection& c) {
            // The counters tell whether a step ran and how often. Tests read them after awaiting a
            // job, when the opening that job depended on has ended.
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
    // Gives an opening that starts by itself time to create the file, so the check below can catch
    // it.
    pumpEvents(20);
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is opened before the first job";

    auto first = db.run([](Connection& c) {
        c.write("INSERT INTO a VALUES (1)", {}, {"a"});
        return std::this_thread::get_id();
    });
    // Submitted before the first job is awaited, so both are in the queue together. The count can
    // be 1 only if the insert ran first on the same database.
    auto second = db.run([](Connection& c) { return c.query("SELECT COUNT(*) FROM a")[0].integer(0); });
    EXPECT_NE(await(first), std::this_thread::get_id()) << "jobs run off the UI thread";
    EXPECT_EQ(await(second), 1);
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(opens, 1);
    // A new file goes through onCreate and is then stored with the spec's schemaVersion, 3,
    // without any upgrade step.
    EXPECT_EQ(await(db.run([](Connection& c) { return readUserVersion(c); })), 3);
    EXPECT_EQ(await(db.run([](Connection& c) { return c.query("PRAGMA journal_mode")[0].text(0); })), "wal");
    // SQLite reports its synchronous setting as a number, and 2 is FULL. Write-ahead logging with
    // a lower setting may lose the latest commits on a power cut.
    EXPECT_EQ(await(db.run([](Connection& c) { return c.query("PRAGMA synchronous")[0].integer(0); })), 2);
}

TEST_F(DatabaseTest, ContinuationRunsOnTheUiThread)
{
    Database db(spec(tmp.file("d.sqlite")));
    std::thread::id seenOn;
    bool done = false;
    // Passing a context object makes Qt run the continuation on that object's thread. The context
    // belongs to the test thread, so nothing happens until events are pumped below.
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
    // A block of 'x' lacks the header that SQLite expects at the start of a file, so the file is
    // refused once it is read.
    const std::string garbage(4096, 'x');
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(garbage.data(), 1, garbage.size(), f);
        std::fclose(f);
    }
    Database db(spec(file));
    // Both jobs are queued before either is awaited, so one failed opening has to answer the job
    // that caused it and the one behind it.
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
    // The buffer is twice the size of the garbage so that growth shows as well as changed bytes:
    // had the file reached 5000 bytes, 5000 would be read and the comparison with 4096 would fail.
    std::string after(8192, '\0');
    after.resize(std::fread(after.data(), 1, after.size(), f));
    std::fclose(f);
    EXPECT_EQ(after, garbage);
}

// One opening that is cut off: the version the file starts with, the step that throws and what
// must be on disk afterwards. versionAfter also steers the second half of the test, where 0 means
// that the creation has to run again.
struct FailedStepCase {
    const char* name;
    int storedVersion;  // 0: a new file
    const char* failIn; // "create", "upgrade" or "open"
    int versionAfter;
    bool tableKept; // whether the failed opening leaves table a behind
};

class DatabaseFailedStepTest : public DatabaseTest, public ::testing::WithParamInterface<FailedStepCase> {};

TEST_P(DatabaseFailedStepTest, FailsTheOpeningAndTheNextOpenFinishesTheWork)
{
    const FailedStepCase& p = GetParam();
    const std::string file = tmp.file("d.sqlite");
    if (p.storedVersion != 0) {
        // Prepares an older file by storing nothing but a version number. It has no tables, so a
        // table a found later must come from the failed opening. The connection closes at the end
        // of this block, before the Database opens the file.
        auto c = Connection::open(file, clock);
        c->execute("PRAGMA user_version = " + std::to_string(p.storedVersion));
    }
    auto failing = spec(file);
    const std::string failIn = p.failIn;
    // Does some work before throwing, so there is something to keep or roll back. IF NOT EXISTS
    // matters for open_after_create, where onCreate has already made table a when this runs as the
    // open step.
    auto fail = [](Connection& c) {
        c.execute("CREATE TABLE IF NOT EXISTS a (v INTEGER)");
        throw SqlError(1, "cut off");
    };
    if (failIn == "create")
        failing.migration.onCreate = fail;
    else if (failIn == "upgrade")
        failing.migration.onUpgrade = [fail](Connection& c, int, int) { fail(c); };
    else
        failing.migration.beforeOpen = fail;
    {
        // The block destroys the Database before the file is inspected, so the checks below see
        // what is on disk and not the state of a live connection.
        Database db(failing);
        EXPECT_THROW(await(db.run([](Connection&) {})), SqlError);
    }
    {
        auto c = Connection::open(file, clock);
        EXPECT_EQ(readUserVersion(*c), p.versionAfter);
        EXPECT_EQ(c->query("SELECT 1 FROM sqlite_master WHERE name = 'a'").size(), p.tableKept ? 1u : 0u);
    }

    // A created file is never created again; a new file cut off while being made is.
    auto whole = spec(file);
    // The failed upgrade may have left table a behind, as its statements are kept one by one. An
    // upgrade step therefore has to cope with being run again on its own partial work; a plain
    // CREATE TABLE would fail here.
    whole.migration.onUpgrade = [](Connection& c, int, int) { c.execute("CREATE TABLE IF NOT EXISTS a (v INTEGER)"); };
    // The failed opening may have counted too: in open_after_create, onCreate succeeded before the
    // open step threw, leaving creates at 1.
    creates = 0;
    opens = 0;
    Database db(whole);
    await(db.run([](Connection& c) { c.write("INSERT INTO a VALUES (1)", {}, {"a"}); }));
    // With versionAfter 0 the file still counts as new and is created once. With 3 neither
    // creation nor upgrade is due, and with 1 the upgrade alone brings it to 3.
    EXPECT_EQ(creates, p.versionAfter == 0 ? 1 : 0);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(await(db.run([](Connection& c) { return readUserVersion(c); })), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Database, DatabaseFailedStepTest,
    ::testing::Values(
        // Making a new file is one transaction with its version: nothing of it is left.
        FailedStepCase{"create", 0, "create", 0, false},
        // The open step runs after the creation has been stored with its version.
        FailedStepCase{"open_after_create", 0, "open", 3, true},
        // Upgrades run statement by statement and keep the old version until they are done.
        FailedStepCase{"upgrade", 1, "upgrade", 1, true},
        FailedStepCase{"open_after_upgrade", 1, "open", 1, true}),
    [](const ::testing::TestParamInfo<FailedStepCase>& info) { return std::string(info.param.name); });

TEST_F(DatabaseTest, WhatIsHeldWhileOpenLivesFromTheOpeningToTheClose)
{
    auto token = std::make_shared<int>(0);
    // Watches the held object without owning it, so it expires as soon as the last real owner lets
    // go.
    std::weak_ptr<int> held = token;
    auto s = spec(tmp.file("d.sqlite"));
    int reports = 0;
    // Moves the token out, which makes the Database its sole owner and leaves the local pointer
    // empty as proof that the hold was taken. The closure refers to the token by reference, so
    // copies of the spec own nothing.
    s.holdWhileOpen = [&token]() -> std::shared_ptr<void> { return std::exchange(token, nullptr); };
    s.onOpenFailed = [&](std::exception_ptr) { ++reports; };
    Database db(s);
    pumpEvents(20);
    EXPECT_TRUE(token) << "nothing is taken before the first job";
    await(db.run([](Connection&) {}));
    EXPECT_FALSE(token);
    EXPECT_FALSE(held.expired());
    // The hold must be gone when close returns; no events are pumped before the check.
    db.close();
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(reports, 0);
}

TEST_F(DatabaseTest, AFailedOpeningIsReportedOnceOnTheUiThreadAndLetsGoOfWhatItHeld)
{
    struct Case {
        const char* name;
        bool holdFails;
    };
    for (const Case& c : {Case{"the hold is refused", true}, Case{"the file is not a database", false}}) {
        SCOPED_TRACE(c.name);
        vp::test::TempDir folder;
        const std::string file = folder.file("d.sqlite");
        std::ofstream(file) << std::string(4096, 'x');
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> held = token;
        auto s = spec(file);
        // In the refused case this throws before the token is moved, so the local pointer keeps
        // the object alive. That is why expiry is checked further down for the other case alone.
        s.holdWhileOpen = [&]() -> std::shared_ptr<void> {
            if (c.holdFails)
                throw std::runtime_error("someone else has it");
            return std::exchange(token, nullptr);
        };
        std::vector<std::string> reports;
        std::thread::id reportedOn;
        // May run from the event loop at a later point, so everything it captures is declared
        // before the Database and outlives it.
        s.onOpenFailed = [&](std::exception_ptr e) {
            reportedOn = std::this_thread::get_id();
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                reports.push_back(ex.what());
            }
        };
        Database db(s);
        const std::string expected = c.holdFails ? "someone else has it" : "file is not a database";
        // The second job is submitted after the opening has already failed. It must get the same
        // error as the first, yet lead to no second report.
        for (int i = 0; i < 2; ++i) {
            try {
                await(db.run([](Connection&) {}));
                ADD_FAILURE() << "the job ran";
            } catch (const std::exception& e) {
                EXPECT_EQ(e.what(), expected);
            }
        }
        ASSERT_TRUE(pumpUntil([&] { return !reports.empty(); }));
        // The wait above ends at the first report; pumping on gives a duplicate time to arrive
        // before the list is compared.
        pumpEvents(30);
        EXPECT_EQ(reports, std::vector<std::string>{expected});
        EXPECT_EQ(reportedOn, std::this_thread::get_id());
        if (!c.holdFails) {
            EXPECT_TRUE(held.expired()) << "a failed opening keeps nothing";
        }
    }
}

TEST_F(DatabaseTest, TableChangeStreamIsFilteredByTable)
{
    Database db(spec(tmp.file("d.sqlite")));
    std::vector<TableSet> all, onlyB;
    // An empty table set means no filtering, so this listener hears of both commits.
    db.listen(&context, {}, [&](const TableSet& t) { all.push_back(t); });
    db.listen(&context, {"b"}, [&](const TableSet& t) { onlyB.push_back(t); });
    await(db.run([](Connection& c) {
        // Writes inside a transaction are announced together when it ends, giving one notice {a,
        // b}. The write after it commits alone and gives {a}.
        c.transaction([&] {
            c.write("INSERT INTO a VALUES (1)", {}, {"a"});
            c.write("INSERT INTO b VALUES (1)", {}, {"b"});
        });
        c.write("INSERT INTO a VALUES (2)", {}, {"a"});
        c.execute("INSERT INTO b VALUES (3)"); // a custom statement announces nothing
    }));
    ASSERT_TRUE(pumpUntil([&] { return all.size() == 2; }));
    // Waiting for two notices would not reveal a third, such as one caused by the plain execute,
    // so more events are let through first.
    pumpEvents(30);
    EXPECT_EQ(all, (std::vector<TableSet>{{"a", "b"}, {"a"}}));
    // The filter decides whether a notice is passed on and does not trim it: the listener for b
    // receives the full set {a, b}.
    EXPECT_EQ(onlyB, (std::vector<TableSet>{{"a", "b"}}));
}

TEST_F(DatabaseTest, WatchedQueryDeliversAtOnceThenOncePerBurstOfChanges)
{
    Database db(spec(tmp.file("d.sqlite")));
    std::vector<std::int64_t> seen;
    // The returned handle keeps the watch going and has to be stored; releasing it ends the
    // deliveries, as the last part of this test shows.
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
    // One run per commit would make six deliveries, the initial 0 and then 1 to 5. The limit of 4
    // leaves room for timing, since how many commits fall into one re-run depends on when the
    // worker gets to it.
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
    // The last callback receives the failure in place of the data callback. The query names a
    // column that does not exist, so it fails when SQLite prepares it, even though table a is
    // empty.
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
    // This write touches the watched table and would normally wake the watch. It still has to be
    // carried out, while the delivery count stays at 1 because closing stops the watch.
    auto pending = db.run([](Connection& c) { c.write("INSERT INTO a VALUES (1)", {}, {"a"}); return 1; });
    db.close();
    EXPECT_TRUE(db.isClosed());
    db.close();
    EXPECT_EQ(await(pending), 1) << "work submitted before closing is not lost";
    pumpEvents(50);
    EXPECT_EQ(deliveries, 1);
    EXPECT_ANY_THROW(await(db.run([](Connection&) { return 1; })));
}

// A job's future finishes with the job's own result once the database has closed, whether it
// was closed or destroyed: a completion still waiting in the event queue would otherwise be
// dropped with the object and its future cancelled, and a continuation would then read a
// result that never came.
TEST_F(DatabaseTest, JobsSubmittedBeforeTheEndFinishWithTheirResults)
{
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        std::optional<int> seen;
        // Each round has a file of its own, as both share the fixture's folder and would otherwise
        // meet the same database.
        auto db = std::make_unique<Database>(spec(tmp.file(destroyed ? "destroyed.sqlite" : "closed.sqlite")));
        auto pending = db->run([](Connection& c) {
            c.write("INSERT INTO a VALUES (1)", {}, {"a"});
            return 7;
        });
        pending.then(&context, [&](int v) { seen = v; });
        if (destroyed)
            db.reset();
        else
            db->close();
        // No events are pumped between the end of the database and these checks, so closing or
        // destroying it must itself have finished the future and run the continuation.
        EXPECT_TRUE(pending.isFinished());
        EXPECT_FALSE(pending.isCanceled());
        EXPECT_EQ(seen, std::optional<int>(7)) << "the continuation ran with the result, before the database went";
    }
}

// Holds the worker in a job of its own until opened, so that what is posted meanwhile waits in
// the queue. Opens on destruction too, so a failed check never leaves the worker stuck.
class WorkerGate {
public:
    // Create the gate after the Database and let it go first: closing waits for submitted jobs,
    // and this one does not end until the gate opens.
    explicit WorkerGate(Database& db)
    {
        // A shared future can be copied into the job, while the promise stays here with the gate.
        auto opened = gate_.get_future().share();
        held_ = db.run([opened](Connection&) { opened.wait(); });
    }
    ~WorkerGate() { open(); }
    void open()
    {
        // Setting a promise twice throws, so the flag lets an explicit open be followed by the one
        // in the destructor. Awaiting the job afterwards ensures that the worker has left it
        // before the promise is destroyed.
        if (!opened_) {
            opened_ = true;
            gate_.set_value();
            await(held_);
        }
    }

private:
    std::promise<void> gate_;
    QFuture<void> held_;
    bool opened_ = false;
};

// Steps enough to keep the worker busy for many seconds; only an interruption ends it sooner.
constexpr const char* kLongQuery =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000000) SELECT COUNT(*) FROM n";

// A watch whose result nobody wants any more when the worker reaches its run does not run its
// query at all; a live watch beside it is served as before.
TEST_F(DatabaseTest, AQueuedRunOfAWatchNoLongerWantedDoesNotRunItsQuery)
{
    struct Case {
        const char* name;
        bool dropped;   // the handle goes instead of being stopped
        bool firstRun;  // the queued run is the watch's first, not a re-run after a change
    };
    const Case cases[] = {
        {"stopped before its first run", false, true},
        {"dropped before its first run", true, true},
        {"stopped with a re-run queued", false, false},
        {"dropped with a re-run queued", true, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Database db(spec(tmp.file(std::string(tc.name) + ".sqlite")));
        std::atomic<int> runs{0};
        std::vector<std::int64_t> seen, liveSeen;
        int errors = 0;
        const auto count = [](Connection& c) { return c.query("SELECT COUNT(*) FROM a")[0].integer(0); };
        auto live = db.watch<std::int64_t>({"a"}, count, &context,
                                           [&](const std::int64_t& n) { liveSeen.push_back(n); });
        ASSERT_TRUE(pumpUntil([&] { return liveSeen.size() == 1; }));

        WatchHandle handle;
        // Starts the watch under test. It is a closure because the moment differs: behind the gate
        // when the first run is to be caught in the queue, or well before it when a re-run is.
        const auto start = [&] {
            handle = db.watch<std::int64_t>(
                {"a"},
                [&runs, count](Connection& c) {
                    ++runs;
                    return count(c);
                },
                &context, [&](const std::int64_t& n) { seen.push_back(n); }, [&](std::exception_ptr) { ++errors; });
        };
        if (!tc.firstRun) {
            start();
            ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
        }
        // This is 0 when the watch has not been started yet and 1 when its first run has been
        // delivered. Either way the queued run must not add to it.
        const int runsBefore = runs;
        const auto release = [&] {
            if (tc.dropped)
                handle.reset();
            else
                handle->stop();
        };
        if (tc.firstRun) {
            // With the worker held, the watch's first run can only wait in the queue, and it is
            // released there. The gate opens at the end of the block, when the worker reaches a
            // run that nobody wants.
            WorkerGate gate(db);
            start();
            release();
        } else {
            // The write's notice comes before its result, so once the result is here both
            // watches' re-runs wait behind the gate.
            auto write = db.run([](Connection& c) { c.write("INSERT INTO a VALUES (1)", {}, {"a"}); });
            WorkerGate gate(db);
            await(write);
            release();
        }
        // An empty job queued behind the watch runs: once it has finished, the worker has passed
        // them, and pumping then brings in their deliveries.
        await(db.run([](Connection&) {}));
        pumpEvents(30);
        EXPECT_EQ(runs, runsBefore) << "the queued run's query ran";
        EXPECT_EQ(seen.size(), tc.firstRun ? 0u : 1u);
        EXPECT_EQ(errors, 0);
        const std::int64_t rows = tc.firstRun ? 0 : 1;
        ASSERT_FALSE(liveSeen.empty());
        EXPECT_EQ(liveSeen.back(), rows) << "the live watch still delivers the current count";
    }
}

// A watch stopped while its query runs has the query cut short; the interruption reaches no
// one, and the worker goes on with the next job at once.
TEST_F(DatabaseTest, StoppingAWatchInterruptsItsRunningQuery)
{
    Database db(spec(tmp.file("d.sqlite")));
    // Set on the worker and read on the test thread, hence atomic. The plain counters below are
    // changed by callbacks on the test thread.
    std::atomic<bool> started{false};
    std::atomic<int> failedWith{0};
    int deliveries = 0, errors = 0;
    auto handle = db.watch<std::int64_t>(
        {"a"},
        [&](Connection& c) {
            // Raised just before the query starts, so the test also sleeps briefly after seeing
            // it, to let the query get well into its steps before it is stopped.
            started = true;
            try {
                return c.query(kLongQuery)[0].integer(0);
            } catch (const SqlError& e) {
                // Notes the SQLite code and passes the error on unchanged, so that the watch
                // itself has to recognise the interruption and keep it from the error callback.
                failedWith = e.code();
                throw;
            }
        },
        &context, [&](const std::int64_t&) { ++deliveries; }, [&](std::exception_ptr) { ++errors; });
    ASSERT_TRUE(pumpUntil([&] { return started.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto stoppedAt = std::chrono::steady_clock::now();
    handle->stop();
    // The insert leaves one row, so 41 + 1 = 42 shows that the connection can both write and read
    // right after the interruption.
    EXPECT_EQ(await(db.run([](Connection& c) {
                  c.write("INSERT INTO a VALUES (1)", {}, {"a"});
                  return c.query("SELECT 41 + COUNT(*) FROM a")[0].integer(0);
              })),
              42);
    const auto waited = std::chrono::steady_clock::now() - stoppedAt;
    EXPECT_LT(waited, std::chrono::seconds(3)) << "the next job waited for the stopped query";
    pumpEvents(30);
    EXPECT_EQ(failedWith, SQLITE_INTERRUPT);
    EXPECT_EQ(deliveries, 0);
    EXPECT_EQ(errors, 0) << "the interruption is nobody's error";

    // The connection is fine afterwards, for jobs and for watches.
    std::vector<std::int64_t> seen;
    auto next = db.watch<std::int64_t>(
        {"a"}, [](Connection& c) { return c.query("SELECT COUNT(*) FROM a")[0].integer(0); }, &context,
        [&](const std::int64_t& n) { seen.push_back(n); });
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.back(), 1);
}

// A typed search text is a provider of its own that goes when the next text replaces it: the
// replaced text's query stops running and delivers nothing, and the new text's result comes
// without waiting for it.
TEST_F(DatabaseTest, ASupersededSearchIsInterruptedAndDeliversNothing)
{
    using Rows = vp::state::AsyncValue<std::int64_t>;
    Database db(spec(tmp.file("d.sqlite")));
    // The value 7 is what the second search will look for: its text has seven characters, and the
    // query compares v with the text's length.
    await(db.run([](Connection& c) { c.write("INSERT INTO a VALUES (7)", {}, {"a"}); }));
    std::atomic<bool> slowStarted{false};
    std::atomic<bool> slowFinished{false};
    const vp::state::Family<Rows, std::string> search(
        [&](vp::state::Ref<Rows>& ref, const std::string& text) {
            // Each search has a context object of its own. The callbacks hold a reference to the
            // provider's ref, so they must not run once the provider is gone, and a destroyed
            // context receives no more of them.
            auto ctx = std::make_shared<QObject>();
            auto watch = db.watch<std::int64_t>(
                {"a"},
                [&, text](Connection& c) {
                    if (text != "zz")
                        return c.query("SELECT COUNT(*) FROM a WHERE v = ?", {std::int64_t(text.size())})[0].integer(0);
                    slowStarted = true;
                    const auto n = c.query(kLongQuery)[0].integer(0);
                    slowFinished = true;
                    return n;
                },
                ctx.get(), [&ref](const std::int64_t& n) { ref.set(Rows::data(n)); },
                [&ref](std::exception_ptr e) { ref.set(Rows::error(e)); });
            // This closure keeps the watch and its context alive for as long as the provider
            // exists. On release it stops the watch first, which cuts a running query short, and
            // then drops the context.
            ref.onDispose([watch, ctx]() mutable {
                watch->stop();
                ctx.reset();
            });
            return Rows::loading();
        },
        vp::state::Lifetime::ReleaseWhenUnwatched);

    vp::state::Container container;
    int supersededValues = 0;
    std::vector<Rows> current;
    auto sub = container.listen<Rows>(search("zz"), [&](const Rows&) { ++supersededValues; });
    ASSERT_TRUE(pumpUntil([&] { return slowStarted.load(); }));

    const auto typedAt = std::chrono::steady_clock::now();
    // The new subscription is made before the assignment lets go of the old one, so for a moment
    // both searches exist. Dropping the old one leaves "zz" unwatched, and its release is expected
    // at once, without pumping events.
    sub = container.listen<Rows>(search("zzzzzzz"), [&](const Rows& v) { current.push_back(v); });
    EXPECT_FALSE(container.exists(&search("zz"))) << "the replaced text is released";
    ASSERT_TRUE(pumpUntil([&] { return !current.empty(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - typedAt, std::chrono::seconds(3));
    // An error would fill the list as well, so the kind of value is checked first and the error
    // text is shown on failure.
    ASSERT_TRUE(current.back().hasValue()) << current.back().errorText();
    EXPECT_EQ(current.back().value(), 1);
    pumpEvents(30);
    EXPECT_FALSE(slowFinished.load()) << "the replaced text's query ran to its end";
    EXPECT_EQ(supersededValues, 0);
}

} // namespace
