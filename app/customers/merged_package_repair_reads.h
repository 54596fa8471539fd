#pragma once

// What the merged-package repair reads. It runs by itself at every sign-in and sync run, with no
// one to show an error to, over rows that old versions and other devices wrote: a number that is
// not whole or too large for its column reads as 0 here instead of failing the read, and with it
// the repair, again and again.

#include "database/tables/customer_packages.h"
#include "database/tables/order_items.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::customers {

// The ids of the packages that still name a package they replaced and are neither closed nor
// removed, oldest start first; packages that start together go by id, the same on every device.
std::vector<std::string> readMergedPackageCandidates(sql::Connection& c);

// A sold package by id, removed or not; none when there is no such row.
std::optional<db::CustomerPackage> readSoldPackage(sql::Connection& c, const std::string& id);

// The pickups and deliveries of a package definition by id, removed or not; none when missing.
struct DefinitionAllowance {
    std::int64_t pickups = 0;
    std::int64_t deliveries = 0;
};
std::optional<DefinitionAllowance> readDefinitionAllowance(sql::Connection& c, const std::string& packageId);

// What the split plans with of one order line that draws on a package, and of its order.
struct PackageLine {
    std::string id;
    std::optional<std::string> kind;
    std::optional<std::string> garmentTypeId;
    std::int64_t qty = 0;
    std::string tagNo;
    sql::DateTime createdAt;
    std::string orderNumber;
    sql::DateTime receivedAt;
};

// The lines that draw on a package, as its balance counts them (live lines of live orders that
// are not cancelled, without the line that sold it), in no particular order.
std::vector<PackageLine> readPackageLines(sql::Connection& c, const std::string& customerPackageId);

// One order line whole, for a copy of it; none when there is no such row.
std::optional<db::OrderItem> readOrderLine(sql::Connection& c, const std::string& id);

// The pickups and deliveries still left on a package, by the balance rule.
struct TripsLeft {
    std::int64_t pickups = 0;
    std::int64_t deliveries = 0;
};
TripsLeft readTripsLeft(sql::Connection& c, const db::CustomerPackage& package);

// Whether any order line, removed or not, has this id.
bool orderLineExists(sql::Connection& c, const std::string& id);

// The customer's name for a log text; "Customer" when the row is missing.
std::string customerNameForLog(sql::Connection& c, const std::string& customerId);

} // namespace vp::customers
