/*
 * Supplies the columns shared by most tables and short forms for column defaults; a column list
 * calls the macro it is given once per column, so one list can produce several pieces of code.
 */
#pragma once

#include "platform/sql/row_macros.h"

// The six columns with which twelve of the fifteen tables begin.
#define VP_BASE_TABLE_COLUMNS(X)                                                                   \
    X(id, "id", Text, VP_NOT_NULL, ::vp::sql::clientNewId(), nullptr, VP_PUBLIC)                   \
    X(createdAt, "created_at", DateTime, VP_NOT_NULL, ::vp::sql::clientNow(), nullptr, VP_PUBLIC)  \
    X(updatedAt, "updated_at", DateTime, VP_NOT_NULL, ::vp::sql::clientNow(), nullptr, VP_PUBLIC)  \
    X(deviceId, "device_id", Text, VP_NULLABLE, ::vp::sql::noDefault(), nullptr, VP_PUBLIC)        \
    X(branchId, "branch_id", Text, VP_NULLABLE, ::vp::sql::noDefault(), nullptr, VP_PUBLIC)        \
    X(deletedAt, "deleted_at", DateTime, VP_NULLABLE, ::vp::sql::noDefault(), nullptr, VP_PUBLIC)

#define VP_NO_DEFAULT ::vp::sql::noDefault()
// The literal is SQL text, so a string value carries its own single quotes, as in "'[]'", while a
// number is written "0".
#define VP_SQL_DEFAULT(literal) ::vp::sql::sqlDefault(literal)
