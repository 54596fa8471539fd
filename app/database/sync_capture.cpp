/*
 * Readies a connection at each opening: it turns foreign keys on, creates missing indexes and
 * installs the triggers that add a row to sync_outbox for each captured insert or update. The
 * trigger texts are built from the two key lists here, so a change to a list changes the wanted
 * text and the next opening replaces the triggers that differ. Capture then runs inside SQLite as
 * part of the write itself, governed by the sync_state row with id 1. The tables must exist first,
 * since the indexes and triggers are created on them.
 */
#include "database/sync_capture.h"

#include "database/search_index.h"
#include "database/stage_counts.h"

namespace vp::db {

namespace {

// The three texts go into CREATE INDEX unquoted, so each must be a plain SQL identifier.
struct IndexDef {
    const char* name;
    const char* table;
    const char* column;
};

constexpr IndexDef kIndexes[] = {
    {"idx_order_items_order", "order_items", "order_id"},
    {"idx_payments_order", "payments", "order_id"},
    {"idx_payments_created", "payments", "created_at"},
    {"idx_orders_customer", "orders", "customer_id"},
    {"idx_orders_received", "orders", "received_at"},
    {"idx_orders_status", "orders", "status"},
    {"idx_orders_number", "orders", "number"},
    {"idx_activity_created", "activity_log", "created_at"},
    {"idx_order_items_package", "order_items", "customer_package_id"},
    {"idx_customer_packages_customer", "customer_packages", "customer_id"},
};

// Gives the keys as SQL string literals, such as 'shop_name', 'shop_branch'. Nothing is escaped,
// so a key must not contain a single quote.
std::string settingsKeyList()
{
    std::string out;
    for (const auto& k : syncedSettingKeys()) {
        if (!out.empty())
            out += ", ";
        out += "'" + k + "'";
    }
    return out;
}

// SQLite keeps a CREATE statement's text from its first word on.
std::string storedForm(const std::string& createText)
{
    // The built texts begin with ten spaces that SQLite does not keep. Without this trim no stored
    // text would match, and every opening would rewrite all the triggers.
    const auto start = createText.find_first_not_of(" \t\n");
    return start == std::string::npos ? std::string() : createText.substr(start);
}

} // namespace

// The name is also how an installed trigger is found again. Under a new naming scheme the old
// triggers would stay in the file beside the new ones, and each write would be captured twice.
std::string syncTriggerName(const SyncedTable& t, std::string_view event)
{
    return "sync_" + std::string(t.table) + "_" + (event == "INSERT" ? "ai" : "au");
}

// Reads the triggers of the file only; temporary ones are listed in another table. A missing text
// becomes an empty string, which equals no built text.
std::map<std::string, std::string> storedTriggerTexts(sql::Connection& c)
{
    std::map<std::string, std::string> out;
    for (const auto& row : c.query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'"))
        out[row.text(0)] = sql::isNull(row.at(1)) ? std::string() : row.text(1);
    return out;
}

// A table added here gets both its triggers at the next opening. One taken out keeps those already
// in the file, because installSyncTriggers visits only the tables listed.
const std::vector<SyncedTable>& syncedTableKeys()
{
    static const std::vector<SyncedTable> keys{
        {"customers", "id"}, {"services", "id"},          {"garment_types", "id"},
        {"prices", "id"},    {"packages", "id"},          {"orders", "id"},
        {"customer_packages", "id"}, {"order_items", "id"}, {"payments", "id"},
        {"users", "id"},     {"activity_log", "id"},      {"settings", "key"},
    };
    return keys;
}

const std::vector<std::string>& syncedSettingKeys()
{
    static const std::vector<std::string> keys{
        "shop_name",         "shop_branch",     "shop_address",       "shop_phone",
        "shop_email",        "shop_website",    "shop_social",        "shop_logo",
        "receipt_footer",    "open_hour",       "close_hour",         "open_sundays",
        "express_enabled",   "express_label",   "express_markup",     "workflow",
        "discount_presets",  "packing_check",   "show_tips",          "item_categories",
        "tag_style",         "tag_size",        "tag_code",           "tag_logo",
        "tag_shop",          "tag_customer",    "tag_due",            "tag_notes",
        "auto_lock_minutes", "shop_country",    "shop_currency",      "pickup_delivery",
        "order_types",       "packages_enabled", "package_carry_over", "speeds",
        "invoice_message",   "bank_details",    "customer_signature",
    };
    return keys;
}

// For an insert into orders this gives sync_orders_ai, which adds 'orders', NEW.id and the time.
// The time is whole seconds times 1000, so second 1700000000 is stored as 1700000000000 and writes
// within one second share a value. A row removed with DELETE adds nothing.
std::string syncTriggerSql(const SyncedTable& t, std::string_view event)
{
    const std::string table = t.table;
    const std::string pad10(10, ' ');
    const std::string pad12(12, ' ');
    std::string sql;
    sql += pad10 + "CREATE TRIGGER " + syncTriggerName(t, event) + " AFTER " + std::string(event) +
           " ON " + table + "\n";
    // Without the row with id 1 the subquery is null, which counts as false, so nothing is
    // captured.
    sql += pad10 + "WHEN (SELECT enabled = 1 AND applying = 0 FROM sync_state WHERE id = 1)\n";
    // For tables other than settings this leaves a line of twelve spaces. It is part of the stored
    // text, so even a change of spacing here replaces the triggers in every file.
    sql += pad12 + (table == "settings" ? "AND NEW.key IN (" + settingsKeyList() + ")" : "") + "\n";
    sql += pad10 + "BEGIN\n";
    sql += pad12 + "INSERT INTO sync_outbox (tbl, row_id, changed_at)\n";
    sql += pad12 + "VALUES ('" + table + "', NEW." + t.keyColumn +
           ", CAST(strftime('%s', 'now') AS INTEGER) * 1000);\n";
    sql += pad10 + "END";
    return sql;
}

// IF NOT EXISTS looks at the name alone. An index given another column under its old name stays as
// it was in files that already have it, so a changed index needs a new name.
void createIndexes(sql::Connection& c)
{
    for (const auto& ix : kIndexes)
        c.execute(std::string("CREATE INDEX IF NOT EXISTS ") + ix.name + " ON " + ix.table + "(" +
                  ix.column + ")");
}

void installSyncTriggers(sql::Connection& c)
{
    // One transaction, and a trigger is replaced only when its stored text is not the present
    // one: a start then writes nothing to a file that is already set up, so it opens on a nearly
    // full disk, and a cut-off start leaves all triggers old or all new.
    c.transaction([&] {
        // A new file starts with capture off; an existing row keeps its enabled value.
        c.execute("INSERT OR IGNORE INTO sync_state (id, enabled, applying) VALUES (1, 0, 0)");
        c.execute("CREATE TABLE IF NOT EXISTS sync_known (tbl TEXT NOT NULL, row_id TEXT NOT NULL, "
                  "u INTEGER NOT NULL, PRIMARY KEY (tbl, row_id))");
        // An apply cut off by a crash must not leave capture switched off. Only a row that says
        // otherwise is written.
        c.execute("UPDATE sync_state SET applying = 0 WHERE id = 1 AND applying <> 0");
        const auto stored = storedTriggerTexts(c);
        for (const auto& t : syncedTableKeys()) {
            for (const char* event : {"INSERT", "UPDATE"}) {
                const std::string name = syncTriggerName(t, event);
                const std::string text = syncTriggerSql(t, event);
                if (auto it = stored.find(name); it != stored.end() && it->second == storedForm(text))
                    continue;
                // CREATE TRIGGER fails when the name is taken, so the outdated trigger goes first;
                // IF EXISTS covers a file that has none yet.
                c.execute("DROP TRIGGER IF EXISTS " + name);
                c.execute(text);
            }
        }
    });
}

void prepareOnOpen(sql::Connection& c)
{
    c.execute("PRAGMA foreign_keys = ON");
    createIndexes(c);
    installSyncTriggers(c);
    attachSearchIndex(c);
    installStageCounts(c);
}

} // namespace vp::db
