/*
 * Opens the app's SQLite database through a test fixture and compares what the file contains with
 * tables, columns, indexes and triggers written out by hand. Tests hand lambdas to run, which
 * passes them the open Connection; the helpers above the tests turn catalog queries into plain
 * strings, numbers and ColumnShape values whose order the matchers compare as well. The first job
 * is what opens the file, so tests that need a special starting state prepare it, or close the
 * database, before any job is sent. Later tests move through close, a direct connection and reopen
 * to see what opening repairs, keeps or refuses.
 */
#include "database/app_database.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "support/database_fixture.h"
#include "support/database_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;
using vp::sql::Connection;
using vp::test::await;
using vp::test::textOrNull;

// 2024-03-01 09:00:00 UTC
constexpr std::int64_t kNow = 1709283600000;

// Takes the first column of each row and keeps the query's order, so a caller that compares the
// result with a list needs an ORDER BY. No rows give an empty vector.
std::vector<std::string> names(Connection& c, const std::string& sql, const vp::sql::SqlArgs& args = {})
{
    std::vector<std::string> out;
    for (const auto& r : c.query(sql, args))
        out.push_back(r.text(0));
    return out;
}

// Reads the first column of the first row and ignores the rest. The query must yield a row, which
// count(*) does even over an empty table.
std::int64_t scalar(Connection& c, const std::string& sql)
{
    return c.query(sql).at(0).integer(0);
}

// A table's row enters sqlite_master when the table is created, so rowid order is creation order
// in a fresh file. The name filter drops SQLite's own tables, such as the sqlite_sequence that
// AUTOINCREMENT brings with it.
std::vector<std::string> tableNames(Connection& c)
{
    return names(c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                    "ORDER BY rowid");
}

// Sorted by name, not by rowid, because a trigger that was dropped and created again may sit at
// another rowid while the set of names is the same.
std::vector<std::string> triggerNames(Connection& c)
{
    return names(c, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
}

// Our own indexes as "name table(column)"; SQLite's automatic ones for keys are left out.
std::vector<std::string> indexDescriptions(Connection& c)
{
    std::vector<std::string> out;
    for (const auto& r : c.query("SELECT m.name, m.tbl_name, i.name FROM sqlite_master m, "
                                 "pragma_index_info(m.name) i WHERE m.type = 'index' AND "
                                 "m.name NOT LIKE 'sqlite_autoindex_%' ORDER BY m.name, i.seqno"))
        out.push_back(r.text(0) + " " + r.text(1) + "(" + r.text(2) + ")");
    return out;
}

struct ColumnShape {
    std::string name;
    std::string type;
    bool notNull;
    // The default as SQL text, not as a value: a string default keeps its quotes, so DEFAULT
    // 'received' is expected as "'received'" and DEFAULT 0 as "0". Empty means the column has no
    // DEFAULT clause.
    std::optional<std::string> defaultSql;
    // SQLite reports the column's position within the key, counted from 1, or 0 outside it.
    // Reduced to a flag, both sync_known key columns are true, and their order within the key is
    // not compared.
    bool primaryKey;
    bool operator==(const ColumnShape&) const = default;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ColumnShape. A failed match then reads like "status TEXT NOT NULL DEFAULT 'received'" instead of
// a byte dump.
void PrintTo(const ColumnShape& c, std::ostream* os)
{
    *os << c.name << " " << c.type << (c.notNull ? " NOT NULL" : " NULL")
        << (c.defaultSql ? " DEFAULT " + *c.defaultSql : std::string()) << (c.primaryKey ? " PK" : "");
}

std::vector<ColumnShape> columnsOf(Connection& c, const std::string& table)
{
    std::vector<ColumnShape> out;
    for (const auto& r : c.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) "
                                 "ORDER BY cid",
                                 {table}))
        out.push_back({r.text(0), r.text(1), r.integer(2) != 0, textOrNull(r.at(3)), r.integer(4) != 0});
    return out;
}

