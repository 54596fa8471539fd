#pragma once

// The bookkeeping of device sync. Only raw SQL writes these tables, so they have row types for
// reading and no companions.

#include "database/tables/base_table.h"

#define VP_SYNC_OUTBOX_COLUMNS(X)                                                                  \
    X(id, "id", Integer, VP_NOT_NULL, VP_NO_DEFAULT, "PRIMARY KEY AUTOINCREMENT", VP_PUBLIC)       \
    X(tbl, "tbl", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                            \
    X(rowId, "row_id", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                       \
    X(changedAt, "changed_at", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

#define VP_SYNC_STATE_COLUMNS(X)                                                                   \
    X(id, "id", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                           \
    X(enabled, "enabled", Bool, VP_NOT_NULL, VP_SQL_DEFAULT("0"), "CHECK (\"enabled\" IN (0, 1))", VP_PUBLIC) \
    X(applying, "applying", Bool, VP_NOT_NULL, VP_SQL_DEFAULT("0"), "CHECK (\"applying\" IN (0, 1))", VP_PUBLIC)

namespace vp::db {

struct SyncOutboxData {
    VP_ROW_BODY(SyncOutboxData, VP_SYNC_OUTBOX_COLUMNS)
};

struct SyncStateData {
    VP_ROW_BODY(SyncStateData, VP_SYNC_STATE_COLUMNS)
};

} // namespace vp::db
