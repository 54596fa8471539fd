#include "database/search_index.h"

#include "database/schema_steps.h"

#include <sqlite3.h>


#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vp::db {

namespace {

namespace fs = std::filesystem;

bool attached(sql::Connection& c)
{
    return sqlite3_db_filename(c.handle(), kSearchIndexSchema) != nullptr;
}

void attach(sql::Connection& c)
{
    c.execute("ATTACH DATABASE ? AS search_index", {searchIndexFileFor(c.fileName())});
}

void detach(sql::Connection& c)
{
    if (attached(c))
        c.execute("DETACH DATABASE search_index");
}

// What the opening needs to know to trust the index. A file whose tables are not all there
// counts as missing.
struct MetaState {
    bool present = false;
    std::int64_t format = 0;
    std::int64_t schemaVersion = 0;
    bool complete = false;
    bool clean = false;
    std::int64_t ordersRows = -1;
    std::int64_t customersRows = -1;
};

MetaState readMeta(sql::Connection& c)
{
    MetaState m;
    const auto tables = c.query("SELECT COUNT(*) FROM search_index.sqlite_master WHERE type = 'table' AND name IN "
                                "('order_numbers', 'customer_texts', 'customers_by_name', 'index_meta')");
    if (tables.front().integer(0) != 4)
        return m;
    const auto rows = c.query("SELECT format, schema_version, complete, clean, orders_rows, customers_rows "
                              "FROM search_index.index_meta WHERE id = 1");
    if (rows.empty())
        return m;
    const auto& r = rows.front();
    m.present = true;
    m.format = r.integer(0);
    m.schemaVersion = r.integer(1);
    m.complete = r.integer(2) != 0;
    m.clean = r.integer(3) != 0;
    m.ordersRows = r.integer(4);
    m.customersRows = r.integer(5);
    return m;
}

// The rows of a shop table, counted through its smallest index without reading a row.
std::int64_t mainRowCount(sql::Connection& c, const char* table)
{
    return c.query(std::string("SELECT COUNT(*) FROM main.") + table).front().integer(0);
}

bool trustworthy(sql::Connection& c, const MetaState& m)
{
    return m.present && m.format == kSearchIndexFormat && m.schemaVersion == kSchemaVersion && m.complete &&
           m.clean && m.ordersRows == mainRowCount(c, "orders") && m.customersRows == mainRowCount(c, "customers");
}

// Empty tables and a meta row that starts a rebuild from the first row. The kept counts start
// from the shop's counts now; the triggers keep them from here on, whatever the rebuild has
// copied yet.
void createEmptyIndex(sql::Connection& c)
{
    c.transaction([&] {
        for (const char* table : {"order_numbers", "customer_texts", "customers_by_name", "index_meta"})
            c.execute(std::string("DROP TABLE IF EXISTS search_index.") + table);
        c.execute("CREATE VIRTUAL TABLE search_index.order_numbers USING fts5(number, tokenize = 'trigram')");
        c.execute("CREATE VIRTUAL TABLE search_index.customer_texts USING fts5(name, phone, tokenize = 'trigram')");
        c.execute("CREATE TABLE search_index.customers_by_name (customer_rowid INTEGER PRIMARY KEY, "
                  "name TEXT NOT NULL, phone TEXT NOT NULL, live INTEGER NOT NULL)");
        c.execute("CREATE INDEX search_index.customers_by_name_live_name ON customers_by_name (live, name)");
        c.execute("CREATE INDEX search_index.customers_by_name_phone ON customers_by_name (phone)");
        c.execute("CREATE TABLE search_index.index_meta (id INTEGER PRIMARY KEY CHECK (id = 1), "
                  "format INTEGER NOT NULL, schema_version INTEGER NOT NULL, complete INTEGER NOT NULL, "
                  "clean INTEGER NOT NULL, orders_rows INTEGER NOT NULL, customers_rows INTEGER NOT NULL, "
                  "orders_copied INTEGER NOT NULL, customers_copied INTEGER NOT NULL)");
        c.execute("INSERT INTO search_index.index_meta (id, format, schema_version, complete, clean, orders_rows, "
                  "customers_rows, orders_copied, customers_copied) VALUES (1, ?, ?, 0, 0, ?, ?, 0, 0)",
                  {std::int64_t{kSearchIndexFormat}, std::int64_t{kSchemaVersion}, mainRowCount(c, "orders"),
                   mainRowCount(c, "customers")});
    });
}

// The temporary triggers: they live on this connection only, so the shop file's schema never
// sees them. Unqualified names in a temporary trigger find the attached tables. An update that
// leaves the mirrored columns as they were (a sync apply sets every column) writes nothing.
const char* const kTriggers[] = {
    "CREATE TEMP TRIGGER search_index_orders_ai AFTER INSERT ON main.orders BEGIN "
    "INSERT OR REPLACE INTO order_numbers (rowid, number) VALUES (new.rowid, new.number); "
    "UPDATE index_meta SET orders_rows = orders_rows + 1 WHERE id = 1; "
    "END",
    "CREATE TEMP TRIGGER search_index_orders_au AFTER UPDATE OF number ON main.orders "
    "WHEN old.number IS NOT new.number OR old.rowid <> new.rowid BEGIN "
    "DELETE FROM order_numbers WHERE rowid = old.rowid; "
    "INSERT OR REPLACE INTO order_numbers (rowid, number) VALUES (new.rowid, new.number); "
    "END",
    "CREATE TEMP TRIGGER search_index_orders_ad AFTER DELETE ON main.orders BEGIN "
    "DELETE FROM order_numbers WHERE rowid = old.rowid; "
    "UPDATE index_meta SET orders_rows = orders_rows - 1 WHERE id = 1; "
    "END",
    "CREATE TEMP TRIGGER search_index_customers_ai AFTER INSERT ON main.customers BEGIN "
    "INSERT OR REPLACE INTO customer_texts (rowid, name, phone) VALUES (new.rowid, new.name, new.phone); "
    "INSERT OR REPLACE INTO customers_by_name (customer_rowid, name, phone, live) "
    "VALUES (new.rowid, new.name, new.phone, new.deleted_at IS NULL); "
    "UPDATE index_meta SET customers_rows = customers_rows + 1 WHERE id = 1; "
    "END",
    "CREATE TEMP TRIGGER search_index_customers_au_texts AFTER UPDATE OF name, phone ON main.customers "
    "WHEN old.name IS NOT new.name OR old.phone IS NOT new.phone OR old.rowid <> new.rowid BEGIN "
    "DELETE FROM customer_texts WHERE rowid = old.rowid; "
    "INSERT OR REPLACE INTO customer_texts (rowid, name, phone) VALUES (new.rowid, new.name, new.phone); "
    "END",
    "CREATE TEMP TRIGGER search_index_customers_au_names AFTER UPDATE OF name, phone, deleted_at ON main.customers "
    "WHEN old.name IS NOT new.name OR old.phone IS NOT new.phone OR "
    "(old.deleted_at IS NULL) <> (new.deleted_at IS NULL) OR old.rowid <> new.rowid BEGIN "
    "DELETE FROM customers_by_name WHERE customer_rowid = old.rowid; "
    "INSERT OR REPLACE INTO customers_by_name (customer_rowid, name, phone, live) "
    "VALUES (new.rowid, new.name, new.phone, new.deleted_at IS NULL); "
    "END",
    "CREATE TEMP TRIGGER search_index_customers_ad AFTER DELETE ON main.customers BEGIN "
    "DELETE FROM customer_texts WHERE rowid = old.rowid; "
    "DELETE FROM customers_by_name WHERE customer_rowid = old.rowid; "
    "UPDATE index_meta SET customers_rows = customers_rows - 1 WHERE id = 1; "
    "END",
};

const char* const kTriggerNames[] = {
    "search_index_orders_ai",    "search_index_orders_au",          "search_index_orders_ad",
    "search_index_customers_ai", "search_index_customers_au_texts", "search_index_customers_au_names",
    "search_index_customers_ad",
};

void dropTriggers(sql::Connection& c)
{
    for (const char* name : kTriggerNames)
        c.execute(std::string("DROP TRIGGER IF EXISTS temp.") + name);
}

void installTriggers(sql::Connection& c)
{
    dropTriggers(c);
    for (const char* text : kTriggers)
        c.execute(text);
}

// Throws when a file stays: an index left beside another database file would be trusted.
void removeIndexFile(const std::string& file)
{
    if (file.empty() || file == ":memory:")
        return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ec;
        fs::remove(file + suffix, ec);
        if (ec)
            throw std::runtime_error("The search index file " + file + suffix + " could not be removed (" +
                                     ec.message() + "). Close every copy of the program and try again.");
    }
}

} // namespace