// Binary mode keeps the bytes free of newline translation on Windows. A file that cannot be opened
// reads as an empty string.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for the job and turns its outcome into a value: null for success, otherwise the exception
// with its type intact, so that a test can rethrow it and look at more than the message. The job's
// result is dropped.
template <class T>
std::exception_ptr failureOf(QFuture<T> f)
{
    try {
        await(f);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The null test comes first because rethrowing a null exception_ptr is undefined. An exception
// that does not derive from std::exception passes through to the caller.
std::string messageOf(std::exception_ptr e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    }
    return "(no error)";
}

// The names a shop's database is made of; written out here rather than taken from the
// program, so a table or trigger that goes missing there shows up as a difference.
const std::vector<std::string> kTablesInCreationOrder{
    "customers",    "services",     "garment_types", "prices",         "orders",
    "order_items",  "payments",     "packages",      "customer_packages", "users",
    "order_drafts", "activity_log", "sync_outbox",   "sync_state",     "settings",
    "sync_known",
};

// Twelve of the sixteen tables; order_drafts, sync_outbox, sync_state and sync_known have no sync
// triggers. The order here is free, since expectedTriggers sorts its result.
const std::vector<std::string> kSyncedTables{
    "customers", "services", "garment_types", "prices",   "packages",     "orders",
    "customer_packages", "order_items", "payments", "users", "activity_log", "settings",
};

// Two names per synced table, 24 in all, sorted bytewise to match the ORDER BY in triggerNames.
// Sorting the finished names matters: "sync_order_items_ai" comes before "sync_orders_ai", because
// '_' is a lower byte than 's'.
std::vector<std::string> expectedTriggers()
{
    std::vector<std::string> out;
    for (const auto& t : kSyncedTables) {
        out.push_back("sync_" + t + "_ai");
        out.push_back("sync_" + t + "_au");
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Must stay sorted by index name, in the format of indexDescriptions, because the matcher compares
// position by position.
const std::vector<std::string> kIndexes{
    "idx_activity_created activity_log(created_at)",
    "idx_customer_packages_customer customer_packages(customer_id)",
    "idx_order_items_order order_items(order_id)",
    "idx_order_items_package order_items(customer_package_id)",
    "idx_orders_customer orders(customer_id)",
    "idx_orders_number orders(number)",
    "idx_orders_received orders(received_at)",
    "idx_orders_status orders(status)",
    "idx_payments_created payments(created_at)",
    "idx_payments_order payments(order_id)",
};

class SchemaTest : public testing::Test, public vp::test::DatabaseFixture {
protected:
    SchemaTest() : DatabaseFixture(kNow) {}
};

TEST_F(SchemaTest, FreshFileHasEveryTableIndexAndTriggerAtVersionTen)
{
    // This first job creates the file as a side effect, which the existence test after it relies
    // on.
    run([](Connection& c) {
        EXPECT_EQ(scalar(c, "PRAGMA user_version"), 10);
        EXPECT_THAT(tableNames(c), ElementsAreArray(kTablesInCreationOrder));
        EXPECT_THAT(indexDescriptions(c), ElementsAreArray(kIndexes));
        EXPECT_THAT(triggerNames(c), ElementsAreArray(expectedTriggers()));
        // Each trigger sits on the table its name says.
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND "
                            "name NOT IN ('sync_' || tbl_name || '_ai', 'sync_' || tbl_name || '_au')"),
                  0);
        // None of the lookup indexes may refuse duplicate values (order numbers repeat across devices).
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM sqlite_master m, pragma_index_list(m.tbl_name) l "
                            "WHERE m.type = 'index' AND l.name = m.name AND m.name LIKE 'idx_%' AND l.\"unique\""),
                  0);
        // SQLite keeps this switch per connection and not in the file, so the value shows what the
        // opening code did, not what the schema says.
        EXPECT_EQ(scalar(c, "PRAGMA foreign_keys"), 1);
    });
    EXPECT_TRUE(std::filesystem::exists(databaseFile()));
}

struct TableShapeCase {
    std::string table;
    std::vector<ColumnShape> columns;
};

// Keeps the parameter shown in test listings and failures down to the table name instead of the
// whole column list.
void PrintTo(const TableShapeCase& c, std::ostream* os) { *os << c.table; }

// Puts the six shared columns in front of the table's own, as the comparison is positional. Tables
// with their own key layout, such as settings and sync_outbox, are listed without it.
std::vector<ColumnShape> withBaseColumns(std::vector<ColumnShape> own)
{
    std::vector<ColumnShape> out{
        {"id", "TEXT", true, std::nullopt, true},
        {"created_at", "INTEGER", true, std::nullopt, false},
        {"updated_at", "INTEGER", true, std::nullopt, false},
        {"device_id", "TEXT", false, std::nullopt, false},
        {"branch_id", "TEXT", false, std::nullopt, false},
        {"deleted_at", "INTEGER", false, std::nullopt, false},
    };
    out.insert(out.end(), own.begin(), own.end());
    return out;
}

