#include "database/sync_capture.h"

namespace vp::db {

namespace {

struct IndexDef {
    const char* name;
    const char* table;
    const char* columns;
    // Empty: every row; else the rows the index holds.
    const char* where = "";
};

constexpr IndexDef kIndexes[] = {
    {"idx_order_items_order", "order_items", "order_id"},
    {"idx_payments_order", "payments", "order_id"},
    {"idx_payments_created", "payments", "created_at"},
    {"idx_orders_customer", "orders", "customer_id"},
    {"idx_orders_received", "orders", "received_at"},
    // The stage chips and the counts by stage read only live orders, so these hold nothing else.
    // Each gives a chip's orders already in its list's order: a chip reads its first 300
    // entries, where an index of the status alone made it sort all of that stage's orders
    // (the planner's choice once a file has no statistics, which the program never gathers).
    // Both start with the status: a search without a chip (status <> ?) cannot use them.
    {"idx_orders_live_status", "orders", "status, received_at", "deleted_at IS NULL"},
    {"idx_orders_live_collected", "orders", "status, collected_at", "deleted_at IS NULL"},
    {"idx_orders_number", "orders", "number"},
    {"idx_activity_created", "activity_log", "created_at"},
    {"idx_order_items_package", "order_items", "customer_package_id"},
    {"idx_customer_packages_customer", "customer_packages", "customer_id"},
};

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

} // namespace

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

std::string syncTriggerSql(const SyncedTable& t, std::string_view event)
{
    const std::string table = t.table;
    const std::string suffix = event == "INSERT" ? "ai" : "au";
    const std::string pad10(10, ' ');
    const std::string pad12(12, ' ');
    std::string sql;
    sql += pad10 + "CREATE TRIGGER sync_" + table + "_" + suffix + " AFTER " + std::string(event) +
           " ON " + table + "\n";
    sql += pad10 + "WHEN (SELECT enabled = 1 AND applying = 0 FROM sync_state WHERE id = 1)\n";
    sql += pad12 + (table == "settings" ? "AND NEW.key IN (" + settingsKeyList() + ")" : "") + "\n";
    sql += pad10 + "BEGIN\n";
    sql += pad12 + "INSERT INTO sync_outbox (tbl, row_id, changed_at)\n";
    sql += pad12 + "VALUES ('" + table + "', NEW." + t.keyColumn +
           ", CAST(strftime('%s', 'now') AS INTEGER) * 1000);\n";
    sql += pad10 + "END";
    return sql;
}

// Indexes of earlier versions that others replaced: left in place, the planner could still
// pick them over their replacements.
constexpr const char* kRetiredIndexes[] = {"idx_orders_status"};

void createIndexes(sql::Connection& c)
{
    for (const char* name : kRetiredIndexes)
        c.execute(std::string("DROP INDEX IF EXISTS ") + name);
    for (const auto& ix : kIndexes) {
        std::string sql =
            std::string("CREATE INDEX IF NOT EXISTS ") + ix.name + " ON " + ix.table + "(" + ix.columns + ")";
        if (*ix.where)
            sql += std::string(" WHERE ") + ix.where;
        c.execute(sql);
    }
}

void installSyncTriggers(sql::Connection& c)
{
    c.execute("INSERT OR IGNORE INTO sync_state (id, enabled, applying) VALUES (1, 0, 0)");
    c.execute("CREATE TABLE IF NOT EXISTS sync_known (tbl TEXT NOT NULL, row_id TEXT NOT NULL, "
              "u INTEGER NOT NULL, PRIMARY KEY (tbl, row_id))");
    // An apply cut off by a crash must not leave capture switched off.
    c.execute("UPDATE sync_state SET applying = 0 WHERE id = 1");
    for (const auto& t : syncedTableKeys()) {
        for (const char* event : {"INSERT", "UPDATE"}) {
            const std::string suffix = std::string(event) == "INSERT" ? "ai" : "au";
            c.execute("DROP TRIGGER IF EXISTS sync_" + std::string(t.table) + "_" + suffix);
            c.execute(syncTriggerSql(t, event));
        }
    }
}

void prepareOnOpen(sql::Connection& c)
{
    c.execute("PRAGMA foreign_keys = ON");
    createIndexes(c);
    installSyncTriggers(c);
}

} // namespace vp::db
