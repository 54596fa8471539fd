/*
 * Tests the search index, an SQLite file kept beside the shop database and reached on its
 * connection as search_index. Most fixture tests fill a shop, wait for the index, then compare
 * what it holds with the shop's own tables. Others close the database, change or replace the index
 * file from outside and reopen, to see whether the file is kept or rebuilt. Those steps must keep
 * that order, with a wait until the index is ready before it is read. The last tests check the
 * text and file helpers without the fixture.
 */
#include "database/search_index.h"

#include "database/tables/all_tables.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vp;
using vp::sql::Connection;

// The fixture's default time is in milliseconds; the dates below are built from whole seconds.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;

// Reads column 0 of the first row, so the statement has to return a row. COUNT(*) does so even for
// an empty table.
std::int64_t scalar(Connection& c, const std::string& sql, const sql::SqlArgs& args = {})
{
    return c.query(sql, args).at(0).integer(0);
}

// The id is not set here, so it is read back from the inserted row; orders need it as their
// customer_id.
std::string addCustomer(Connection& c, const std::string& name, const std::string& phone)
{
    db::CustomersCompanion set;
    set.name = name;
    set.phone = phone;
    return c.insertReturning(set).id;
}

// The order is due one day (86400 s) after kNow. Its received time is set afterwards, minutesAgo
// before kNow, so 0 means received right now.
void addOrder(Connection& c, const std::string& customerId, const std::string& number, std::int64_t minutesAgo)
{
    auto set = db::OrdersCompanion::insert(number, customerId, sql::DateTime::fromSeconds(kNow + 86400), 1000, 1000);
    set.receivedAt = sql::DateTime::fromSeconds(kNow - 60 * minutesAgo);
    c.insert(set);
}

// The order rows whose number the index finds for a text.
std::vector<std::int64_t> indexedNumbers(Connection& c, const std::string& text)
{
    // The phrase form makes MATCH take the text literally instead of as query syntax. Rowid order
    // lets the result be compared directly with ordersWithNumber.
    std::vector<std::int64_t> out;
    for (const auto& r : c.query("SELECT rowid FROM search_index.order_numbers WHERE order_numbers MATCH ? "
                                 "ORDER BY rowid",
                                 {db::searchIndexPhrase(text)}))
        out.push_back(r.integer(0));
    return out;
}

// The yardstick for indexedNumbers: it scans the orders table itself and never touches the index.
// instr is case-sensitive while the index is expected to ignore case, so callers pass "N70" here
// where they ask the index for "n70".
std::vector<std::int64_t> ordersWithNumber(Connection& c, const std::string& text)
{
    std::vector<std::int64_t> out;
    for (const auto& r : c.query("SELECT rowid FROM orders WHERE instr(number, ?) > 0 ORDER BY rowid", {text}))
        out.push_back(r.integer(0));
    return out;
}

// Tests that need the index as a real file on disk. The paths are worked out from the fixture's
// temporary folder at each call.
class SearchIndexFile : public ::testing::Test, public test::DatabaseFixture {
protected:
    std::string folder() const { return tmp.paths().applicationSupportFolder(); }
    std::string indexFile() const { return (fs::path(folder()) / db::kSearchIndexFileName).string(); }

    // The opening posts the rebuild's steps behind the first job; each takes its turn.
    void waitUntilReady()
    {
        // Each pass is a job of its own, which gives the posted rebuild steps room to run in
        // between. The bound turns an index that never gets ready into a failure instead of an
        // endless loop.
        for (int i = 0; i < 1000; ++i)
            if (run([](Connection& c) { return db::searchIndexReady(c); }))
                return;
        FAIL() << "the search index was never ready";
    }

    // A shop of forty orders over four customers, opened with a ready index.
    void makeShop()
    {
        run([](Connection& c) {
            // One transaction holds the customers and all orders, so the shop appears as a whole
            // or not at all.
            c.transaction([&] {
                const std::string ids[] = {addCustomer(c, "Ada Eze", "+234 803 111 2222"),
                                           addCustomer(c, "Олег Петров", "0803-555-0000"),
                                           addCustomer(c, "ÉLODIE 100%", "080 1234 5678"),
                                           addCustomer(c, "Say \"Hi\"", "01 234 5678")};
                // i % 4 deals ten orders to each customer. The numbers run from N7000 to N7039, so
                // "N70" is in every one of them, and the received times run from 1 to 40 minutes
                // ago.
                for (int i = 0; i < 40; ++i)
                    addOrder(c, ids[i % 4], "N" + std::to_string(7000 + i), i + 1);
            });
        });
        waitUntilReady();
    }