const std::optional<std::string> none;

// Covers eight of the tables. A column added to one of them needs an entry at the same position
// here; ALTER TABLE ADD COLUMN puts a new column last, so an upgraded table gets it at the end of
// the list.
std::vector<TableShapeCase> tableShapeCases()
{
    return {
        {"orders", withBaseColumns({
                       {"number", "TEXT", true, none, false},
                       {"customer_id", "TEXT", true, none, false},
                       {"status", "TEXT", true, "'received'", false},
                       {"express", "INTEGER", true, "0", false},
                       {"received_at", "INTEGER", true, none, false},
                       {"due_at", "INTEGER", true, none, false},
                       {"ready_at", "INTEGER", false, none, false},
                       {"collected_at", "INTEGER", false, none, false},
                       {"subtotal", "INTEGER", true, none, false},
                       {"discount", "INTEGER", true, "0", false},
                       {"total", "INTEGER", true, none, false},
                       {"paid", "INTEGER", true, "0", false},
                       {"notes", "TEXT", false, none, false},
                       {"created_by", "TEXT", false, none, false},
                       {"cancelled_at", "INTEGER", false, none, false},
                       {"cancelled_by", "TEXT", false, none, false},
                       {"cancel_reason", "TEXT", false, none, false},
                       {"revision", "INTEGER", true, "0", false},
                       {"order_type", "TEXT", true, "'walkin'", false},
                       {"collected_how", "TEXT", false, none, false},
                       {"collected_name", "TEXT", false, none, false},
                   })},
        {"garment_types", withBaseColumns({
                              {"name", "TEXT", true, none, false},
                              {"category", "TEXT", true, "'Clothes'", false},
                              {"catalog_code", "TEXT", false, none, false},
                              {"sort", "INTEGER", true, "0", false},
                              {"active", "INTEGER", true, "1", false},
                              {"per_kg", "INTEGER", true, "0", false},
                          })},
        {"packages", withBaseColumns({
                         {"name", "TEXT", true, none, false},
                         {"price", "INTEGER", true, none, false},
                         {"days", "INTEGER", true, "30", false},
                         {"note", "TEXT", false, none, false},
                         {"contents", "TEXT", true, none, false},
                         {"services", "TEXT", true, "'[]'", false},
                         {"pickups", "INTEGER", true, "0", false},
                         {"deliveries", "INTEGER", true, "0", false},
                         {"active", "INTEGER", true, "1", false},
                         {"sort", "INTEGER", true, "0", false},
                     })},
        {"users", withBaseColumns({
                      {"name", "TEXT", true, none, false},
                      {"role", "TEXT", true, none, false},
                      {"pin_hash", "TEXT", true, none, false},
                      {"pin_salt", "TEXT", true, none, false},
                      {"active", "INTEGER", true, "1", false},
                      {"signature", "TEXT", false, none, false},
                  })},
        {"settings",
         {
             {"key", "TEXT", true, none, true},
             {"value", "TEXT", true, none, false},
         }},
        {"sync_outbox",
         {
             {"id", "INTEGER", true, none, true},
             {"tbl", "TEXT", true, none, false},
             {"row_id", "TEXT", true, none, false},
             {"changed_at", "INTEGER", true, none, false},
         }},
        {"sync_state",
         {
             {"id", "INTEGER", true, none, true},
             {"enabled", "INTEGER", true, "0", false},
             {"applying", "INTEGER", true, "0", false},
         }},
        {"sync_known",
         {
             {"tbl", "TEXT", true, none, true},
             {"row_id", "TEXT", true, none, true},
             {"u", "INTEGER", true, none, false},
         }},
    };
}

// A parameterized test needs TestWithParam as its base, which already derives from testing::Test,
// so this class repeats the fixture setup instead of extending SchemaTest.
class SchemaTableShapeTest : public testing::TestWithParam<TableShapeCase>, public vp::test::DatabaseFixture {
protected:
    SchemaTableShapeTest() : DatabaseFixture(kNow) {}
};

TEST_P(SchemaTableShapeTest, ColumnsStandInDeclarationOrderWithTheirTypesAndDefaults)
{
    // The job carries its own copy of the table name and returns the columns, leaving the
    // comparison to the test body. A missing table arrives here as an empty list and fails the
    // match.
    const auto actual = run([table = GetParam().table](Connection& c) { return columnsOf(c, table); });
    EXPECT_THAT(actual, ElementsAreArray(GetParam().columns));
}

