/*
 * Defines the customer_packages columns in one list and expands it into the row type and the type
 * used for writing. A column added to the list reaches both, and insert needs a further parameter
 * when the new column is not null and has no default.
 */
#pragma once

#include "database/tables/base_table.h"

// The row has its own name, price and contents, and package_id may be null, so it can be read
// without a row in packages. services, pickups and deliveries are not null but have SQL defaults:
// an empty JSON list and two zeros.
#define VP_CUSTOMER_PACKAGES_COLUMNS(X)                                                            \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(customerId, "customer_id", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)             \
    X(packageId, "package_id", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)               \
    X(name, "name", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                          \
    X(price, "price", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                     \
    X(startsAt, "starts_at", DateTime, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)             \
    X(endsAt, "ends_at", DateTime, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                 \
    X(contents, "contents", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                  \
    X(services, "services", Text, VP_NOT_NULL, VP_SQL_DEFAULT("'[]'"), nullptr, VP_PUBLIC)         \
    X(pickups, "pickups", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("0"), nullptr, VP_PUBLIC)           \
    X(deliveries, "deliveries", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("0"), nullptr, VP_PUBLIC)     \
    X(orderId, "order_id", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                   \
    X(closedAt, "closed_at", DateTime, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)             \
    X(replacesId, "replaces_id", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct CustomerPackage {
    VP_ROW_BODY(CustomerPackage, VP_CUSTOMER_PACKAGES_COLUMNS)
};

// insert takes the six columns of this table that are not null and have no default. The nullable
// ones, such as order_id and replaces_id, are left for the caller to set on the result.
struct CustomerPackagesCompanion {
    VP_COMPANION_BODY(CustomerPackagesCompanion, CustomerPackage, VP_CUSTOMER_PACKAGES_COLUMNS)
    static CustomerPackagesCompanion insert(std::string customerId, std::string name,
                                            std::int64_t price, sql::DateTime startsAt,
                                            sql::DateTime endsAt, std::string contents)
    {
        CustomerPackagesCompanion c;
        c.customerId = std::move(customerId);
        c.name = std::move(name);
        c.price = price;
        c.startsAt = startsAt;
        c.endsAt = endsAt;
        c.contents = std::move(contents);
        return c;
    }
};

} // namespace vp::db
