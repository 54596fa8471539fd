/*
 * Declares the garment_types columns in one list shared by the row type and the value set, so a
 * column added there appears in both.
 */
#pragma once

#include "database/tables/base_table.h"

#define VP_GARMENT_TYPES_COLUMNS(X)                                                                \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(name, "name", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                          \
    X(category, "category", Text, VP_NOT_NULL, VP_SQL_DEFAULT("'Clothes'"), nullptr, VP_PUBLIC)    \
    X(catalogCode, "catalog_code", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)           \
    X(sort, "sort", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("0"), nullptr, VP_PUBLIC)                 \
    X(active, "active", Bool, VP_NOT_NULL, VP_SQL_DEFAULT("1"), "CHECK (\"active\" IN (0, 1))", VP_PUBLIC) \
    X(perKg, "per_kg", Bool, VP_NOT_NULL, VP_SQL_DEFAULT("0"), "CHECK (\"per_kg\" IN (0, 1))", VP_PUBLIC)

namespace vp::db {

struct GarmentType {
    VP_ROW_BODY(GarmentType, VP_GARMENT_TYPES_COLUMNS)
};

struct GarmentTypesCompanion {
    VP_COMPANION_BODY(GarmentTypesCompanion, GarmentType, VP_GARMENT_TYPES_COLUMNS)
    static GarmentTypesCompanion insert(std::string name)
    {
        // `name` is the one column of this list that is NOT NULL without a default, hence the
        // single argument; `category`, `sort`, `active` and `perKg` are left to their defaults,
        // and `catalogCode` may be NULL.
        GarmentTypesCompanion c;
        c.name = std::move(name);
        return c;
    }
};

} // namespace vp::db
