#pragma once

#include "platform/sql/connection.h"

#include <functional>

namespace vp::sql {

// What a database runs while it is being opened. The steps receive the connection that all
// later work uses.
struct MigrationStrategy {
    int schemaVersion = 1;
    std::function<void(Connection&)> onCreate;                    // a new file (stored version 0)
    std::function<void(Connection&, int from, int to)> onUpgrade; // any other stored version
    std::function<void(Connection&)> beforeOpen;                  // every open, after the above
};

int readUserVersion(Connection& c);

// Runs the create or upgrade step, then the open step, then stores the schema version when it
// differs. The create step and the storing of its version are one transaction; the upgrade and
// open steps run without one (each of their statements takes effect by itself), so they must be
// safe to run again after a cut-off.
void runMigrations(Connection& c, const MigrationStrategy& m);

} // namespace vp::sql
