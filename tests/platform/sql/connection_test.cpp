/*
 * Checks the SQLite connection with a small typed table, notes, and a plain one, tags. A companion
 * holds the values to write, the connection fills in the defaults, and rows come back as Note.
 * Writes collect the names of the tables they touch, and a commit turns them into one notice for
 * takeNotices; a rollback drops them. The later tests hold the connection to one statement a text,
 * show writes to a hook that can make them fail, and tie a connection to the thread that opened
 * it.
 */
#include "platform/sql/connection.h"
#include "platform/sql/row_macros.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vp::sql;

// One list feeds the row, the companion and the column definitions, so the three cannot drift
// apart. An entry gives the member, the SQL name, the type, whether it may be null, where a
// missing value comes from and an extra constraint. clientNewId and clientNow are filled in on
// insert, sqlDefault is left to SQLite, and noDefault on a NOT NULL column means the caller has to
// set it.
#define NOTE_COLUMNS(X)                                                                            \
    X(id, "id", Text, VP_NOT_NULL, clientNewId(), nullptr, VP_PUBLIC)                              \
    X(createdAt, "created_at", DateTime, VP_NOT_NULL, clientNow(), nullptr, VP_PUBLIC)             \
    X(body, "body", Text, VP_NOT_NULL, noDefault(), nullptr, VP_PUBLIC)                            \
    X(pinned, "pinned", Bool, VP_NOT_NULL, sqlDefault("0"), "CHECK (\"pinned\" IN (0, 1))", VP_PUBLIC) \
    X(weight, "weight", Real, VP_NULLABLE, noDefault(), nullptr, VP_PUBLIC)

struct Note {
    VP_ROW_BODY(Note, NOTE_COLUMNS)
};
struct NotesCompanion {
    VP_COMPANION_BODY(NotesCompanion, Note, NOTE_COLUMNS)
};
constexpr ColumnDef kNoteColumns[] = VP_COLUMN_DEFS(NOTE_COLUMNS);
const TableDef& Note::table()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const TableDef t{"notes", kNoteColumns, {"id"}, {"id"}, {}};
    return t;
}

// Sets the one column that has to be given; the others stay absent and get their defaults or null.
NotesCompanion note(std::string body)
{
    NotesCompanion n;
    n.body = std::move(body);
    return n;
}

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        c = Connection::open(tmp.file("c.sqlite"), clock);
        c->execute(Note::table().createSql());
        c->execute("CREATE TABLE tags (name TEXT NOT NULL)");
    }
    // The table name is joined into the text because SQLite binds values only, not names. Pass
    // literals, as the tests here do.
    std::int64_t count(const char* table)
    {
        return c->query(std::string("SELECT COUNT(*) FROM ") + table)[0].integer(0);
    }

    // The order matters on the way out: c is destroyed first, while the clock and the folder it
    // was opened with still exist.
    vp::test::TempDir tmp;
    vp::ManualClock clock{1704067200123};
    std::unique_ptr<Connection> c;
};

TEST_F(ConnectionTest, InsertFillsClientAndSqlDefaults)
{
    const Note n = c->insertReturning(note("hello"));
    // The id opens with the clock's milliseconds in hex: 1704067200123 is 018cc251f47b, so its
    // first 8 digits are 018cc251. created_at keeps whole seconds and drops the 123 ms.
    EXPECT_EQ(n.id.size(), 36u);
    EXPECT_EQ(n.id.substr(0, 8), "018cc251"); // the injected clock, not the system's
    EXPECT_EQ(n.createdAt, DateTime::fromSeconds(1704067200));
    EXPECT_FALSE(n.pinned);
    EXPECT_FALSE(n.weight.has_value());
    EXPECT_EQ(c->select<Note>(), std::vector<Note>{n});
}

TEST_F(ConnectionTest, InsertsWithDifferentColumnSetsDoNotShareAStatement)
{
    auto a = note("a");
    auto b = note("b");
    b.pinned = true;
    b.weight = std::optional<double>(2.5);
    // The companion a goes in again after b, so a statement kept from b's longer column list, or a
    // value still bound to it, would show in the third row.
    c->insert(a);
    c->insert(b);
    c->insert(a);
    const auto rows = c->select<Note>("ORDER BY rowid");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].pinned);
    EXPECT_TRUE(rows[1].pinned);
    EXPECT_EQ(rows[1].weight, 2.5);
    EXPECT_FALSE(rows[2].weight.has_value());
}

