#pragma once

#include "database/tables/base_table.h"

#define VP_ORDER_ITEMS_COLUMNS(X)                                                                  \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(orderId, "order_id", Text, VP_NOT_NULL, VP_NO_DEFAULT, "REFERENCES orders (id)", VP_PUBLIC)  \
    X(garmentTypeId, "garment_type_id", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)      \
    X(serviceId, "service_id", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)               \
    X(itemName, "item_name", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                 \
    X(serviceName, "service_name", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)           \
    X(qty, "qty", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                         \
    X(unitPrice, "unit_price", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)            \
    X(weightKg, "weight_kg", Real, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                 \
    X(tagNo, "tag_no", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                       \
    X(notes, "notes", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                        \
    X(kind, "kind", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                          \
    X(customerPackageId, "customer_package_id", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC) \
    X(speed, "speed", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct OrderItem {
    VP_ROW_BODY(OrderItem, VP_ORDER_ITEMS_COLUMNS)
};

struct OrderItemsCompanion {
    VP_COMPANION_BODY(OrderItemsCompanion, OrderItem, VP_ORDER_ITEMS_COLUMNS)
    static OrderItemsCompanion insert(std::string orderId, std::string itemName,
                                      std::string serviceName, std::int64_t qty,
                                      std::int64_t unitPrice, std::string tagNo)
    {
        OrderItemsCompanion c;
        c.orderId = std::move(orderId);
        c.itemName = std::move(itemName);
        c.serviceName = std::move(serviceName);
        c.qty = qty;
        c.unitPrice = unitPrice;
        c.tagNo = std::move(tagNo);
        return c;
    }
};

} // namespace vp::db
