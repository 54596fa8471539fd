/*
 * Declares the prices columns, which pair a garment type with a service and give that pair a
 * normal and an express price, for both the row type and the value set.
 */
#pragma once

#include "database/tables/base_table.h"

#define VP_PRICES_COLUMNS(X)                                                                       \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(garmentTypeId, "garment_type_id", Text, VP_NOT_NULL, VP_NO_DEFAULT, "REFERENCES garment_types (id)", VP_PUBLIC) \
    X(serviceId, "service_id", Text, VP_NOT_NULL, VP_NO_DEFAULT, "REFERENCES services (id)", VP_PUBLIC) \
    X(normal, "normal", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                   \
    X(express, "express", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct Price {
    VP_ROW_BODY(Price, VP_PRICES_COLUMNS)
};

struct PricesCompanion {
    VP_COMPANION_BODY(PricesCompanion, Price, VP_PRICES_COLUMNS)
    static PricesCompanion insert(std::string garmentTypeId, std::string serviceId,
                                  std::int64_t normal, std::int64_t express)
    {
        // The columns of this list are NOT NULL without a default, so all four are required.
        // `normal` comes before `express`, and both are integers, so the compiler does not notice
        // a swap.
        PricesCompanion c;
        c.garmentTypeId = std::move(garmentTypeId);
        c.serviceId = std::move(serviceId);
        c.normal = normal;
        c.express = express;
        return c;
    }
};

} // namespace vp::db