TEST_F(ConnectionTest, OneNoticePerCommitNoneAfterRollbackNoneForCustomStatements)
{
    // Taking the notices also empties the list, so what follows starts from nothing.
    c->takeNotices();
    c->transaction([&] {
        c->insert(note("a"));
        c->write("INSERT INTO tags (name) VALUES (?)", {std::string("x")}, {"tags"});
        c->insert(note("b"));
    });
    // Three writes to two tables make a single set, handed over at the commit. For write the set
    // comes from its last argument.
    EXPECT_EQ(c->takeNotices(), (std::vector<TableSet>{{"notes", "tags"}}));

    EXPECT_THROW(c->transaction([&] {
        c->insert(note("lost"));
        throw std::runtime_error("cashier cancelled");
    }),
                 std::runtime_error);
    EXPECT_TRUE(c->takeNotices().empty());
    EXPECT_EQ(count("notes"), 2);

    // execute is not told which tables it touches, so it announces nothing, although the row is
    // stored.
    c->execute("INSERT INTO tags (name) VALUES ('quiet')");
    EXPECT_TRUE(c->takeNotices().empty());

    c->insert(note("outside"));
    c->insert(note("outside again"));
    // Outside a transaction each insert is a commit of its own, so the two are not merged.
    EXPECT_EQ(c->takeNotices(), (std::vector<TableSet>{{"notes"}, {"notes"}}));
}

TEST_F(ConnectionTest, NestedTransactionIsASavepointOfTheOuterOne)
{
    c->takeNotices();
    c->transaction([&] {
        c->insert(note("kept"));
        // The inner failure rolls back to its savepoint and is thrown on. It is caught here,
        // inside the outer body, so the outer transaction can continue and commit.
        EXPECT_THROW(c->transaction([&] {
            c->write("INSERT INTO tags (name) VALUES ('undone')", {}, {"tags"});
            throw std::runtime_error("inner fails");
        }),
                     std::runtime_error);
        c->transaction([&] { c->insert(note("inner kept")); });
    });
    EXPECT_EQ(count("notes"), 2);
    EXPECT_EQ(count("tags"), 0);
    // The undone inner write is not announced; the released one joins the outer commit.
    EXPECT_EQ(c->takeNotices(), (std::vector<TableSet>{{"notes"}}));

    // An outer rollback undoes a released savepoint too.
    EXPECT_THROW(c->transaction([&] {
        c->transaction([&] { c->insert(note("gone")); });
        throw std::runtime_error("outer fails");
    }),
                 std::runtime_error);
    EXPECT_EQ(count("notes"), 2);
    EXPECT_FALSE(c->inTransaction());
}

TEST_F(ConnectionTest, RefusedWritesChangeNothing)
{
    c->insert(note("first"));
    c->takeNotices();
    NotesCompanion missingBody;
    // body is NOT NULL and has no default, so the companion is refused as invalid data. The update
    // below is turned down by the CHECK on pinned instead, which gives an SqlError.
    EXPECT_THROW(c->insert(missingBody), InvalidDataError);
    EXPECT_THROW(c->write("UPDATE notes SET pinned = 2", {}, {"notes"}), SqlError);
    EXPECT_EQ(c->select<Note>().size(), 1u);
    EXPECT_FALSE(c->select<Note>()[0].pinned);
    EXPECT_TRUE(c->takeNotices().empty());
}

TEST_F(ConnectionTest, BoundValuesNeverBecomeSql)
{
    // Pasted into the text, the quote would end the value and the rest would run as a statement.
    const std::string hostile = "x'); DROP TABLE notes; --";
    c->insert(note(hostile));
    const auto rows = c->select<Note>("WHERE body = ?", {hostile});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].body, hostile);
}

