#pragma once

// The live readings of one order and of a customer's packages that the order screens watch.

#include "customers/package_balance.h"
#include "orders/order_details.h"
#include "platform/sql/database.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vp::orders {

// The details of the order, delivered at once and again after every write to orders or
// customers, in the order of those writes; none while the order or its customer row is missing.
// Each delivery is read as one job on the database's worker. The writers of an order's lines,
// payments and packages also update its row, which is what brings their changes here.
sql::WatchHandle watchOrderDetails(sql::Database& db, const std::string& orderId, QObject* context,
                                   std::function<void(const std::optional<OrderDetails>&)> onData,
                                   std::function<void(std::exception_ptr)> onError = {});

using OrderDetailsValue = state::AsyncValue<std::optional<OrderDetails>>;

// watchOrderDetails by order id; its query stops once no screen watches that order.
extern const state::Family<OrderDetailsValue, std::string> orderDetailsProvider;

using CustomerPackagesValue = state::AsyncValue<std::vector<customers::CustomerPackageView>>;

// The customer's active packages, oldest first, read once and again after every change of
// orders, order lines, payments, customers or customer packages.
extern const state::Family<CustomerPackagesValue, std::string> customerPackagesProvider;

} // namespace vp::orders
