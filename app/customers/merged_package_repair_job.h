#pragma once

// The merged-package repair as the program runs it by itself: on the database's worker, one job
// to read the candidates and one job (and one transaction) per split, so a sale, a search or a
// sync run may go between two splits instead of waiting for the whole pass.

#include "database/app_database.h"

#include <QFuture>

#include <cstdint>
#include <memory>

namespace vp::customers {

// One pass, as repairMergedPackages does it. Finishes with the number of splits that returned
// true, or with the first error (the split it happened in is rolled back and the pass ends).
// The database is kept alive until it finishes; a pass stops quietly once the database is
// closed. Continuations run on the application's thread.
QFuture<std::int64_t> runMergedPackageRepair(std::shared_ptr<db::AppDatabase> database);

// Starts a pass that nobody waits for: an error goes to the program's error hook.
void startMergedPackageRepair(std::shared_ptr<db::AppDatabase> database);

} // namespace vp::customers