std::string searchIndexFileFor(const std::string& databaseFile)
{
    if (databaseFile.empty() || databaseFile == ":memory:")
        return ":memory:";
    return (fs::path(databaseFile).parent_path() / kSearchIndexFileName).string();
}

void attachSearchIndex(sql::Connection& c)
{
    const std::string file = searchIndexFileFor(c.fileName());
    dropTriggers(c);

    MetaState meta;
    bool damaged = false;
    try {
        if (!attached(c))
            attach(c);
        meta = readMeta(c);
    } catch (const sql::SqlError& e) {
        // Not a database, or a damaged one: it is ours to throw away. Any other failure (the
        // disk) fails the opening as the shop file's own would.
        const int code = e.code() & 0xFF;
        if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT)
            throw;
        damaged = true;
    }
    const bool trusted = !damaged && trustworthy(c, meta);
    if (!trusted && (damaged || meta.present)) {
        // A new file is quicker than dropping a million rows from the old one.
        detach(c);
        removeIndexFile(file);
        attach(c);
    }
    // Derived data: a commit lost to a power cut is found by the clean flag and rebuilt, so the
    // index need not wait for the disk as the shop's own file does.
    c.query("PRAGMA search_index.journal_mode = WAL");
    c.execute("PRAGMA search_index.synchronous = NORMAL");
    if (!trusted)
        createEmptyIndex(c);
    // From now until an orderly close, the two files may be a commit apart after a crash.
    c.execute("UPDATE search_index.index_meta SET clean = 0 WHERE id = 1");
    installTriggers(c);
}

