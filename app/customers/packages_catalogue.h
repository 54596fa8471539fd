#pragma once

// The packages the shop offers for sale, as the counter sells them and the price list checks
// them before an item goes.

#include "database/tables/packages.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <QObject>

#include <exception>
#include <functional>
#include <vector>

namespace vp::customers {

// Packages not removed, by sort, then price; packages equal in both in the order they were stored.
std::vector<db::Package> readPackages(sql::Connection& c);

// readPackages at once and again after every committed change of the packages table, delivered
// on the UI thread until the handle is stopped, the context is destroyed or the database closes.
// A one-time reader takes the first delivery.
sql::WatchHandle watchPackages(sql::Database& db, QObject* context,
                               std::function<void(const std::vector<db::Package>&)> onData,
                               std::function<void(std::exception_ptr)> onError = {});

using PackagesValue = state::AsyncValue<std::vector<db::Package>>;

// The live list of watchPackages on the program's database; a failed read shows its error.
extern const state::Provider<PackagesValue> packagesProvider;

} // namespace vp::customers
