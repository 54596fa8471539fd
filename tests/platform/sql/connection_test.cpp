#include "platform/sql/connection.h"
#include "platform/sql/row_macros.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace vp::sql;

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
    static const TableDef t{"notes", kNoteColumns, {"id"}, {"id"}, {}};
    return t;
}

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
    std::int64_t count(const char* table)
    {
        return c->query(std::string("SELECT COUNT(*) FROM ") + table)[0].integer(0);
    }

    vp::test::TempDir tmp;
    vp::ManualClock clock{1704067200123};
    std::unique_ptr<Connection> c;
};

TEST_F(ConnectionTest, InsertFillsClientAndSqlDefaults)
{
    const Note n = c->insertReturning(note("hello"));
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
    c->takeNotices();
    c->transaction([&] {
        c->insert(note("a"));
        c->write("INSERT INTO tags (name) VALUES (?)", {std::string("x")}, {"tags"});
        c->insert(note("b"));
    });
    EXPECT_EQ(c->takeNotices(), (std::vector<TableSet>{{"notes", "tags"}}));

    EXPECT_THROW(c->transaction([&] {
        c->insert(note("lost"));
        throw std::runtime_error("cashier cancelled");
    }),
                 std::runtime_error);
    EXPECT_TRUE(c->takeNotices().empty());
    EXPECT_EQ(count("notes"), 2);

    c->execute("INSERT INTO tags (name) VALUES ('quiet')");
    EXPECT_TRUE(c->takeNotices().empty());

    c->insert(note("outside"));
    c->insert(note("outside again"));
    EXPECT_EQ(c->takeNotices(), (std::vector<TableSet>{{"notes"}, {"notes"}}));
}

TEST_F(ConnectionTest, NestedTransactionIsASavepointOfTheOuterOne)
{
    c->takeNotices();
    c->transaction([&] {
        c->insert(note("kept"));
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
    EXPECT_THROW(c->insert(missingBody), InvalidDataError);
    EXPECT_THROW(c->write("UPDATE notes SET pinned = 2", {}, {"notes"}), SqlError);
    EXPECT_EQ(c->select<Note>().size(), 1u);
    EXPECT_FALSE(c->select<Note>()[0].pinned);
    EXPECT_TRUE(c->takeNotices().empty());
}

TEST_F(ConnectionTest, BoundValuesNeverBecomeSql)
{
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

} // namespace