TEST_F(ConnectionTest, UpdateSetsOnlyPresentColumns)
{
    const Note n = c->insertReturning(note("before"));
    NotesCompanion change;
    // Only pinned is set, so body and created_at must not be overwritten with defaults or null.
    change.pinned = true;
    EXPECT_EQ(c->update(change, "id = ?", {n.id}), 1);
    const Note after = *c->selectOne<Note>("WHERE id = ?", {n.id});
    EXPECT_TRUE(after.pinned);
    EXPECT_EQ(after.body, "before");
    EXPECT_EQ(after.createdAt, n.createdAt);
}

TEST_F(ConnectionTest, SqlErrorsCarrySqlitesMessage)
{
    try {
        c->query("SELECT nope FROM notes");
        FAIL() << "no error";
    } catch (const SqlError& e) {
        EXPECT_STREQ(e.what(), "no such column: nope");
    }
    // The failed statement leaves the connection usable.
    EXPECT_EQ(count("notes"), 0);
}

struct OneStatementCase {
    const char* what;
    std::function<void(Connection&, const std::string&)> run;
    std::string sql;
    bool refused;
    std::int64_t tagsAfter; // rows in tags afterwards: a refused text runs none of its parts
};

// SQLite compiles just the first statement of a text and hands back the rest, so a second one
// would be dropped silently unless that rest is checked. Blanks, empty statements and comments may
// follow, and SQLite lets an open block comment run to the end of the text. The check has to come
// before the first statement runs, or a refused text would leave half its work behind.
TEST_F(ConnectionTest, ATextWithASecondStatementIsRefusedBeforeAnyOfItRuns)
{
    const auto execute = [](Connection& c, const std::string& sql) { c.execute(sql); };
    const auto query = [](Connection& c, const std::string& sql) { c.query(sql); };
    const auto write = [](Connection& c, const std::string& sql) { c.write(sql, {}, {"tags"}); };
    const std::vector<OneStatementCase> cases{
        {"two inserts", execute, "INSERT INTO tags VALUES ('a'); INSERT INTO tags VALUES ('b')", true, 0},
        {"an insert and a drop without a blank", execute, "INSERT INTO tags VALUES ('a');DROP TABLE notes", true, 0},
        {"a second statement after a comment", execute,
         "INSERT INTO tags VALUES ('a'); -- first\nINSERT INTO tags VALUES ('b')", true, 0},
        {"a second statement naming a table the first would make", execute,
         "CREATE TABLE extra (x); INSERT INTO extra VALUES (1)", true, 0},
        {"two selects", query, "SELECT 1; SELECT 2", true, 0},
        {"a raw write with a rider", write, "INSERT INTO tags VALUES ('a'); DELETE FROM notes", true, 0},
        {"a trailing semicolon", execute, "INSERT INTO tags VALUES ('a');", false, 1},
        {"blanks, empty statements and comments after it", execute,
         "INSERT INTO tags VALUES ('a') ;\n\t ;; -- done\n/* really */ ", false, 1},
        {"a block comment left open", execute, "INSERT INTO tags VALUES ('a'); /* unfinished", false, 1},
        {"a semicolon inside a text value", execute, "INSERT INTO tags VALUES ('a; DROP TABLE notes')", false, 1},
        {"a trigger, whose body holds statements of its own", execute,
         "CREATE TRIGGER tags_twice AFTER INSERT ON notes BEGIN INSERT INTO tags VALUES ('x'); "
         "INSERT INTO tags VALUES ('y'); END;",
         false, 0},
        {"a write with a trailing comment", write, "INSERT INTO tags VALUES ('a') -- why", false, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts with an empty tags table. The trigger goes too, since the case that
        // creates it would otherwise leave it in place for the cases after it.
        c->execute("DELETE FROM tags");
        c->execute("DROP TRIGGER IF EXISTS tags_twice");
        if (k.refused) {
            try {
                k.run(*c, k.sql);
                ADD_FAILURE() << "the text ran";
            } catch (const SqlError& e) {
                // The message is compared because another SqlError would pass by accident: for the
                // text that creates extra, compiling the second statement early would fail with a
                // missing table.
                EXPECT_NE(std::string(e.what()).find("Only one SQL statement"), std::string::npos) << e.what();
            }
        } else {
            EXPECT_NO_THROW(k.run(*c, k.sql));
        }
        // The trigger case expects 0 rows, as creating a trigger does not run its body.
        EXPECT_EQ(count("tags"), k.tagsAfter);
        EXPECT_EQ(c->query("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('notes', 'extra')")[0].integer(0), 1)
            << "notes must be there and extra must not";
    }
}

TEST_F(ConnectionTest, StatementHookSeesEveryWriteAndItsThrowFailsTheWholeTransaction)
{
    std::vector<std::string> seen;
    c->setStatementHook([&](std::string_view sql) { seen.emplace_back(sql); });
    c->query("SELECT COUNT(*) FROM notes");
    c->select<Note>();
    EXPECT_TRUE(seen.empty()) << "reads are not writes";

    c->transaction([&] {
        c->insert(note("a"));
        c->write("INSERT INTO tags (name) VALUES (?)", {std::string("x")}, {"tags"});
        c->execute("UPDATE notes SET pinned = 1");
    });
    // The transaction's own BEGIN and COMMIT pass through the hook along with the three writes.
    // Stops the test on another count, since the entries are indexed below.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "BEGIN IMMEDIATE");
    EXPECT_EQ(seen[1].rfind("INSERT INTO \"notes\"", 0), 0u) << seen[1];
    EXPECT_EQ(seen[2], "INSERT INTO tags (name) VALUES (?)");
    EXPECT_EQ(seen[3], "UPDATE notes SET pinned = 1");
    EXPECT_EQ(seen[4], "COMMIT");

    // A failure at any statement of a transaction, the commit included, leaves nothing of it.
    for (std::size_t failAt = 1; failAt <= 5; ++failAt) {
        // 1 fails the BEGIN, 2 to 4 the writes and 5 the COMMIT. Nothing may remain at 5 either,
        // so the hook has to run before the commit does.
        SCOPED_TRACE(failAt);
        std::size_t n = 0;
        c->setStatementHook([&](std::string_view) {
            // Throws at one count only. A statement that comes after it, such as a rollback, has a
            // higher count and gets through.
            if (++n == failAt)
                throw SqlError(10, "disk I/O error");
        });
        EXPECT_THROW(c->transaction([&] {
            c->insert(note("b"));
            c->write("INSERT INTO tags (name) VALUES (?)", {std::string("y")}, {"tags"});
            c->execute("UPDATE notes SET pinned = 0");
        }),
                     SqlError);
        // Takes the hook off before the counts are read, and before n, which it refers to, goes
        // out of scope.
        c->setStatementHook({});
        EXPECT_FALSE(c->inTransaction());
        // What is left is the row in each table from the first transaction, with pinned still at
        // 1.
        EXPECT_EQ(count("notes"), 1);
        EXPECT_EQ(count("tags"), 1);
        EXPECT_EQ(c->query("SELECT pinned FROM notes")[0].integer(0), 1);
    }
}

TEST_F(ConnectionTest, AConnectionServesTheThreadThatOpenedItWhicheverThatIs)
{
    std::int64_t seenThere = -1;
    std::thread other([&] {
        // Opened, used and closed inside the thread: mine ends with the lambda, because closing it
        // elsewhere would stop the run.
        auto mine = Connection::open(tmp.file("other.sqlite"), clock);
        mine->execute("CREATE TABLE t (x)");
        mine->execute("INSERT INTO t VALUES (1)");
        seenThere = mine->query("SELECT COUNT(*) FROM t")[0].integer(0);
    });
    // After the join it is certain that the thread has written seenThere, so it can be read
    // without a lock.
    other.join();
    EXPECT_EQ(seenThere, 1);
}

TEST_F(ConnectionTest, UseFromAnotherThreadStopsTheRun)
{
    // This style starts the test program afresh for the child process instead of only forking it,
    // which suits statements that start threads. The run stops in the child, so c stays open here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* expected = "used on a thread other than the one that opened it";
    EXPECT_DEATH(std::thread([&] { c->query("SELECT COUNT(*) FROM notes"); }).join(), expected);
    EXPECT_DEATH(std::thread([&] { c->insert(note("stray")); }).join(), expected);
    EXPECT_DEATH(std::thread([&] { c->transaction([] {}); }).join(), expected);
    // Closing counts as use: the connection must also be destroyed on the thread that opened it.
    EXPECT_DEATH(std::thread([&] { c.reset(); }).join(), expected);
}

} // namespace