    // Opens the closed index file by itself, as another program would find it.
    void changeIndexFile(const std::function<void(Connection&)>& change)
    {
        auto c = Connection::open(indexFile(), clock);
        change(*c);
    }
};

TEST_F(SearchIndexFile, LivesBesideTheDatabaseAndLeavesTheShopSchemaAsItIs)
{
    makeShop();
    EXPECT_TRUE(fs::exists(indexFile()));
    run([](Connection& c) {
        // The shop file holds its own ten indexes and 24 triggers, nothing of the index.
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"), 10);
        // sqlite_master lists only what is stored in the file. Triggers that belong to the
        // connection show up in sqlite_temp_master instead, which is why the two are counted
        // apart.
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'trigger'"), 24);
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM main.sqlite_master WHERE name LIKE '%order_numbers%' OR "
                            "name LIKE '%customer_texts%' OR name LIKE '%customers_by_name%'"),
                  0);
        // The index's triggers are the connection's own.
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'trigger' "
                            "AND name LIKE 'search_index_%'"),
                  7);
        // Both sides are counted live, so the check is that no row is missing or doubled, whatever
        // the number of rows.
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM search_index.customers_by_name"),
                  scalar(c, "SELECT COUNT(*) FROM customers"));
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM search_index.order_numbers"), scalar(c, "SELECT COUNT(*) FROM orders"));
    });
}

// Runs one write of each kind against the ready index, then asks the index for both the old and
// the new text. A stale old entry is as much a failure as a missing new one.
TEST_F(SearchIndexFile, EveryWriteToTheMirroredColumnsReachesTheIndexInItsTransaction)
{
    makeShop();
    run([](Connection& c) {
        // A write rolled back leaves the index as it was.
        try {
            // The exception leaves the transaction and undoes the update. N7000 must then still be
            // found and ROLLED must not, which holds only if the index is written in the same
            // transaction as the order.
            c.transaction([&] {
                c.execute("UPDATE orders SET number = 'ROLLED' WHERE number = 'N7000'");
                throw std::runtime_error("cut off");
            });
        } catch (const std::runtime_error&) {
        }
        c.execute("UPDATE orders SET number = 'Z-9001' WHERE number = 'N7001'");
        c.execute("UPDATE customers SET name = 'Ngozi Bakare', phone = '0700 999 8888' WHERE name = 'Ada Eze'");
        // A soft delete: the customer's row stays, so the name must still be found in
        // customer_texts, while live in customers_by_name drops to 0.
        c.execute("UPDATE customers SET deleted_at = 1 WHERE name = 'Олег Петров'");
        c.execute("DELETE FROM orders WHERE number = 'N7002'");
        // An upsert that changes the row runs the update trigger.
        c.execute("INSERT INTO orders (id, number, customer_id, due_at, subtotal, total, received_at, created_at, "
                  "updated_at) SELECT id, 'UPS-1', customer_id, due_at, subtotal, total, received_at, created_at, "
                  "updated_at FROM orders WHERE number = 'N7003' ON CONFLICT (id) DO UPDATE SET number = excluded.number");

        struct Case {
            const char* table;
            const char* match;
            std::int64_t rows;
        };
        // The expected row counts after the writes above. A prefix such as "name :" limits an FTS5
        // match to that column, and the lower-case patterns must find names stored with capitals.
        const Case cases[] = {
            {"order_numbers", "\"ROLLED\"", 0},       {"order_numbers", "\"N7000\"", 1},
            {"order_numbers", "\"Z-9001\"", 1},       {"order_numbers", "\"N7001\"", 0},
            {"order_numbers", "\"N7002\"", 0},        {"order_numbers", "\"UPS-1\"", 1},
            {"order_numbers", "\"N7003\"", 0},        {"customer_texts", "name : \"ngozi\"", 1},
            {"customer_texts", "name : \"ada eze\"", 0}, {"customer_texts", "phone : \"999 8888\"", 1},
            {"customer_texts", "name : \"олег\"", 1},
        };
        // The table name appears twice because an FTS5 table is matched through its own name used
        // as a column.
        for (const auto& k : cases)
            EXPECT_EQ(scalar(c, std::string("SELECT COUNT(*) FROM search_index.") + k.table + " WHERE " + k.table +
                                    " MATCH ?",
                             {std::string(k.match)}),
                      k.rows)
                << k.table << " " << k.match;
        // The join goes through customer_rowid, so this also checks that the entry still points at
        // the right customer.
        EXPECT_EQ(scalar(c, "SELECT live FROM search_index.customers_by_name b JOIN customers ON customers.rowid = "
                            "b.customer_rowid WHERE customers.name = 'Олег Петров'"),
                  0);
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM search_index.customers_by_name WHERE phone = '0700 999 8888' "
                            "AND name = 'Ngozi Bakare' AND live = 1"),
                  1);
        // The index keeps its own count of the orders, which must follow the writes: 40 less the
        // deleted N7002 gives 39, as the upsert added none.
        EXPECT_EQ(scalar(c, "SELECT orders_rows FROM search_index.index_meta"), scalar(c, "SELECT COUNT(*) FROM orders"));
    });
}

