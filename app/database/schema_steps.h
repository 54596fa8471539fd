#pragma once

// Creating a new database file and bringing an older one up to the present schema.

#include "platform/sql/connection.h"

namespace vp::db {

inline constexpr int kSchemaVersion = 10;

// The two operations the steps are made of. The real one runs them on a connection; tests can
// wrap it to stop an upgrade half-way.
class Migrator {
public:
    virtual ~Migrator() = default;
    virtual void createTable(const sql::TableDef& table) = 0;
    virtual void addColumn(const sql::TableDef& table, const sql::ColumnDef& column) = 0;
};

class ConnectionMigrator : public Migrator {
public:
    explicit ConnectionMigrator(sql::Connection& c) : c_(c) {}
    void createTable(const sql::TableDef& table) override;
    // Skips a column the table already has, so an upgrade cut off half-way can run again.
    void addColumn(const sql::TableDef& table, const sql::ColumnDef& column) override;

private:
    sql::Connection& c_;
};

// Creates the fifteen tables; the caller seeds the new shop afterwards.
void createSchema(Migrator& m);
// Runs every step above the stored version, in order.
void upgradeSchema(Migrator& m, int storedVersion);

} // namespace vp::db
