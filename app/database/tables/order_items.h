/*
 * Declares the columns of an order's lines once and derives from them the row type, the value set
 * and the conversion between the two. A copy of a line goes from OrderItem through toCompanion to
 * a value set, and copyWith then replaces a chosen few of its slots. The conversion expands the
 * same column list, so a new column is copied without another edit.
 */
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

// OrderItem returns the value set while the set's own macro names OrderItem, so one has to be
// declared ahead; toCompanion gets its body once both types are complete.
struct OrderItemsCompanion;

struct OrderItem {
    VP_ROW_BODY(OrderItem, VP_ORDER_ITEMS_COLUMNS)
    // Every column of the line as a value set, for a copy of it; a NULL column stays absent.
    OrderItemsCompanion toCompanion() const;
};

struct OrderItemsCompanion {
    VP_COMPANION_BODY(OrderItemsCompanion, OrderItem, VP_ORDER_ITEMS_COLUMNS)
    static OrderItemsCompanion insert(std::string orderId, std::string itemName,
                                      std::string serviceName, std::int64_t qty,
                                      std::int64_t unitPrice, std::string tagNo)
    {
        // Takes the columns of this list that are NOT NULL without a default; the nullable ones
        // stay absent.
        OrderItemsCompanion c;
        c.orderId = std::move(orderId);
        c.itemName = std::move(itemName);
        c.serviceName = std::move(serviceName);
        c.qty = qty;
        c.unitPrice = unitPrice;
        c.tagNo = std::move(tagNo);
        return c;
    }

    // What a copy of a line may change; an absent slot keeps the copied value.
    struct CopyChanges {
        sql::Value<std::string> id{};
        sql::Value<sql::DateTime> createdAt{};
        sql::Value<sql::DateTime> updatedAt{};
        sql::Value<std::int64_t> qty{};
        sql::Value<std::string> tagNo{};
        // The slot wraps an optional: absent keeps the copied package id, while present with an
        // empty optional sets it to NULL.
        sql::Value<std::optional<std::string>> customerPackageId{};
    };
    OrderItemsCompanion copyWith(const CopyChanges& changes) const
    {
        // toCompanion copies the source's id too, so a copy meant as a new row has to pass its
        // own. With only `qty` present as 5, a line of 3 becomes one of 5 and all else stays.
        OrderItemsCompanion c = *this;
        if (changes.id.present())
            c.id = changes.id;
        if (changes.createdAt.present())
            c.createdAt = changes.createdAt;
        if (changes.updatedAt.present())
            c.updatedAt = changes.updatedAt;
        if (changes.qty.present())
            c.qty = changes.qty;
        if (changes.tagNo.present())
            c.tagNo = changes.tagNo;
        if (changes.customerPackageId.present())
            c.customerPackageId = changes.customerPackageId;
        return c;
    }
};

namespace detail {
template <class T>
void presentUnlessNull(sql::Value<T>& slot, const T& value)
{
    slot = value;
}
// For a nullable column both templates match and this more specialized one wins; an empty optional
// leaves the slot untouched, which is what keeps a NULL column absent.
template <class T>
void presentUnlessNull(sql::Value<std::optional<T>>& slot, const std::optional<T>& value)
{
    if (value)
        slot = value;
}
} // namespace detail

// Uses the first argument of a column entry and swallows the rest; `c` and the row's members are
// resolved where toCompanion expands the list.
#define VP_ORDER_ITEM_TO_COMPANION_(field, ...) detail::presentUnlessNull(c.field, field);

inline OrderItemsCompanion OrderItem::toCompanion() const
{
    OrderItemsCompanion c;
    VP_ORDER_ITEMS_COLUMNS(VP_ORDER_ITEM_TO_COMPANION_)
    return c;
}

#undef VP_ORDER_ITEM_TO_COMPANION_

} // namespace vp::db
