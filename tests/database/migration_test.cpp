/*
 * Builds SQLite files as earlier schema versions would have left them, opens them through the
 * program's own database code and checks that the result matches a newly created file. The
 * hand-kept history drives both halves: it decides which tables and columns go into the old file,
 * and it predicts their order after the upgrade. The sequence is fixed: write the old file, let
 * the fixture open it, then compare rows and a snapshot of the schema. Further tests hand
 * upgradeSchema a Migrator of their own, to cut an upgrade short or to record the operations it
 * asks for.
 */
#include "database/app_database.h"
#include "database/schema_steps.h"
#include "database/tables/all_tables.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "support/database_fixture.h"
#include "support/database_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing::ElementsAreArray;
using vp::sql::Connection;
using vp::test::await;
using vp::test::textOrNull;

// 2024-03-01 09:00:00 UTC
constexpr std::int64_t kNow = 1709283600000;

// What each schema version brought, kept here by hand: the tables in the order the program
// has created them over its versions, with the version that brought each, and the columns
// that later versions added to it, in the order they were added.
struct AddedColumn {
    const char* column;
    // An old file of this version or later already has the column; for an earlier one the upgrade
    // has to add it.
    int version;
};

struct TableHistory {
    const char* table;
    // First version whose files hold the table. For an older file the upgrade creates it whole,
    // and the entries in added then play no part.
    int since;
    std::vector<AddedColumn> added;
};

// A column that is not listed counts as being as old as its table. A new schema version therefore
// needs its tables and columns entered here: left out, a new column would already be in the
// generated old files and the upgrade would have nothing to add.
const std::vector<TableHistory> kHistory{
    {"customers", 1, {{"preferences", 9}}},
    {"services", 1, {{"short_code", 8}}},
    {"garment_types", 1, {{"per_kg", 3}}},
    {"prices", 1, {}},
    {"orders",
     1,
     {{"created_by", 2},
      {"cancelled_at", 5},
      {"cancelled_by", 5},
      {"cancel_reason", 5},
      {"order_type", 9},
      {"collected_how", 9},
      {"collected_name", 9},
      {"revision", 10}}},
    {"order_items", 1, {{"weight_kg", 3}, {"kind", 9}, {"customer_package_id", 9}, {"speed", 10}}},
    {"payments", 1, {{"received_by", 2}, {"reverses_id", 5}}},
    {"settings", 1, {}},
    {"users", 2, {{"signature", 10}}},
    {"order_drafts", 4, {}},
    {"activity_log", 6, {}},
    {"sync_outbox", 7, {}},
    {"sync_state", 7, {}},
    {"packages", 9, {}},
    {"customer_packages", 9, {}},
};

// Falls back to the table's own first version for a column outside the added list: for orders,
// revision gives 10 and total gives 1.
int versionThatAdded(const TableHistory& h, const std::string& column)
{
    for (const auto& a : h.added)
        if (column == a.column)
            return a.version;
    return h.since;
}

// Checks the hand-kept list against the program's current definitions before anything is built
// from it. A mistyped or renamed column stops the test by name here; otherwise versionThatAdded
// would not match it and would count the real column as an original one.
const vp::sql::TableDef& definitionOf(const TableHistory& h)
{
    const vp::sql::TableDef* def = vp::db::findTable(h.table);
    if (!def)
        throw std::logic_error(std::string("no table ") + h.table);
    for (const auto& a : h.added)
        if (!def->column(a.column))
            throw std::logic_error(std::string("no column ") + h.table + "." + a.column);
    return *def;
}