// Each way an index file can be found untrustworthy at the opening, and what it would miss if
// it were trusted: the number of one order left out of it.
struct StaleCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from the other cases.
    const char* name;
    std::function<void(Connection& index)> change;
    // Writes to the shop file behind the index's back (no triggers on that connection).
    std::function<void(Connection& shop)> shopWrite;
};

class StaleIndex : public SearchIndexFile, public ::testing::WithParamInterface<StaleCase> {};

// For each case the index file gets one reason to be distrusted and one order taken out of it.
// Only a rebuild brings that order back, so comparing the index with the orders shows whether one
// took place.
TEST_P(StaleIndex, IsRebuiltAtTheOpeningAndFindsEveryRow)
{
    makeShop();
    close();
    {
        // The braces end this connection before the index file is changed and the database is
        // reopened.
        auto shop = openDirect();
        if (GetParam().shopWrite)
            GetParam().shopWrite(*shop);
    }
    // Takes out the number of the first order. If the file were kept, "n70" would miss that order
    // and the comparison below would fail.
    changeIndexFile([](Connection& index) {
        index.execute("DELETE FROM order_numbers WHERE rowid = (SELECT MIN(rowid) FROM order_numbers)");
    });
    changeIndexFile(GetParam().change);
    reopen();
    waitUntilReady();
    run([](Connection& c) {
        // Finds all 40 orders, and N7099 as well in the case that wrote it behind the index's
        // back.
        EXPECT_EQ(indexedNumbers(c, "n70"), ordersWithNumber(c, "N70"));
        // The index works on runs of three characters, so a two-character text has nothing to look
        // up and finds no row, though every order number contains it.
        EXPECT_EQ(indexedNumbers(c, "N7"), std::vector<std::int64_t>{}) << "fewer than three characters";
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM search_index.order_numbers"), scalar(c, "SELECT COUNT(*) FROM orders"));
        // The mark stays 0 for as long as the database is open; only an orderly close sets it to
        // 1.
        EXPECT_EQ(scalar(c, "SELECT clean FROM search_index.index_meta"), 0) << "open again";
    });
}

