#pragma once

#include "database/app_database.h"
#include "platform/state/container.h"

#include <cstdint>
#include <memory>

namespace vp::db {

// Where a failed opening of the database is reported, besides the jobs that fail with it. Does
// nothing unless the program's start puts its problem log here.
extern const state::Provider<OpenFailureReport> databaseOpenFailureReportProvider;

// Where the owner is told that the opening set files aside to open the shop. Does nothing unless
// the program's start shows it.
extern const state::Provider<SetAsideNotice> databaseSetAsideNoticeProvider;

// The one database object; closed when the container is disposed. Reading it opens nothing.
extern const state::Provider<std::shared_ptr<AppDatabase>> databaseProvider;

// Moves by one for every commit that changes orders, order lines, payments, customers or
// customer packages. No value before the first such change.
extern const state::Provider<state::AsyncValue<std::int64_t>> orderDataTickProvider;

} // namespace vp::db