// The table as a program of that version created it.
std::string oldCreateSql(const TableHistory& h, int version)
{
    // Starts from today's definition and leaves columns out, so an old column gets today's type
    // and default. The table must exist in the given version: for users at version 1 the loop
    // would skip every column and leave invalid SQL. buildOldFile checks this before it calls.
    const auto& def = definitionOf(h);
    std::string sql = "CREATE TABLE " + vp::sql::quoteIdentifier(def.name) + " (";
    // The string already holds the opening of the statement, so a flag rather than emptiness tells
    // whether a comma is due.
    bool first = true;
    for (const auto& c : def.columns) {
        // order_items at version 3 keeps weight_kg (3) but drops kind and customer_package_id (9)
        // and speed (10).
        if (versionThatAdded(h, c.name) > version)
            continue;
        sql += (first ? "" : ", ") + c.definitionSql();
        first = false;
    }
    auto joined = [](const std::vector<const char*>& cols) {
        std::string s;
        for (const char* c : cols)
            s += (s.empty() ? "" : ", ") + vp::sql::quoteIdentifier(c);
        return s;
    };
    // The keys are written whole whatever the version, so they must name columns that the table
    // has in the version being built; SQLite refuses a key on a column the table lacks.
    if (!def.primaryKeyConstraint.empty())
        sql += ", PRIMARY KEY (" + joined(def.primaryKeyConstraint) + ")";
    for (const auto& u : def.uniqueKeys)
        sql += ", UNIQUE (" + joined(u) + ")";
    return sql + ")";
}

// Old columns keep their places; added ones follow in the order the upgrade added them.
std::vector<std::string> expectedColumnOrder(const TableHistory& h, int version)
{
    const auto& def = definitionOf(h);
    std::vector<std::string> out;
    // A table newer than the old file is created whole by the upgrade and keeps the order of the
    // definition, so for it the first half of the condition lets every column in.
    for (const auto& c : def.columns)
        if (h.since > version || versionThatAdded(h, c.name) <= version)
            out.push_back(c.name);
    // For orders from version 9, order_type keeps its place from the definition, while revision,
    // added in 10, goes to the end.
    if (h.since <= version)
        for (const auto& a : h.added)
            if (a.version > version)
                out.push_back(a.column);
    return out;
}

// One row in each table that every old version had, written with the columns of version 1
// only, plus a staff member from version 2 on.
void insertOldRows(Connection& c, int version)
{
    // Parents go in before the rows that refer to them: customer, service and garment type, then
    // price, order, item and payment. Columns left unnamed take their SQL defaults, which
    // kOldRowsAfterUpgrade reads back later, such as the status 'received'. Times are in seconds,
    // and the amounts agree: 2 shirts at 700 make the total of 1400.
    c.execute("INSERT INTO customers (id, created_at, updated_at, name, phone) "
              "VALUES ('c1', 1700000000, 1700000000, 'Ada Obi', '2348012345678')");
    c.execute("INSERT INTO services (id, created_at, updated_at, name) "
              "VALUES ('s1', 1700000000, 1700000000, 'Wash & Iron')");
    c.execute("INSERT INTO garment_types (id, created_at, updated_at, name) "
              "VALUES ('g1', 1700000000, 1700000000, 'Shirt')");
    c.execute("INSERT INTO prices (id, created_at, updated_at, garment_type_id, service_id, normal, express) "
              "VALUES ('p1', 1700000000, 1700000000, 'g1', 's1', 700, 1050)");
    c.execute("INSERT INTO orders (id, created_at, updated_at, number, customer_id, received_at, due_at, "
              "subtotal, total) VALUES ('o1', 1700000000, 1700000000, '0001', 'c1', 1700000000, 1700172800, "
              "1400, 1400)");
    c.execute("INSERT INTO order_items (id, created_at, updated_at, order_id, garment_type_id, service_id, "
              "item_name, service_name, qty, unit_price, tag_no) VALUES ('i1', 1700000000, 1700000000, 'o1', "
              "'g1', 's1', 'Shirt', 'Wash & Iron', 2, 700, '0001-1 to 2')");
    c.execute("INSERT INTO payments (id, created_at, updated_at, order_id, method, amount) "
              "VALUES ('pay1', 1700000000, 1700000000, 'o1', 'cash', 1000)");
    c.execute("INSERT INTO settings (key, value) VALUES ('next_order_no', '2')");
    // A version 1 file has no users table to insert into.
    if (version >= 2)
        c.execute("INSERT INTO users (id, created_at, updated_at, name, role, pin_hash, pin_salt) "
                  "VALUES ('u1', 1700000000, 1700000000, 'Ada', 'owner', 'hash', 'salt')");
}

