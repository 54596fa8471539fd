/*
 * Defines the activity_log columns once and expands that list into both the row type and the type
 * used for writing, so the two always have the same columns.
 */
#pragma once

#include "database/tables/base_table.h"

// order_id and user_id may be null, so an entry can stand without an order or a user.
#define VP_ACTIVITY_LOG_COLUMNS(X)                                                                 \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(action, "action", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                      \
    X(orderId, "order_id", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                   \
    X(details, "details", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                    \
    X(userId, "user_id", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct Activity {
    VP_ROW_BODY(Activity, VP_ACTIVITY_LOG_COLUMNS)
};

// insert asks for action and details, the table's own columns that are not null and have no
// default.
struct ActivityLogCompanion {
    VP_COMPANION_BODY(ActivityLogCompanion, Activity, VP_ACTIVITY_LOG_COLUMNS)
    static ActivityLogCompanion insert(std::string action, std::string details)
    {
        ActivityLogCompanion c;
        c.action = std::move(action);
        c.details = std::move(details);
        return c;
    }
};

} // namespace vp::db
