/*
 * Declares the customers columns once, in a list that is expanded twice: into the row type read
 * from the table and into the value set written to it.
 */
#pragma once

#include "database/tables/base_table.h"

// Only `name` and `phone` have to be filled among these; the four other columns of this list may
// be NULL.
#define VP_CUSTOMERS_COLUMNS(X)                                                                    \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(name, "name", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                          \
    X(phone, "phone", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                        \
    X(email, "email", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                        \
    X(address, "address", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                    \
    X(notes, "notes", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                        \
    X(preferences, "preferences", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct Customer {
    VP_ROW_BODY(Customer, VP_CUSTOMERS_COLUMNS)
};

struct CustomersCompanion {
    VP_COMPANION_BODY(CustomersCompanion, Customer, VP_CUSTOMERS_COLUMNS)
};

} // namespace vp::db