// The table name becomes the last part of the test name, and such names must be unique, so a
// second case for the same table would not be accepted.
INSTANTIATE_TEST_SUITE_P(Schema, SchemaTableShapeTest, testing::ValuesIn(tableShapeCases()),
                         [](const auto& info) { return info.param.table; });

TEST_F(SchemaTest, PricesRefuseASecondRowForTheSameItemAndService)
{
    run([](Connection& c) {
        // The key over the pair is a table constraint, with the item first.
        std::vector<std::string> uniqueColumns;
        // Origin 'u' selects indexes that come from a UNIQUE constraint; those from CREATE INDEX
        // have 'c' and primary keys 'pk'. Two one-column constraints would also give two entries
        // here, but then the error text expected below, which names both columns, would not
        // appear.
        for (const auto& idx : c.query("SELECT name FROM pragma_index_list('prices') WHERE origin = 'u'"))
            for (const auto& col : names(c, "SELECT name FROM pragma_index_info(?) ORDER BY seqno", {idx.text(0)}))
                uniqueColumns.push_back(idx.text(0) + ":" + col);
        // Guards the two index accesses that follow. A failed ASSERT returns from the lambda
        // alone, not from the test.
        ASSERT_EQ(uniqueColumns.size(), 2u);
        EXPECT_THAT(uniqueColumns[0], testing::EndsWith(":garment_type_id"));
        EXPECT_THAT(uniqueColumns[1], testing::EndsWith(":service_id"));

        // Borrows a pair from the seeded prices, so a fresh database has to contain at least one.
        const auto seeded = c.query("SELECT garment_type_id, service_id FROM prices LIMIT 1").at(0);
        try {
            // The id 'dup' differs from the existing row's, leaving the pair as the thing that
            // collides; the message below confirms which constraint refused it.
            c.execute("INSERT INTO prices (id, created_at, updated_at, garment_type_id, service_id, normal, "
                      "express) VALUES ('dup', 0, 0, ?, ?, 1, 1)",
                      {seeded.text(0), seeded.text(1)});
            ADD_FAILURE() << "a second price for the same pair was stored";
        } catch (const vp::sql::SqlError& e) {
            EXPECT_THAT(e.what(), HasSubstr("UNIQUE constraint failed: prices.garment_type_id, prices.service_id"));
        }
        // A removed price still holds its pair.
        c.execute("UPDATE prices SET deleted_at = 1 WHERE garment_type_id = ? AND service_id = ?",
                  {seeded.text(0), seeded.text(1)});
        // The id 'dup' can be used again because the refused insert above stored nothing.
        EXPECT_THROW(c.execute("INSERT INTO prices (id, created_at, updated_at, garment_type_id, service_id, "
                               "normal, express) VALUES ('dup', 0, 0, ?, ?, 1, 1)",
                               {seeded.text(0), seeded.text(1)}),
                     vp::sql::SqlError);
    });
}

TEST_F(SchemaTest, OutboxIdsAreNeverReusedAfterTheQueueIsEmptied)
{
    run([](Connection& c) {
        EXPECT_THAT(c.query("SELECT sql FROM sqlite_master WHERE name = 'sync_outbox'").at(0).text(0),
                    HasSubstr("PRIMARY KEY AUTOINCREMENT"));
        c.execute("INSERT INTO sync_outbox (tbl, row_id, changed_at) VALUES ('orders', 'a', 1000)");
        c.execute("INSERT INTO sync_outbox (tbl, row_id, changed_at) VALUES ('orders', 'b', 1000)");
        c.execute("DELETE FROM sync_outbox");
        c.execute("INSERT INTO sync_outbox (tbl, row_id, changed_at) VALUES ('orders', 'c', 1000)");
        // Rows a and b took ids 1 and 2. AUTOINCREMENT remembers 2 as the highest id ever given,
        // even with the table empty, so c gets 3; a plain INTEGER PRIMARY KEY would begin again at
        // 1. The number also depends on nothing having been queued before this test's inserts.
        EXPECT_EQ(scalar(c, "SELECT id FROM sync_outbox"), 3);
    });
}

struct YesNoCase {
    const char* table;
    const char* column;
};

