/*
 * Declares the orders columns once for the row type and the value set, and builds a new order's
 * set from the values that have no default. The rest of a fresh order comes from the defaults in
 * the list: status 'received', type 'walkin', and 0 for express, discount, paid and revision.
 */
#pragma once

#include "database/tables/base_table.h"

// `receivedAt` takes its default from clientNow(), while the other defaults here are SQL literals.
// The columns of later stages, `readyAt`, `collectedAt` and `cancelledAt` with their details, are
// nullable, so a new order can be stored without them.
#define VP_ORDERS_COLUMNS(X)                                                                       \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(number, "number", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                      \
    X(customerId, "customer_id", Text, VP_NOT_NULL, VP_NO_DEFAULT, "REFERENCES customers (id)", VP_PUBLIC) \
    X(status, "status", Text, VP_NOT_NULL, VP_SQL_DEFAULT("'received'"), nullptr, VP_PUBLIC)       \
    X(express, "express", Bool, VP_NOT_NULL, VP_SQL_DEFAULT("0"), "CHECK (\"express\" IN (0, 1))", VP_PUBLIC) \
    X(receivedAt, "received_at", DateTime, VP_NOT_NULL, ::vp::sql::clientNow(), nullptr, VP_PUBLIC) \
    X(dueAt, "due_at", DateTime, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                   \
    X(readyAt, "ready_at", DateTime, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)               \
    X(collectedAt, "collected_at", DateTime, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)       \
    X(subtotal, "subtotal", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)               \
    X(discount, "discount", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("0"), nullptr, VP_PUBLIC)         \
    X(total, "total", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                     \
    X(paid, "paid", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("0"), nullptr, VP_PUBLIC)                 \
    X(notes, "notes", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                        \
    X(createdBy, "created_by", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)               \
    X(cancelledAt, "cancelled_at", DateTime, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)       \
    X(cancelledBy, "cancelled_by", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)           \
    X(cancelReason, "cancel_reason", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)         \
    X(revision, "revision", Integer, VP_NOT_NULL, VP_SQL_DEFAULT("0"), nullptr, VP_PUBLIC)         \
    X(orderType, "order_type", Text, VP_NOT_NULL, VP_SQL_DEFAULT("'walkin'"), nullptr, VP_PUBLIC)  \
    X(collectedHow, "collected_how", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)         \
    X(collectedName, "collected_name", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct Order {
    VP_ROW_BODY(Order, VP_ORDERS_COLUMNS)
};

struct OrdersCompanion {
    VP_COMPANION_BODY(OrdersCompanion, Order, VP_ORDERS_COLUMNS)
    static OrdersCompanion insert(std::string number, std::string customerId, sql::DateTime dueAt,
                                  std::int64_t subtotal, std::int64_t total)
    {
        // The five arguments are the columns of this list that are NOT NULL without a default.
        // `subtotal` and `total` are neighbouring 64-bit integers, so a call with the two swapped
        // still compiles; keep their order.
        OrdersCompanion c;
        c.number = std::move(number);
        c.customerId = std::move(customerId);
        c.dueAt = dueAt;
        c.subtotal = subtotal;
        // Stored as given: nothing here derives the total from the subtotal and the discount.
        c.total = total;
        return c;
    }
};

} // namespace vp::db
