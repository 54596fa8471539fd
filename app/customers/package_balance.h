#pragma once

// What is left of the packages customers bought. Nothing of it is stored: it is worked out from
// the order lines that draw on a package each time it is read, so it follows every edit,
// cancellation and removal of those lines.

#include "customers/package_contents.h"
#include "database/tables/customer_packages.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::customers {

enum class PackageState { active, usedUp, ended, cancelled, replaced };

// "PackageState.active", "PackageState.usedUp", ...
std::string_view packageStateName(PackageState state);
// The word shown for a state: "Active", "Used up", "Ended", "Cancelled", "Replaced".
std::string_view packageStateWord(PackageState state);

// One group of pieces drawn on a package: the lines of one kind and garment type added up.
struct PackageUse {
    std::optional<std::string> kind;          // none for clothes, or "pickup", "delivery", ...
    std::optional<std::string> garmentTypeId;
    std::int64_t qty = 0;

    friend bool operator==(const PackageUse&, const PackageUse&) = default;
};

// What is left of every entry and of the pickups and deliveries once the uses are charged.
struct PackageBalance {
    std::vector<std::int64_t> left; // per entry of the contents, same order; may be below 0
    std::int64_t pickupsLeft = 0;   // may be below 0
    std::int64_t deliveriesLeft = 0;

    friend bool operator==(const PackageBalance&, const PackageBalance&) = default;
};

// Charges the uses to the contents. A group is spread over its covering entries in their order,
// each but the last giving at most what it has left and the last taking the rest even below 0.
// Because the last entry takes the rest, the result depends on the order of the groups: they
// are charged sorted by kind, then garment type id (none first), whatever order they come in,
// so every device works out the same balance from the same lines.
PackageBalance chargePackageUses(const PackageContents& contents, std::int64_t pickups, std::int64_t deliveries,
                                 std::vector<PackageUse> uses);

// The last day a package ending at `endsAt` can be used, as people count it: the day before.
sql::DateTime packageLastDay(sql::DateTime endsAt);

// A sold package as the screens read it: the row, what it covers and what is left of it.
struct CustomerPackageView {
    sql::DateTime startsAt;
    std::optional<std::string> saleOrderNumber; // the order it was sold on
    std::int64_t owedOnSale = 0;                // unpaid on that order; 0 when missing or cancelled
    std::int64_t pickups = 0;
    std::int64_t deliveries = 0;
    bool replaced = false; // closed because a newer package took its place
    std::string id;
    std::string name;
    std::int64_t price = 0;
    sql::DateTime endsAt; // the first instant it can no longer be used
    PackageContents allowances;
    std::vector<std::int64_t> left; // per entry of allowances; may be below 0
    std::vector<std::string> services; // empty: every service
    std::int64_t pickupsLeft = 0;      // may be below 0
    std::int64_t deliveriesLeft = 0;   // may be below 0
    std::optional<db::CustomerPackage> row; // none for a package being sold and not stored yet

    bool hasEnded(const Clock& clock) const;
    // Nothing above 0 is left: no entry, no pickup, no delivery.
    bool isUsedUp() const;
    bool isClosed() const;
    bool isActive(const Clock& clock) const;
    // Closed comes first (replaced or cancelled), then ended, then used up.
    PackageState state(const Clock& clock) const;

    // "Family (3 Feb)" or "Family #0012 (3 Feb)".
    std::string label(const Clock& clock) const;
    // "Family #0012 (bought 3 Feb)".
    std::string boughtLabel(const Clock& clock) const;
    // "3 Shirt, 5 pieces of any item, 1 pickup": only what is above 0; empty when nothing is left.
    std::string leftSummary(const GarmentTypeNames& names) const;
    // The last day it can be used, as people count it: the day before endsAt.
    sql::DateTime lastDay() const;

    friend bool operator==(const CustomerPackageView&, const CustomerPackageView&) = default;
};

// "name (when)" or "name #number (when)".
std::string formatPackageLabel(const std::string& name, const std::optional<std::string>& number,
                               const std::string& when);

// The order detail's line of a package: "Left: 3 Shirt · until 3 Feb", "Ended 3 Feb", ...
std::string packageStateText(const CustomerPackageView& view, const GarmentTypeNames& names, const Clock& clock);

// The customer card's line of a package, after its bought label: "…: 3 Shirt left · until 3 Feb",
// "…: ended 3 Feb (2 Shirt unused)", "…: all used", ...
std::string packageStateLine(const CustomerPackageView& view, const GarmentTypeNames& names, const Clock& clock);

// The view of one stored package, balance and sale order included.
CustomerPackageView loadCustomerPackageView(sql::Connection& c, const db::CustomerPackage& row);

// Every package of the customer that is not removed, newest start first (then id, descending).
std::vector<CustomerPackageView> loadCustomerPackageViews(sql::Connection& c, const std::string& customerId);

// The customer's packages that new lines may draw on, oldest first: not ended by the
// connection's clock, not used up, not closed.
std::vector<CustomerPackageView> activeCustomerPackages(sql::Connection& c, const std::string& customerId);

// One order that drew on a package, with what it took: "3 Shirt, 1 pickup".
struct PackageUsage {
    sql::DateTime receivedAt;
    std::string orderNumber;
    std::string orderId;
    std::string text;

    friend bool operator==(const PackageUsage&, const PackageUsage&) = default;
};

// The orders that drew on a package, by the time they were received (then in the order they
// were stored); on each, the item names in the order their lines were written.
std::vector<PackageUsage> loadPackageUsage(sql::Connection& c, const std::string& customerPackageId);

} // namespace vp::customers