// Uses a bare connection, so the file gets the tables of that version and no others. It has to run
// before the fixture opens the same path, because CREATE TABLE fails on a table that is already
// there.
void buildOldFile(const std::string& path, int version, const vp::Clock& clock)
{
    auto c = Connection::open(path, clock);
    for (const auto& h : kHistory)
        if (h.since <= version)
            c->execute(oldCreateSql(h, version));
    insertOldRows(*c, version);
    c->execute("PRAGMA user_version = " + std::to_string(version));
}

struct ColumnShape {
    std::string name;
    std::string type;
    bool notNull;
    // The default as SQL text, so a string default keeps its quotes; empty when the column
    // declares none.
    std::optional<std::string> defaultSql;
    // Place within the primary key counted from 1, or 0 for a column outside it.
    int primaryKey;
    bool operator==(const ColumnShape&) const = default;
    // Sorting needs only the name, which is unique within a table; the equality above still
    // compares every field.
    bool operator<(const ColumnShape& o) const { return name < o.name; }
};

// GoogleTest finds this through argument-dependent lookup and uses it to print a mismatch
// readably.
void PrintTo(const ColumnShape& c, std::ostream* os)
{
    *os << c.name << " " << c.type << (c.notNull ? " NOT NULL" : " NULL")
        << (c.defaultSql ? " DEFAULT " + *c.defaultSql : std::string()) << " pk=" << c.primaryKey;
}

// Holds plain copies of what SQLite reports, so two files can be compared after their connections
// are gone.
struct SchemaSnapshot {
    std::int64_t version = 0;
    std::vector<std::string> tables; // in creation order
    // Keyed by table name, with each list in the table's own column order.
    std::map<std::string, std::vector<ColumnShape>> columns;
    // One entry per indexed column in the form "index table(column)", so a changed column order
    // within an index shows as well.
    std::vector<std::string> indexes;
    std::vector<std::string> triggers;
};

std::vector<std::string> firstColumn(Connection& c, const std::string& sql)
{
    std::vector<std::string> out;
    for (const auto& r : c.query(sql))
        out.push_back(r.text(0));
    return out;
}

SchemaSnapshot snapshot(Connection& c)
{
    SchemaSnapshot s;
    s.version = c.query("PRAGMA user_version").at(0).integer(0);
    // In sqlite_master the rowid follows the order of creation, which the check of the table order
    // relies on. Names beginning with sqlite_ belong to SQLite itself.
    s.tables = firstColumn(c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                              "ORDER BY rowid");
    for (const auto& t : s.tables)
        for (const auto& r : c.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) "
                                     "ORDER BY cid",
                                     {t}))
            s.columns[t].push_back(
                {r.text(0), r.text(1), r.integer(2) != 0, textOrNull(r.at(3)), static_cast<int>(r.integer(4))});
    // Names beginning with sqlite_ are not filtered out here, so the automatic indexes behind
    // UNIQUE and PRIMARY KEY constraints are compared too.
    s.indexes = firstColumn(c, "SELECT m.name || ' ' || m.tbl_name || '(' || i.name || ')' FROM sqlite_master m, "
                               "pragma_index_info(m.name) i WHERE m.type = 'index' ORDER BY m.name, i.seqno");
    s.triggers = firstColumn(c, "SELECT name || ' ON ' || tbl_name FROM sqlite_master WHERE type = 'trigger' "
                                "ORDER BY name");
    return s;
}

const SchemaSnapshot& freshSchema()
{
    // Built on first use and then shared by the tests of the process. The fixture inside lives
    // only as long as the lambda, which is enough because the snapshot keeps no link to the
    // database.
    static const SchemaSnapshot fresh = [] {
        vp::test::DatabaseFixture fresh(kNow);
        return fresh.run([](Connection& c) { return snapshot(c); });
    }();
    return fresh;
}

std::vector<std::string> namesOf(const std::vector<ColumnShape>& cols)
{
    std::vector<std::string> out;
    for (const auto& c : cols)
        out.push_back(c.name);
    return out;
}

// Takes its argument by value, so the snapshot's own order survives for the check of the column
// order.
std::vector<ColumnShape> sortedByName(std::vector<ColumnShape> cols)
{
    std::sort(cols.begin(), cols.end());
    return cols;
}

