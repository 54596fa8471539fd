#include "platform/sql/migration.h"

#include <string>

namespace vp::sql {

namespace {

void storeVersion(Connection& c, int version)
{
    c.execute("PRAGMA user_version = " + std::to_string(version) + ";");
}

// Creates a new file and stores its version in one transaction, so a file cut off anywhere in
// between is still new at the next open. The version is read again under the write lock: when
// another program made the file while this one waited, that file is left as it is. Returns the
// version the file holds afterwards.
int createInOneTransaction(Connection& c, const MigrationStrategy& m)
{
    return c.transaction([&] {
        if (const int stored = readUserVersion(c); stored != 0)
            return stored;
        if (m.onCreate)
            m.onCreate(c);
        storeVersion(c, m.schemaVersion);
        return m.schemaVersion;
    });
}

} // namespace

int readUserVersion(Connection& c)
{
    auto rows = c.query("PRAGMA user_version");
    return rows.empty() ? 0 : static_cast<int>(rows[0].integer(0));
}

void runMigrations(Connection& c, const MigrationStrategy& m)
{
    int stored = readUserVersion(c);
    if (stored == 0)
        stored = createInOneTransaction(c, m);
    if (stored != m.schemaVersion && m.onUpgrade)
        m.onUpgrade(c, stored, m.schemaVersion);
    if (m.beforeOpen)
        m.beforeOpen(c);
    if (stored != m.schemaVersion)
        storeVersion(c, m.schemaVersion);
}

} // namespace vp::sql
