/*
 * Turns the column list of each table into a description that the rest of the program reaches
 * through the row type, through the list of all tables or by name. Each description is a local
 * static, built at the first call and alive until the program ends, so references and pointers to
 * it can be kept. A new table needs its column array, its table() and an entry in allTables,
 * without which findTable does not find it.
 */
#include "database/tables/all_tables.h"

namespace vp::db {

namespace {

using sql::ColumnDef;
using sql::TableDef;

// Each array expands the same list as the row type, so a column added to the list appears in both,
// in the same position.
constexpr ColumnDef kCustomers[] = VP_COLUMN_DEFS(VP_CUSTOMERS_COLUMNS);
constexpr ColumnDef kServices[] = VP_COLUMN_DEFS(VP_SERVICES_COLUMNS);
constexpr ColumnDef kGarmentTypes[] = VP_COLUMN_DEFS(VP_GARMENT_TYPES_COLUMNS);
constexpr ColumnDef kPrices[] = VP_COLUMN_DEFS(VP_PRICES_COLUMNS);
constexpr ColumnDef kOrders[] = VP_COLUMN_DEFS(VP_ORDERS_COLUMNS);
constexpr ColumnDef kOrderItems[] = VP_COLUMN_DEFS(VP_ORDER_ITEMS_COLUMNS);
constexpr ColumnDef kPayments[] = VP_COLUMN_DEFS(VP_PAYMENTS_COLUMNS);
constexpr ColumnDef kPackages[] = VP_COLUMN_DEFS(VP_PACKAGES_COLUMNS);
constexpr ColumnDef kCustomerPackages[] = VP_COLUMN_DEFS(VP_CUSTOMER_PACKAGES_COLUMNS);
constexpr ColumnDef kUsers[] = VP_COLUMN_DEFS(VP_USERS_COLUMNS);
constexpr ColumnDef kOrderDrafts[] = VP_COLUMN_DEFS(VP_ORDER_DRAFTS_COLUMNS);
constexpr ColumnDef kActivityLog[] = VP_COLUMN_DEFS(VP_ACTIVITY_LOG_COLUMNS);
constexpr ColumnDef kSyncOutbox[] = VP_COLUMN_DEFS(VP_SYNC_OUTBOX_COLUMNS);
constexpr ColumnDef kSyncState[] = VP_COLUMN_DEFS(VP_SYNC_STATE_COLUMNS);
constexpr ColumnDef kSettings[] = VP_COLUMN_DEFS(VP_SETTINGS_COLUMNS);

// Serves the tables whose key is the id column and which need nothing in the last list.
TableDef keyedById(const char* name, std::span<const ColumnDef> columns)
{
    return TableDef{name, columns, {"id"}, {"id"}, {}};
}

} // namespace

const TableDef& Customer::table() { static const TableDef t = keyedById("customers", kCustomers); return t; }
const TableDef& Service::table() { static const TableDef t = keyedById("services", kServices); return t; }
const TableDef& GarmentType::table() { static const TableDef t = keyedById("garment_types", kGarmentTypes); return t; }
// Written out in full because the last list names the pair garment_type_id and service_id, which
// keyedById leaves empty.
const TableDef& Price::table()
{
    static const TableDef t{"prices", kPrices, {"id"}, {"id"}, {{"garment_type_id", "service_id"}}};
    return t;
}
const TableDef& Order::table() { static const TableDef t = keyedById("orders", kOrders); return t; }
const TableDef& OrderItem::table() { static const TableDef t = keyedById("order_items", kOrderItems); return t; }
const TableDef& Payment::table() { static const TableDef t = keyedById("payments", kPayments); return t; }
const TableDef& Package::table() { static const TableDef t = keyedById("packages", kPackages); return t; }
const TableDef& CustomerPackage::table() { static const TableDef t = keyedById("customer_packages", kCustomerPackages); return t; }
const TableDef& User::table() { static const TableDef t = keyedById("users", kUsers); return t; }
const TableDef& OrderDraftRow::table() { static const TableDef t = keyedById("order_drafts", kOrderDrafts); return t; }
const TableDef& Activity::table() { static const TableDef t = keyedById("activity_log", kActivityLog); return t; }
const TableDef& SyncOutboxData::table()
{
    // The key sits on the column itself, with AUTOINCREMENT.
    static const TableDef t{"sync_outbox", kSyncOutbox, {}, {"id"}, {}};
    return t;
}
const TableDef& SyncStateData::table() { static const TableDef t = keyedById("sync_state", kSyncState); return t; }
// Settings rows are identified by key and not by id, so keyedById does not fit.
const TableDef& Setting::table()
{
    static const TableDef t{"settings", kSettings, {"key"}, {"key"}, {}};
    return t;
}

// The first call builds every description through the table() functions. Position matters, as the
// list gives the creation order: orders, for one, stands before order_items and payments.
const std::vector<const TableDef*>& allTables()
{
    static const std::vector<const TableDef*> tables{
        &Customer::table(),      &Service::table(),         &GarmentType::table(),
        &Price::table(),         &Order::table(),           &OrderItem::table(),
        &Payment::table(),       &Package::table(),         &CustomerPackage::table(),
        &User::table(),          &OrderDraftRow::table(),   &Activity::table(),
        &SyncOutboxData::table(), &SyncStateData::table(),  &Setting::table(),
    };
    return tables;
}

// Compares the exact text, case included: "orders" is found, "Orders" is not. An unknown name
// gives null, which the caller must check for.
const TableDef* findTable(std::string_view name)
{
    for (const TableDef* t : allTables())
        if (name == t->name)
            return t;
    return nullptr;
}

} // namespace vp::db