// An upgraded file must hold what a new file holds; only the places of added columns and
// the creation order of tables may differ, and those as the history says.
void expectUpgradedSchema(const SchemaSnapshot& upgraded, int fromVersion)
{
    const auto& fresh = freshSchema();
    EXPECT_EQ(upgraded.version, 10);

    // The history's order holds for each start version, because the old file has the earlier
    // tables and the upgrade adds the later ones. From version 4, ten tables are already there and
    // five follow.
    std::vector<std::string> tableOrder;
    for (const auto& h : kHistory)
        tableOrder.push_back(h.table);
    // sync_known is not in the history: an upgrade from version 9 asks for no new table, yet an
    // opened file has this one, after all the others.
    tableOrder.push_back("sync_known");
    EXPECT_THAT(upgraded.tables, ElementsAreArray(tableOrder));
    // Catches a table that a new file gets but kHistory does not list.
    EXPECT_THAT(upgraded.tables, testing::UnorderedElementsAreArray(fresh.tables));

    for (const auto& h : kHistory) {
        SCOPED_TRACE(h.table);
        const auto it = upgraded.columns.find(h.table);
        // The iterator is used right after this, so an absent table has to end the check. ASSERT
        // macros return from the function, which is why it returns void.
        ASSERT_NE(it, upgraded.columns.end());
        EXPECT_THAT(sortedByName(it->second), ElementsAreArray(sortedByName(fresh.columns.at(h.table))));
        EXPECT_THAT(namesOf(it->second), ElementsAreArray(expectedColumnOrder(h, fromVersion)));
    }
    EXPECT_THAT(upgraded.indexes, ElementsAreArray(fresh.indexes));
    EXPECT_THAT(upgraded.triggers, ElementsAreArray(fresh.triggers));
}

// Each query has to give one row, of which the first column is compared.
struct StoredValue {
    const char* query;
    // Empty stands for NULL. Where a query wraps several columns in coalesce, a NULL result proves
    // that each of them is NULL.
    std::optional<std::string> expected;
    int sinceVersion = 1; // the fixture has the row only from this version on
};

// The old rows survive, and the columns added under them hold their SQL default or NULL.
const std::vector<StoredValue> kOldRowsAfterUpgrade{
    {"SELECT name || '/' || phone FROM customers WHERE id = 'c1'", "Ada Obi/2348012345678"},
    {"SELECT preferences FROM customers WHERE id = 'c1'", std::nullopt},
    {"SELECT short_code FROM services WHERE id = 's1'", std::nullopt},
    {"SELECT per_kg FROM garment_types WHERE id = 'g1'", "0"},
    {"SELECT category FROM garment_types WHERE id = 'g1'", "Clothes"},
    {"SELECT normal || '/' || express FROM prices WHERE id = 'p1'", "700/1050"},
    {"SELECT number || '/' || total || '/' || status FROM orders WHERE id = 'o1'", "0001/1400/received"},
    {"SELECT order_type FROM orders WHERE id = 'o1'", "walkin"},
    {"SELECT revision FROM orders WHERE id = 'o1'", "0"},
    {"SELECT created_by FROM orders WHERE id = 'o1'", std::nullopt},
    {"SELECT coalesce(cancelled_at, cancelled_by, cancel_reason) FROM orders WHERE id = 'o1'", std::nullopt},
    {"SELECT coalesce(collected_how, collected_name) FROM orders WHERE id = 'o1'", std::nullopt},
    {"SELECT qty || '/' || unit_price || '/' || tag_no FROM order_items WHERE id = 'i1'", "2/700/0001-1 to 2"},
    {"SELECT coalesce(weight_kg, kind, customer_package_id, speed) FROM order_items WHERE id = 'i1'",
     std::nullopt},
    {"SELECT amount FROM payments WHERE id = 'pay1'", "1000"},
    {"SELECT coalesce(received_by, reverses_id) FROM payments WHERE id = 'pay1'", std::nullopt},
    {"SELECT signature FROM users WHERE id = 'u1'", std::nullopt, 2},
    {"SELECT active FROM users WHERE id = 'u1'", "1", 2},
    // An upgrade brings nothing of a new shop's seed.
    {"SELECT count(*) FROM services", "1"},
    {"SELECT count(*) FROM garment_types", "1"},
    {"SELECT count(*) FROM prices", "1"},
    {"SELECT group_concat(key) FROM settings", "next_order_no"},
    {"SELECT count(*) FROM sync_outbox", "0"},
    {"SELECT group_concat(id || ',' || enabled || ',' || applying, ';') FROM sync_state", "1,0,0"},
};

