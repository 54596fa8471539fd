/*
 * Builds the schema of a new database or brings an older one forward. A new one gets each table in
 * its current form at once; an older one walks a list of versioned steps, whose operations go
 * through the migrator. Both ways read the same table definitions.
 */
#include "database/schema_steps.h"

#include "database/tables/all_tables.h"

namespace vp::db {

namespace {

using sql::TableDef;

struct Operation {
    const TableDef& (*table)();
    const char* addColumn; // nullptr: create the table
};

struct Step {
    int toVersion;
    std::vector<Operation> operations;
};

template <class R>
const TableDef& tableOf()
{
    return R::table();
}

const std::vector<Step>& upgradeSteps()
{
    // Kept in ascending version order, because upgradeSchema applies the steps as listed. A column
    // named here must exist in its table's definition, where upgradeSchema looks it up.
    static const std::vector<Step> steps{
        {2, {{tableOf<User>, nullptr}, {tableOf<Order>, "created_by"}, {tableOf<Payment>, "received_by"}}},
        {3, {{tableOf<GarmentType>, "per_kg"}, {tableOf<OrderItem>, "weight_kg"}}},
        {4, {{tableOf<OrderDraftRow>, nullptr}}},
        {5,
         {{tableOf<Order>, "cancelled_at"},
          {tableOf<Order>, "cancelled_by"},
          {tableOf<Order>, "cancel_reason"},
          {tableOf<Payment>, "reverses_id"}}},
        {6, {{tableOf<Activity>, nullptr}}},
        {7, {{tableOf<SyncOutboxData>, nullptr}, {tableOf<SyncStateData>, nullptr}}},
        {8, {{tableOf<Service>, "short_code"}}},
        {9,
         {{tableOf<Customer>, "preferences"},
          {tableOf<Order>, "order_type"},
          {tableOf<Order>, "collected_how"},
          {tableOf<Order>, "collected_name"},
          {tableOf<OrderItem>, "kind"},
          {tableOf<OrderItem>, "customer_package_id"},
          {tableOf<Package>, nullptr},
          {tableOf<CustomerPackage>, nullptr}}},
        {10, {{tableOf<OrderItem>, "speed"}, {tableOf<Order>, "revision"}, {tableOf<User>, "signature"}}},
    };
    return steps;
}

} // namespace

void ConnectionMigrator::createTable(const TableDef& table)
{
    c_.execute(table.createSql());
}

// A table created by an earlier step already has its current columns. From version 1, step 2
// creates User with signature included, so step 10 finds that column and adds nothing.
void ConnectionMigrator::addColumn(const TableDef& table, const sql::ColumnDef& column)
{
    const auto existing = c_.query("SELECT 1 FROM pragma_table_info(?) WHERE name = ?",
                                   {std::string(table.name), std::string(column.name)});
    if (!existing.empty())
        return;
    c_.execute(table.addColumnSql(column));
}

void createSchema(Migrator& m)
{
    for (const TableDef* t : allTables())
        m.createTable(*t);
}

void upgradeSchema(Migrator& m, int storedVersion)
{
    for (const Step& step : upgradeSteps()) {
        // A stored version of 8 skips steps 2 to 8 and runs 9 and 10.
        if (storedVersion >= step.toVersion)
            continue;
        for (const Operation& op : step.operations) {
            const TableDef& t = op.table();
            if (op.addColumn)
                m.addColumn(t, *t.column(op.addColumn));
            else
                m.createTable(t);
        }
    }
}

} // namespace vp::db
