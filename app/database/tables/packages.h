/*
 * Declares the packages columns once for the row type and the value set, with a copy helper on the
 * set for storing the same values under another id.
 */
#pragma once

#include "database/tables/base_table.h"

// `name`, `price` and `contents` have to come from the caller; the other NOT NULL columns of this
// list have defaults, such as 30 for `days` and the text '[]' for `services`.
#define VP_PACKAGES_COLUMNS(X)                                                                     \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(name, "name", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                          \
    X(price, "price", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                     \
    X(days, "days", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("30"), nullptr, VP_PUBLIC)                \
    X(note, "note", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                          \
    X(contents, "contents", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                  \
    X(services, "services", Text, VP_NOT_NULL, VP_SQL_DEFAULT("'[]'"), nullptr, VP_PUBLIC)         \
    X(pickups, "pickups", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("0"), nullptr, VP_PUBLIC)           \
    X(deliveries, "deliveries", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("0"), nullptr, VP_PUBLIC)     \
    X(active, "active", Bool, VP_NOT_NULL, VP_SQL_DEFAULT("1"), "CHECK (\"active\" IN (0, 1))", VP_PUBLIC) \
    X(sort, "sort", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("0"), nullptr, VP_PUBLIC)

namespace vp::db {

struct Package {
    VP_ROW_BODY(Package, VP_PACKAGES_COLUMNS)
};

struct PackagesCompanion {
    VP_COMPANION_BODY(PackagesCompanion, Package, VP_PACKAGES_COLUMNS)
    // The same value set stored under another id.
    PackagesCompanion copyWith(std::string newId) const
    {
        // Works on a copy, so the source set keeps its id; the other slots, present or absent, are
        // carried over as they are.
        PackagesCompanion c = *this;
        c.id = std::move(newId);
        return c;
    }
};

} // namespace vp::db