void expectOldRowsUpgraded(Connection& c, int fromVersion)
{
    // The sync_state entry also applies to files from versions 7 to 9, where the table exists but
    // insertOldRows leaves it empty. Opening the file has to supply that row.
    for (const auto& v : kOldRowsAfterUpgrade) {
        if (fromVersion < v.sinceVersion)
            continue;
        SCOPED_TRACE(v.query);
        const auto rows = c.query(v.query);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(textOrNull(rows[0].at(0)), v.expected);
    }
}

class MigrationFromVersionTest : public testing::TestWithParam<int>, public vp::test::DatabaseFixture {
protected:
    MigrationFromVersionTest() : DatabaseFixture(kNow) {}
};

TEST_P(MigrationFromVersionTest, OpeningBringsTheFileToTheNewSchemaAndKeepsItsRows)
{
    const int version = GetParam();
    // The program's own opening comes with run(), so the old file has to be complete before that
    // call.
    buildOldFile(databaseFile(), version, clock);

    const auto upgraded = run([version](Connection& c) {
        expectOldRowsUpgraded(c, version);
        return snapshot(c);
    });
    expectUpgradedSchema(upgraded, version);
}

// Range excludes its end, so this gives versions 1 to 9, with tests named v1 to v9.
INSTANTIATE_TEST_SUITE_P(Migration, MigrationFromVersionTest, testing::Range(1, 10),
                         [](const auto& info) { return "v" + std::to_string(info.param); });

// Lets a given number of operations through and then fails, as a power cut between two
// statements of an upgrade would.
class StopAfter final : public vp::db::Migrator {
public:
    // Keeps a reference, so the inner migrator has to outlive this object.
    StopAfter(vp::db::Migrator& inner, int allowed) : inner_(inner), allowed_(allowed) {}
    void createTable(const vp::sql::TableDef& table) override
    {
        pass();
        inner_.createTable(table);
    }
    void addColumn(const vp::sql::TableDef& table, const vp::sql::ColumnDef& column) override
    {
        pass();
        inner_.addColumn(table, column);
    }
    int done() const { return done_; }

private:
    // Called before an operation is forwarded, so the one that fails never reaches the file. With
    // allowed_ at 2 the first two go through and the third throws; at 0 the very first one does.
    void pass()
    {
        if (done_ == allowed_)
            throw std::runtime_error("upgrade cut off");
        ++done_;
    }
    vp::db::Migrator& inner_;
    int allowed_;
    int done_ = 0;
};

struct InterruptedCase {
    int version;
    int stopAfter;
};

void PrintTo(const InterruptedCase& c, std::ostream* os)
{
    *os << "version " << c.version << ", cut after " << c.stopAfter << " operations";
}

class MigrationInterruptedTest : public testing::TestWithParam<InterruptedCase>, public vp::test::DatabaseFixture {
protected:
    MigrationInterruptedTest() : DatabaseFixture(kNow) {}
};

TEST_P(MigrationInterruptedTest, NextOpenFinishesTheUpgrade)
{
    const auto [version, stopAfter] = GetParam();
    buildOldFile(databaseFile(), version, clock);
    {
        // The inner block ends this direct connection before the fixture opens the file.
        auto raw = openDirect();
        vp::db::ConnectionMigrator real(*raw);
        StopAfter cut(real, stopAfter);
        // The test puts no transaction around the upgrade, so the operations let through stay in
        // the file.
        EXPECT_THROW(vp::db::upgradeSchema(cut, version), std::runtime_error);
        EXPECT_EQ(cut.done(), stopAfter);
        // The file still carries the old version, so the next opening repeats the upgrade from its
        // start and has to get past the tables and columns that are already made.
        EXPECT_EQ(raw->query("PRAGMA user_version").at(0).integer(0), version);
    }

    const auto upgraded = run([version](Connection& c) {
        expectOldRowsUpgraded(c, version);
        return snapshot(c);
    });
    expectUpgradedSchema(upgraded, version);
}