TEST_F(SchemaTest, YesNoColumnsAcceptOnlyZeroAndOne)
{
    const std::vector<YesNoCase> cases{
        {"garment_types", "active"}, {"garment_types", "per_kg"}, {"sync_state", "enabled"},
        {"sync_state", "applying"},
    };
    run([cases](Connection& c) {
        for (const auto& yn : cases) {
            SCOPED_TRACE(std::string(yn.table) + "." + yn.column);
            // There is no WHERE, so the update reaches all rows. The table must not be empty: a
            // CHECK is evaluated per changed row, and with no rows even 2 would be accepted.
            // Seeded garment types and the single sync_state row provide them.
            const std::string set = std::string("UPDATE ") + yn.table + " SET " + yn.column + " = ";
            EXPECT_NO_THROW(c.execute(set + "1"));
            // Zero comes after one so that the flag ends switched off; the refused 2 leaves it at
            // 0. Otherwise sync_state.enabled would still be on while applying is tested.
            EXPECT_NO_THROW(c.execute(set + "0"));
            try {
                c.execute(set + "2");
                ADD_FAILURE() << "2 was stored";
            } catch (const vp::sql::SqlError& e) {
                EXPECT_THAT(e.what(), HasSubstr("CHECK constraint failed"));
            }
        }
    });
}

TEST_F(SchemaTest, ReferencesAreEnforcedOnTheOpenedFile)
{
    run([](Connection& c) {
        try {
            // Supplies a value for each NOT NULL column without a default, so that the unknown
            // customer is what makes the insert fail.
            c.execute("INSERT INTO orders (id, created_at, updated_at, number, customer_id, received_at, "
                      "due_at, subtotal, total) VALUES ('o1', 0, 0, '0001', 'nobody', 0, 0, 0, 0)");
            ADD_FAILURE() << "an order for a missing customer was stored";
        } catch (const vp::sql::SqlError& e) {
            EXPECT_THAT(e.what(), HasSubstr("FOREIGN KEY constraint failed"));
        }
    });
}

TEST_F(SchemaTest, OpeningTheSameFileAgainKeepsOneSetOfObjectsAndDoesNotSeedAgain)
{
    run([](Connection& c) { EXPECT_EQ(scalar(c, "SELECT count(*) FROM services"), 3); });
    // The second round opens a file that has itself been through a reopen, which would expose
    // changes that pile up from one opening to the next.
    for (int again = 1; again <= 2; ++again) {
        SCOPED_TRACE("reopen " + std::to_string(again));
        reopen();
        run([](Connection& c) {
            EXPECT_EQ(scalar(c, "PRAGMA user_version"), 10);
            EXPECT_THAT(triggerNames(c), ElementsAreArray(expectedTriggers()));
            EXPECT_THAT(indexDescriptions(c), ElementsAreArray(kIndexes));
            EXPECT_THAT(tableNames(c), ElementsAreArray(kTablesInCreationOrder));
            // Seeding again would either raise these counts, for example from 3 to 6 services, or
            // fail on duplicate keys.
            EXPECT_EQ(scalar(c, "SELECT count(*) FROM services"), 3);
            EXPECT_EQ(scalar(c, "SELECT count(*) FROM garment_types"), 40);
            EXPECT_EQ(scalar(c, "SELECT count(*) FROM sync_state"), 1);
            // Rows put in the outbox by seeding or by opening would be visible here.
            EXPECT_EQ(scalar(c, "SELECT count(*) FROM sync_outbox"), 0);
        });
    }
}

TEST_F(SchemaTest, FileFromANewerVersionIsOpenedWithoutCreateOrUpgradeAndStoredAsTen)
{
    run([](Connection& c) { EXPECT_EQ(scalar(c, "PRAGMA user_version"), 10); });
    close();
    {
        // Leave marks that a create or upgrade step would undo (a missing table, a missing
        // column) and ones that only the open step repairs (a trigger, an index, the sync row).
        auto raw = openDirect();
        // Dropping a table also removes its triggers and indexes. This one has none in the
        // expected lists, so the later trigger and index comparisons depend only on the explicit
        // drops below.
        raw->execute("DROP TABLE order_drafts");
        raw->execute("ALTER TABLE users DROP COLUMN signature");
        raw->execute("DROP TRIGGER sync_orders_au");
        raw->execute("DROP INDEX idx_orders_status");
        raw->execute("DELETE FROM sync_state");
        // Above the 10 that the program writes, so the file claims to be newer than the code that
        // opens it.
        raw->execute("PRAGMA user_version = 12");
    }
    reopen();
    run([](Connection& c) {
        // The stored number goes down from 12 to 10 although a table and a column are still
        // absent, so version 10 alone does not prove that a file has the full shape.
        EXPECT_EQ(scalar(c, "PRAGMA user_version"), 10);
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM sqlite_master WHERE name = 'order_drafts'"), 0);
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM pragma_table_info('users') WHERE name = 'signature'"), 0);
        EXPECT_EQ(scalar(c, "SELECT count(*) FROM services"), 3);
        EXPECT_THAT(triggerNames(c), ElementsAreArray(expectedTriggers()));
        EXPECT_THAT(indexDescriptions(c), ElementsAreArray(kIndexes));
        // The row removed above is back under id 1 with both flags off.
        auto row = c.query("SELECT id, enabled, applying FROM sync_state");
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row[0].integer(0), 1);
        EXPECT_EQ(row[0].integer(1), 0);
        EXPECT_EQ(row[0].integer(2), 0);
    });
}