INSTANTIATE_TEST_SUITE_P(
    SearchIndexFile, StaleIndex,
    ::testing::Values(
        StaleCase{"not_closed_in_order", [](Connection& i) { i.execute("UPDATE index_meta SET clean = 0"); }, {}},
        StaleCase{"another_format", [](Connection& i) { i.execute("UPDATE index_meta SET format = format + 1"); }, {}},
        StaleCase{"another_schema_version",
                  [](Connection& i) { i.execute("UPDATE index_meta SET schema_version = schema_version - 1"); },
                  {}},
        StaleCase{"rebuild_unfinished", [](Connection& i) { i.execute("UPDATE index_meta SET complete = 0"); }, {}},
        StaleCase{"a_table_missing", [](Connection& i) { i.execute("DROP TABLE customers_by_name"); }, {}},
        StaleCase{"orders_written_without_it", [](Connection&) {},
                  [](Connection& shop) {
                      // Adds a 41st order while the count kept in the index still says 40. The
                      // file's own marks are all in order here, so only a comparison with the shop
                      // can tell that it is behind.
                      shop.execute("INSERT INTO orders (id, number, customer_id, due_at, subtotal, total, "
                                   "received_at, created_at, updated_at) SELECT 'behind', 'N7099', customer_id, "
                                   "due_at, subtotal, total, received_at - 1, created_at, updated_at FROM orders "
                                   "LIMIT 1");
                  }},
        StaleCase{"customers_written_without_it", [](Connection&) {},
                  [](Connection& shop) {
                      shop.execute("INSERT INTO customers (id, name, phone, created_at, updated_at) VALUES "
                                   "('spare', 'Spare', '0', 0, 0)");
                  }}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

// The counterpart of StaleIndex: the same order is taken out, but nothing gives the opening a
// reason to rebuild, so the gap must still be there afterwards.
TEST_F(SearchIndexFile, ATrustedIndexIsKeptAsItIs)
{
    makeShop();
    close();
    changeIndexFile([](Connection& index) {
        EXPECT_EQ(scalar(index, "SELECT clean FROM index_meta"), 1) << "an orderly close marks it";
        // A mark that the opening would lose if it rebuilt.
        index.execute("DELETE FROM order_numbers WHERE rowid = (SELECT MIN(rowid) FROM order_numbers)");
    });
    reopen();
    waitUntilReady();
    run([](Connection& c) {
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM search_index.order_numbers"), scalar(c, "SELECT COUNT(*) FROM orders") - 1);
    });
}

TEST_F(SearchIndexFile, AMissingOrDamagedFileIsMadeAgain)
{
    // The first pass makes the shop and the second goes on with it, so each rebuild has to draw on
    // the shop tables alone.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "missing");
        if (!damaged)
            makeShop();
        // The files may go only once the database is closed, as an open connection would still be
        // using them.
        close();
        db::removeSearchIndexFiles(folder());
        EXPECT_FALSE(fs::exists(indexFile()));
        if (damaged) {
            std::ofstream out(indexFile(), std::ios::binary);
            // An SQLite file begins with a fixed header text, so a block of x characters cannot be
            // read as a database.
            out << std::string(8192, 'x');
        }
        reopen();
        waitUntilReady();
        run([](Connection& c) {
            EXPECT_EQ(indexedNumbers(c, "n70"), ordersWithNumber(c, "N70"));
            EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM search_index.customer_texts"),
                      scalar(c, "SELECT COUNT(*) FROM customers"));
        });
    }
}

TEST_F(SearchIndexFile, ARebuildGoesInStepsAndKeepsTheWritesMadeMeanwhile)
{
    makeShop();
    // Everything happens inside one job, so no posted rebuild step takes a turn in between and the
    // step count is exact.
    const auto steps = run([](Connection& c) {
        db::restartSearchIndexRebuild(c);
        EXPECT_FALSE(db::searchIndexReady(c));
        int n = 0;
        bool done = db::rebuildSearchIndexStep(c, 7);
        ++n;
        // Written between steps: before and after the rows copied so far.
        c.execute("UPDATE orders SET number = 'EARLY-1' WHERE rowid = (SELECT MIN(rowid) FROM orders)");
        c.execute("UPDATE orders SET number = 'LATE-1' WHERE rowid = (SELECT MAX(rowid) FROM orders)");
        // The orders were added one after another, so the rowid after the lowest exists; it lies
        // among the first seven. The deleted order must not stay in the index.
        c.execute("DELETE FROM orders WHERE rowid = (SELECT MIN(rowid) + 1 FROM orders)");
        // The new order gets a rowid past the end, so it is written while the rebuild has yet to
        // get there.
        addOrder(c, c.query("SELECT id FROM customers LIMIT 1").at(0).text(0), "NEW-77", 0);
        while (!done) {
            EXPECT_FALSE(db::searchIndexReady(c));
            done = db::rebuildSearchIndexStep(c, 7);
            ++n;
        }
        EXPECT_TRUE(db::searchIndexReady(c));
        // The index is asked in lower case, instr in upper case: "early" has to find the same
        // order as "EARLY".
        for (const char* text : {"early", "late-1", "new-77", "n70"})
            EXPECT_EQ(indexedNumbers(c, text), ordersWithNumber(c, QString::fromUtf8(text).toUpper().toStdString()))
                << text;
        // Equal counts rule out entries doubled by a step copying a row that a write had already
        // indexed.
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM search_index.order_numbers"), scalar(c, "SELECT COUNT(*) FROM orders"));
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM search_index.customers_by_name"),
                  scalar(c, "SELECT COUNT(*) FROM customers"));
        return n;
    });
    // 40 orders, 7 at a time: the sixth step copies the last 5.
    EXPECT_EQ(steps, 6);
}

