/*
 * Declares the payments columns once for the row type and the value set, and builds a set from the
 * three values a payment must have.
 */
#pragma once

#include "database/tables/base_table.h"

// `orderId` refers to the orders table, while `reversesId` is plain text with no REFERENCES
// clause, so the column itself does not require that id to exist.
#define VP_PAYMENTS_COLUMNS(X)                                                                     \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(orderId, "order_id", Text, VP_NOT_NULL, VP_NO_DEFAULT, "REFERENCES orders (id)", VP_PUBLIC)  \
    X(method, "method", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                      \
    X(amount, "amount", Integer, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                   \
    X(note, "note", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)                          \
    X(receivedBy, "received_by", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)             \
    X(reversesId, "reverses_id", Text, VP_NULLABLE, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct Payment {
    VP_ROW_BODY(Payment, VP_PAYMENTS_COLUMNS)
};

struct PaymentsCompanion {
    VP_COMPANION_BODY(PaymentsCompanion, Payment, VP_PAYMENTS_COLUMNS)
    static PaymentsCompanion insert(std::string orderId, std::string method, std::int64_t amount)
    {
        // `note`, `receivedBy` and `reversesId` are nullable and stay absent until the caller sets
        // them.
        PaymentsCompanion c;
        c.orderId = std::move(orderId);
        c.method = std::move(method);
        c.amount = amount;
        return c;
    }
};

} // namespace vp::db
