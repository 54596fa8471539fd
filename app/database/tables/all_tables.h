/*
 * Brings all the table definitions in through one include and offers their descriptions as a list
 * or by name.
 */
#pragma once

#include "database/tables/activity_log.h"
#include "database/tables/customer_packages.h"
#include "database/tables/customers.h"
#include "database/tables/garment_types.h"
#include "database/tables/order_drafts.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "database/tables/packages.h"
#include "database/tables/payments.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "database/tables/settings.h"
#include "database/tables/sync_tables.h"
#include "database/tables/users.h"

#include <vector>

namespace vp::db {

// The fifteen tables in the order a new database creates them.
const std::vector<const sql::TableDef*>& allTables();
// Null when no table has exactly this name. The result points to a description that lasts as long
// as the program, so the caller must not delete it.
const sql::TableDef* findTable(std::string_view name);

} // namespace vp::db
