/*
 * Builds package entries and writes customers, package definitions, sold packages, orders and
 * order lines through an open connection. The caller picks the ids and links the rows by passing
 * them on: an order takes a customer id, a line takes an order id and a package id. addMergedPair
 * is the one helper that sets a link itself, and it stores both packages through addPackage.
 * Default times are offsets from kNow, so the real clock plays no part.
 */
#pragma once

// Rows as versions before 1.5 left a merged pair of packages: the older package closed, the newer
// one naming it in replaces_id, carrying its leftover pieces, and the lines drawing on the newer
// one. Everything is written with fixed ids and times, so two databases can hold the same rows.

#include "customers/package_contents.h"
#include "database/tables/all_tables.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::test::merged {

// 6 Dec 2025, 06:46 in the tests' time zone: the database fixture's clock.
inline constexpr std::int64_t kNow = 1'765'000'000;
// In seconds, like kNow, so offsets can be added up before fromSeconds turns the sum into a
// DateTime.
inline constexpr std::int64_t kDay = 86'400;

// Leaves any and except at their defaults, so the entry is described by the given item ids alone.
inline customers::PackageAllowance listed(std::vector<std::string> items, std::int64_t count, std::int64_t carried = 0)
{
    customers::PackageAllowance entry;
    entry.items = std::move(items);
    entry.count = count;
    entry.carried = carried;
    return entry;
}

// No item ids are set here: any makes the entry general, and except names the ids taken back out
// of it.
inline customers::PackageAllowance anyItem(std::int64_t count, std::int64_t carried = 0,
                                           std::vector<std::string> except = {})
{
    customers::PackageAllowance entry;
    entry.count = count;
    entry.carried = carried;
    entry.any = true;
    entry.except = std::move(except);
    return entry;
}

// Created 100 days before kNow, ahead of the default package start 10 days before it. Returns the
// id it was given, so the call can stand where an id is needed.
inline std::string addCustomer(sql::Connection& c, const std::string& id, const std::string& name = "Ada")
{
    db::CustomersCompanion cu;
    cu.id = id;
    cu.name = name;
    cu.phone = std::string("2348000000000");
    cu.createdAt = sql::DateTime::fromSeconds(kNow - 100 * kDay);
    cu.updatedAt = sql::DateTime::fromSeconds(kNow - 100 * kDay);
    c.insert(cu);
    return id;
}

// contents is stored as an empty list. A removed definition keeps its row and gets a deletedAt 50
// days before kNow, which is later than its creation at 100 days before.
inline std::string addDefinition(sql::Connection& c, const std::string& id, std::int64_t pickups,
                                 std::int64_t deliveries, bool removed = false)
{
    db::PackagesCompanion d;
    d.id = id;
    d.name = std::string("Family");
    d.price = std::int64_t{5000};
    d.contents = std::string("[]");
    d.pickups = pickups;
    d.deliveries = deliveries;
    d.createdAt = sql::DateTime::fromSeconds(kNow - 100 * kDay);
    d.updatedAt = sql::DateTime::fromSeconds(kNow - 100 * kDay);
    if (removed)
        d.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(kNow - 50 * kDay));
    c.insert(d);
    return id;
}

// The defaults give a 30-day package with kNow inside it: started 10 days before, ending 20 days
// after. id and customerId start empty, so the caller has to fill them in.
struct SoldPackage {
    std::string id{};
    std::string customerId{};
    customers::PackageContents contents{};
    std::int64_t pickups = 0;
    std::int64_t deliveries = 0;
    std::int64_t startsAt = kNow - 10 * kDay;
    std::int64_t endsAt = kNow + 20 * kDay;
    std::optional<std::string> replacesId = std::nullopt;
    bool closed = false;
    bool removed = false;
    std::optional<std::string> packageId = std::nullopt;
    std::optional<std::string> orderId = std::nullopt;
    std::string name = "Family";
    std::optional<std::string> rawContents = std::nullopt; // stored as is instead of contents
};

// createdAt, updatedAt and, for a closed package, closedAt all take the package's own start; only
// deletedAt is tied to kNow. value_or evaluates its argument first, so contents is encoded even
// when rawContents takes its place.
inline void addPackage(sql::Connection& c, const SoldPackage& p)
{
    auto set = db::CustomerPackagesCompanion::insert(p.customerId, p.name, 5000, sql::DateTime::fromSeconds(p.startsAt),
                                                     sql::DateTime::fromSeconds(p.endsAt),
                                                     p.rawContents.value_or(customers::encodePackageContents(p.contents)));
    set.id = p.id;
    set.createdAt = sql::DateTime::fromSeconds(p.startsAt);
    set.updatedAt = sql::DateTime::fromSeconds(p.startsAt);
    set.pickups = p.pickups;
    set.deliveries = p.deliveries;
    set.replacesId = p.replacesId;
    set.packageId = p.packageId;
    set.orderId = p.orderId;
    if (p.closed)
        set.closedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(p.startsAt));
    if (p.removed)
        set.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(kNow - kDay));
    c.insert(set);
}

// The older package and the newer one that absorbed it, as a merge left them.
inline void addMergedPair(sql::Connection& c, SoldPackage older, SoldPackage newer)
{
    // Both packages are taken by value, so the caller's structs stay as they were. closed and
    // replacesId are overwritten whatever the caller had set.
    older.closed = true;
    newer.replacesId = older.id;
    addPackage(c, older);
    addPackage(c, newer);
}

// The date handed to insert is one day after receivedAt; the three times set below are receivedAt
// itself.
inline std::string addOrder(sql::Connection& c, const std::string& id, const std::string& customerId,
                            const std::string& number, std::int64_t receivedAt, const std::string& status = "received")
{
    auto set = db::OrdersCompanion::insert(number, customerId, sql::DateTime::fromSeconds(receivedAt + kDay), 0, 0);
    set.id = id;
    set.status = status;
    set.receivedAt = sql::DateTime::fromSeconds(receivedAt);
    set.createdAt = sql::DateTime::fromSeconds(receivedAt);
    set.updatedAt = sql::DateTime::fromSeconds(receivedAt);
    c.insert(set);
    return id;
}

struct Line {
    std::string id{};
    std::string orderId{};
    std::optional<std::string> garmentTypeId{};
    std::int64_t qty = 1;
    std::string tagNo = "";
    std::optional<std::string> kind = std::nullopt;
    std::string packageId = "";
    std::int64_t createdAt = kNow - 5 * kDay;
    bool removed = false;
};

// kind is used twice: as the kind and, when set, as the item name, which is otherwise Shirt. An
// unset packageId is passed on as an empty string, not as a missing value.
inline void addLine(sql::Connection& c, const Line& l)
{
    auto item = db::OrderItemsCompanion::insert(l.orderId, l.kind.value_or("Shirt"), "Wash & iron", l.qty, 500, l.tagNo);
    item.id = l.id;
    item.garmentTypeId = l.garmentTypeId;
    item.serviceId = std::optional<std::string>("wash");
    item.kind = l.kind;
    item.customerPackageId = std::optional<std::string>(l.packageId);
    item.createdAt = sql::DateTime::fromSeconds(l.createdAt);
    item.updatedAt = sql::DateTime::fromSeconds(l.createdAt);
    item.deviceId = std::optional<std::string>("device-a");
    if (l.removed)
        item.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(kNow - kDay));
    c.insert(item);
}

} // namespace vp::test::merged
