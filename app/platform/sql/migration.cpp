#include "platform/sql/migration.h"

namespace vp::sql {

int readUserVersion(Connection& c)
{
    auto rows = c.query("PRAGMA user_version");
    return rows.empty() ? 0 : static_cast<int>(rows[0].integer(0));
}

void runMigrations(Connection& c, const MigrationStrategy& m)
{
    const int stored = readUserVersion(c);
    if (stored == 0) {
        if (m.onCreate)
            m.onCreate(c);
    } else if (stored != m.schemaVersion) {
        if (m.onUpgrade)
            m.onUpgrade(c, stored, m.schemaVersion);
    }
    if (m.beforeOpen)
        m.beforeOpen(c);
    if (stored != m.schemaVersion)
        c.execute("PRAGMA user_version = " + std::to_string(m.schemaVersion) + ";");
}

} // namespace vp::sql