TEST_F(SchemaTest, FileThatIsNotADatabaseFailsEveryJobAndIsLeftAlone)
{
    // The text is 20 characters long, so 256 repeats make 5120 bytes: well beyond SQLite's
    // 100-byte header and not starting with the signature it expects.
    std::string garbage;
    for (int i = 0; i < 256; ++i)
        garbage += "not a shop database ";
    {
        // Written before any job, so the database meets this content on its first opening. The
        // enclosing block closes the stream, and thereby flushes it, before that happens.
        std::ofstream out(databaseFile(), std::ios::binary);
        out << garbage;
    }
    {
        bool jobRan = false;
        // Goes to db() directly to get the future itself, whose failure is then captured as a
        // value.
        auto first = failureOf(db().run([&jobRan](Connection&) { jobRan = true; }));
        // A second job with another result type must fail with the same message, which shows that
        // the failed opening does not leave a usable connection behind for later work.
        auto second = failureOf(db().run([&jobRan](Connection& c) {
            jobRan = true;
            return scalar(c, "SELECT 1");
        }));
        EXPECT_FALSE(jobRan);
        // Has to be fatal, since first is rethrown below and a null pointer must not reach
        // rethrow_exception.
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        EXPECT_THAT(messageOf(first), HasSubstr("file is not a database"));
        EXPECT_EQ(messageOf(second), messageOf(first));
        try {
            std::rethrow_exception(first);
        } catch (const vp::sql::SqlError& e) {
            // Extended SQLite result codes carry the primary code in their low byte, so the mask
            // accepts an extended variant as well as plain 26.
            EXPECT_EQ(e.code() & 0xff, 26); // SQLITE_NOTADB
        } catch (...) {
            ADD_FAILURE() << "not an SQLite error";
        }
        // Compared here while the database object still exists and once more after close, because
        // either the failed opening or the closing could have touched the file.
        EXPECT_EQ(fileBytes(databaseFile()), garbage);
    }
    close();
    EXPECT_EQ(fileBytes(databaseFile()), garbage);
}

TEST_F(SchemaTest, ClosingTwiceIsHarmlessAndLaterJobsFailAtOnce)
{
    {
        // The fixture's run returns after the job is done, so the marker is stored before the
        // first close begins.
        run([](Connection& c) {
            c.execute("INSERT INTO settings (key, value) VALUES ('closing_marker', 'Sparkle')");
        });
        db().closeDatabase();
        EXPECT_TRUE(db().isClosed());
        db().closeDatabase();
        EXPECT_TRUE(db().isClosed());

        // Stays false if the late job is rejected without being called; a finished future alone
        // would not tell rejection from a quick run.
        bool jobRan = false;
        auto late = db().run([&jobRan](Connection&) { jobRan = true; });
        // A closed database has no worker left to wait for: the job must be settled already.
        EXPECT_TRUE(late.isFinished());
        EXPECT_TRUE(failureOf(late));
        EXPECT_FALSE(jobRan);
    }
    // What was written before the close is in the file, and the file opens again.
    reopen();
    EXPECT_EQ(run([](Connection& c) {
                  return c.query("SELECT value FROM settings WHERE key = 'closing_marker'").at(0).text(0);
              }),
              "Sparkle");
}

TEST_F(SchemaTest, ClosingBeforeAnyJobOpensNothing)
{
    db().closeDatabase();
    db().closeDatabase();
    // The rejected job must not open the database either: the file is looked for after it, so a
    // late opening would be noticed.
    EXPECT_TRUE(failureOf(db().run([](Connection&) {})));
    EXPECT_FALSE(std::filesystem::exists(databaseFile()));
}

} // namespace
