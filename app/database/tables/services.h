/*
 * Declares the services columns once for the row type and the value set, and lets a new service be
 * started from its name alone.
 */
#pragma once

#include "database/tables/base_table.h"

#define VP_SERVICES_COLUMNS(X)                                                                     \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(name, "name", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                          \
    X(turnaroundHours, "turnaround_hours", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("48"), nullptr, VP_PUBLIC) \
    X(expressHours, "express_hours", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("24"), nullptr, VP_PUBLIC) \
    X(sort, "sort", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("0"), nullptr, VP_PUBLIC)                 \
    X(shortCode, "short_code", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct Service {
    VP_ROW_BODY(Service, VP_SERVICES_COLUMNS)
};

struct ServicesCompanion {
    VP_COMPANION_BODY(ServicesCompanion, Service, VP_SERVICES_COLUMNS)
    static ServicesCompanion insert(std::string name)
    {
        // The hours stay absent here and are left to their SQL defaults, 48 for `turnaroundHours`
        // and 24 for `expressHours`; `sort` has the default 0, and `shortCode` may be NULL.
        ServicesCompanion c;
        c.name = std::move(name);
        return c;
    }
};

} // namespace vp::db