// A cut has to fall before the upgrade's last operation, or nothing is thrown. From version 9
// there are three operations, so 2 is the latest cut possible; from version 1 the history asks for
// seven tables and seventeen columns, so a cut after 20 still falls inside.
INSTANTIATE_TEST_SUITE_P(Migration, MigrationInterruptedTest,
                         testing::Values(InterruptedCase{1, 0}, InterruptedCase{1, 1}, InterruptedCase{1, 2},
                                         InterruptedCase{1, 5}, InterruptedCase{1, 9}, InterruptedCase{1, 14},
                                         InterruptedCase{1, 20}, InterruptedCase{4, 3}, InterruptedCase{7, 2},
                                         InterruptedCase{8, 6}, InterruptedCase{9, 2}),
                         [](const auto& info) {
                             return "v" + std::to_string(info.param.version) + "_after" +
                                    std::to_string(info.param.stopAfter);
                         });

class MigrationTest : public testing::Test, public vp::test::DatabaseFixture {
protected:
    MigrationTest() : DatabaseFixture(kNow) {}
};

// A file of version 1 gets users created from today's definition, signature included. Adding
// signature again in the same run would make SQLite fail with a duplicate column, so the upgrade
// has to leave that addition out here while it still makes the others.
TEST_F(MigrationTest, UpgradeFromVersionOneCreatesStaffTableWithSignatureOnce)
{
    buildOldFile(databaseFile(), 1, clock);
    auto raw = openDirect();
    vp::db::ConnectionMigrator real(*raw);
    ASSERT_NO_THROW(vp::db::upgradeSchema(real, 1));

    std::vector<std::string> users;
    for (const auto& r : raw->query("SELECT name FROM pragma_table_info('users') ORDER BY cid"))
        users.push_back(r.text(0));
    EXPECT_THAT(users, ElementsAreArray({"id", "created_at", "updated_at", "device_id", "branch_id", "deleted_at",
                                         "name", "role", "pin_hash", "pin_salt", "active", "signature"}));
    // The same step still adds the other version-10 columns to the tables that were there.
    EXPECT_EQ(raw->query("SELECT count(*) FROM pragma_table_info('orders') WHERE name = 'revision'").at(0).integer(0),
              1);
    EXPECT_EQ(raw->query("SELECT count(*) FROM pragma_table_info('order_items') WHERE name = 'speed'")
                  .at(0)
                  .integer(0),
              1);
}

// Records what an upgrade asks for without touching a file.
class Recorder final : public vp::db::Migrator {
public:
    void createTable(const vp::sql::TableDef& table) override { ops.push_back(std::string("create ") + table.name); }
    void addColumn(const vp::sql::TableDef& table, const vp::sql::ColumnDef& column) override
    {
        ops.push_back(std::string("add ") + table.name + "." + column.name);
    }
    // Kept in the order asked for, since the tests compare the sequence.
    std::vector<std::string> ops;
};

TEST_F(MigrationTest, UpgradeAtOrAboveTheCurrentVersionDoesNothing)
{
    // 10 is the current version, and the higher numbers are those of files written by a newer
    // program. For these the upgrade neither throws nor asks for a change.
    for (int version : {10, 11, 12, 40}) {
        Recorder r;
        vp::db::upgradeSchema(r, version);
        EXPECT_THAT(r.ops, testing::IsEmpty()) << "from " << version;
    }
}

TEST_F(MigrationTest, UpgradeFromNineRunsOnlyTheLastStep)
{
    Recorder r;
    vp::db::upgradeSchema(r, 9);
    // The sequence is part of the check: order_items comes before orders here, unlike in kHistory.
    EXPECT_THAT(r.ops, ElementsAreArray({"add order_items.speed", "add orders.revision", "add users.signature"}));
}

} // namespace