// A session that ends without a close leaves the mark at 0, and the not_closed_in_order case shows
// that the next opening then rebuilds.
TEST_F(SearchIndexFile, ACloseMarksItCleanAndAnOpeningMarksItInUse)
{
    makeShop();
    run([](Connection& c) { EXPECT_EQ(scalar(c, "SELECT clean FROM search_index.index_meta"), 0); });
    close();
    changeIndexFile([](Connection& index) { EXPECT_EQ(scalar(index, "SELECT clean FROM index_meta"), 1); });
}

TEST(SearchIndexText, PhrasesAndLengths)
{
    struct Case {
        const char* text;
        const char* phrase;
        bool applies;
    };
    // A phrase is the text in double quotes with each quote inside doubled, so three quotes become
    // 3 * 2 + 2 = 8. The index applies from three characters on, counted as characters and not as
    // UTF-8 bytes: 王小 is six bytes but too short. The phrase is built even for texts that are too
    // short.
    const Case cases[] = {
        {"ali", "\"ali\"", true},
        {"al", "\"al\"", false},
        {"", "\"\"", false},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", true},
        {"\"\"\"", "\"\"\"\"\"\"\"\"", true},
        {"100%", "\"100%\"", true},
        {"a_b\\", "\"a_b\\\"", true},
        {"ол", "\"ол\"", false}, // two characters, four bytes
        {"оле", "\"оле\"", true},
        {"王小", "\"王小\"", false},
        {"王小明", "\"王小明\"", true},
        {"é1", "\"é1\"", false},
        {"a OR b", "\"a OR b\"", true},
        {"name:x", "\"name:x\"", true},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(db::searchIndexPhrase(k.text), k.phrase) << k.text;
        EXPECT_EQ(db::searchIndexApplies(k.text), k.applies) << k.text;
    }
    EXPECT_EQ(db::searchIndexFileFor(""), ":memory:");
    // The index file's name is the database's with -search put before the extension, in the same
    // folder.
    EXPECT_EQ(db::searchIndexFileFor("/shop/data/vostrapine.sqlite"), "/shop/data/vostrapine-search.sqlite");
}

TEST(SearchIndexText, APhraseFindsItsTextLiterally)
{
    // Each text is stored as a number and searched for through its phrase.
    const std::vector<std::string> texts = {"say \"hi\"", "a OR b", "name:x", "(x*)", "NEAR(a b)", "a^b", "-x-", "+1+"};
    vp::ManualClock clock(0);
    auto c = Connection::open(":memory:", clock);
    c->execute("CREATE VIRTUAL TABLE t USING fts5(number, tokenize = 'trigram')");
    for (const auto& t : texts)
        c->execute("INSERT INTO t (number) VALUES (?)", {t});
    // instr makes sure the row found really contains the text. The count is exactly 1 because no
    // text here is part of another.
    for (const auto& t : texts)
        EXPECT_EQ(scalar(*c, "SELECT COUNT(*) FROM t WHERE t MATCH ? AND instr(number, ?) > 0",
                         {db::searchIndexPhrase(t), t}),
                  1)
            << t;
}

// The -wal and -shm files are SQLite's write-ahead log and its shared memory. Left behind, they
// could be taken for those of a new index file with the same name.
TEST(SearchIndexText, RemovingTheFilesTakesTheLogsToo)
{
    test::TempDir tmp;
    const std::string folder = tmp.paths().applicationSupportFolder();
    fs::create_directories(folder);
    const std::string base = (fs::path(folder) / db::kSearchIndexFileName).string();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::ofstream(base + suffix) << "x";
    // The shop's database lies in the same folder and must survive the removal.
    std::ofstream(fs::path(folder) / "vostrapine.sqlite") << "shop";
    db::removeSearchIndexFiles(folder);
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(base + suffix)) << suffix;
    EXPECT_TRUE(fs::exists(fs::path(folder) / "vostrapine.sqlite"));
    EXPECT_NO_THROW(db::removeSearchIndexFiles(folder)) << "nothing left to remove";
}

} // namespace