bool searchIndexReady(sql::Connection& c)
{
    if (!attached(c))
        return false;
    const auto rows = c.query("SELECT complete FROM search_index.index_meta WHERE id = 1");
    return !rows.empty() && rows.front().integer(0) == 1;
}

bool rebuildSearchIndexStep(sql::Connection& c, std::int64_t rows)
{
    if (!attached(c))
        return true;
    return c.transaction([&] {
        const auto meta = c.query("SELECT complete, orders_copied, customers_copied FROM search_index.index_meta "
                                  "WHERE id = 1");
        if (meta.empty() || meta.front().integer(0) == 1)
            return true;
        const std::int64_t ordersFrom = meta.front().integer(1);
        const std::int64_t customersFrom = meta.front().integer(2);

        // Rows the triggers wrote already are written again with the same values. A table is
        // done when a step finds fewer rows than it may copy: rows added since are the
        // triggers' to write.
        const auto orders = c.query("SELECT MAX(rowid), COUNT(*) FROM (SELECT rowid FROM main.orders WHERE rowid > ? "
                                    "ORDER BY rowid LIMIT ?)",
                                    {ordersFrom, rows});
        c.execute("INSERT OR REPLACE INTO search_index.order_numbers (rowid, number) "
                  "SELECT rowid, number FROM main.orders WHERE rowid > ? ORDER BY rowid LIMIT ?",
                  {ordersFrom, rows});
        const auto customers = c.query("SELECT MAX(rowid), COUNT(*) FROM (SELECT rowid FROM main.customers "
                                       "WHERE rowid > ? ORDER BY rowid LIMIT ?)",
                                       {customersFrom, rows});
        c.execute("INSERT OR REPLACE INTO search_index.customer_texts (rowid, name, phone) "
                  "SELECT rowid, name, phone FROM main.customers WHERE rowid > ? ORDER BY rowid LIMIT ?",
                  {customersFrom, rows});
        c.execute("INSERT OR REPLACE INTO search_index.customers_by_name (customer_rowid, name, phone, live) "
                  "SELECT rowid, name, phone, deleted_at IS NULL FROM main.customers WHERE rowid > ? "
                  "ORDER BY rowid LIMIT ?",
                  {customersFrom, rows});

        const bool ordersDone = orders.front().integer(1) < rows;
        const bool customersDone = customers.front().integer(1) < rows;
        const auto reached = [](const sql::ResultRow& r, std::int64_t from) {
            return sql::isNull(r.at(0)) ? from : r.integer(0);
        };
        c.execute("UPDATE search_index.index_meta SET orders_copied = ?, customers_copied = ?, complete = ? "
                  "WHERE id = 1",
                  {reached(orders.front(), ordersFrom), reached(customers.front(), customersFrom),
                   std::int64_t{ordersDone && customersDone ? 1 : 0}});
        return ordersDone && customersDone;
    });
}

void restartSearchIndexRebuild(sql::Connection& c)
{
    if (!attached(c))
        attachSearchIndex(c);
    createEmptyIndex(c);
    installTriggers(c);
}

void rebuildSearchIndex(sql::Connection& c)
{
    while (!rebuildSearchIndexStep(c)) {
    }
}

void markSearchIndexClosed(sql::Connection& c)
{
    if (attached(c))
        c.execute("UPDATE search_index.index_meta SET clean = 1 WHERE id = 1");
}

bool searchIndexApplies(std::string_view text)
{
    // Characters as the trigram tokenizer counts them: every byte that starts one in UTF-8.
    int characters = 0;
    for (const char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
            ++characters;
    return characters >= kSearchIndexMinChars;
}

std::string searchIndexPhrase(std::string_view literalText)
{
    std::string out = "\"";
    for (const char ch : literalText) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

void removeSearchIndexFiles(const std::string& folder)
{
    removeIndexFile((fs::path(folder) / kSearchIndexFileName).string());
}

} // namespace vp::db
