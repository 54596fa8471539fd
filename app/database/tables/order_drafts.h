/*
 * Declares a table with one text column, `data`, beyond the base ones, together with its row type
 * and value set.
 */
#pragma once

#include "database/tables/base_table.h"

#define VP_ORDER_DRAFTS_COLUMNS(X)                                                                 \
    VP_BASE_TABLE_COLUMNS(X)                                                                       \
    X(data, "data", Text, VP_NOT_NULL, VP_NO_DEFAULT, nullptr, VP_PUBLIC)

namespace vp::db {

struct OrderDraftRow {
    VP_ROW_BODY(OrderDraftRow, VP_ORDER_DRAFTS_COLUMNS)
};

struct OrderDraftsCompanion {
    VP_COMPANION_BODY(OrderDraftsCompanion, OrderDraftRow, VP_ORDER_DRAFTS_COLUMNS)
    static OrderDraftsCompanion insert(std::string data)
    {
        // `data` is NOT NULL without a default, so a set made here has it filled from the start.
        OrderDraftsCompanion c;
        c.data = std::move(data);
        return c;
    }
};

} // namespace vp::db
