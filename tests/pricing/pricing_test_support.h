#pragma once

// Small builders for the price-list writes' tests: users of each role, items, services, prices
// and the activity entries written.

#include "database/tables/activity_log.h"
#include "database/tables/garment_types.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "database/tables/users.h"
#include "platform/sql/connection.h"
#include "support/database_fixture.h"
#include "support/database_snapshot.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vp::test {

inline constexpr std::int64_t kNowSeconds = DatabaseFixture::kDefaultNowMs / 1000;

inline sql::DateTime secondsAt(std::int64_t s) { return sql::DateTime::fromSeconds(s); }

inline db::User addUser(sql::Connection& c, const std::string& role, bool active = true)
{
    auto u = db::UsersCompanion::insert("Bisi " + role, role, "h", "s");
    u.active = active;
    return c.insertReturning(u);
}

inline std::string addItem(sql::Connection& c, const std::string& id, const std::string& name,
                           std::optional<std::int64_t> deletedAt = std::nullopt, bool perKg = false,
                           std::int64_t sort = 100, const std::string& category = "Clothes")
{
    auto g = db::GarmentTypesCompanion::insert(name);
    g.id = id;
    g.perKg = perKg;
    g.sort = sort;
    g.category = category;
    if (deletedAt)
        g.deletedAt = std::optional<sql::DateTime>(secondsAt(*deletedAt));
    c.insert(g);
    return id;
}

inline std::string addService(sql::Connection& c, const std::string& id, const std::string& name, std::int64_t sort = 100,
                              std::optional<std::int64_t> deletedAt = std::nullopt)
{
    auto s = db::ServicesCompanion::insert(name);
    s.id = id;
    s.sort = sort;
    if (deletedAt)
        s.deletedAt = std::optional<sql::DateTime>(secondsAt(*deletedAt));
    c.insert(s);
    return id;
}

inline std::string addPrice(sql::Connection& c, const std::string& id, const std::string& item, const std::string& service,
                            std::int64_t normal, std::optional<std::int64_t> deletedAt = std::nullopt)
{
    auto p = db::PricesCompanion::insert(item, service, normal, normal + 50);
    p.id = id;
    if (deletedAt)
        p.deletedAt = std::optional<sql::DateTime>(secondsAt(*deletedAt));
    c.insert(p);
    return id;
}

// A shop with nothing on its price list, so that the seeded rows do not get in the way.
inline void clearPriceList(sql::Connection& c)
{
    c.execute("DELETE FROM prices");
    c.execute("DELETE FROM garment_types");
    c.execute("DELETE FROM services");
    c.execute("DELETE FROM packages");
}

// A price list of only Wash & Iron (s-wash) and Dry Clean (s-dry), in that order, and a Shirt
// (g-shirt, Men) priced at neither.
inline void stockTwoServicesAndAShirt(sql::Connection& c)
{
    clearPriceList(c);
    addService(c, "s-wash", "Wash & Iron", 1);
    addService(c, "s-dry", "Dry Clean", 2);
    addItem(c, "g-shirt", "Shirt", std::nullopt, false, 1, "Men");
}

inline std::vector<std::pair<std::string, std::string>> activityEntries(sql::Connection& c)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& a : c.select<db::Activity>("ORDER BY rowid ASC"))
        out.emplace_back(a.action, a.details);
    return out;
}

inline std::optional<std::int64_t> deletedSeconds(sql::Connection& c, const std::string& table, const std::string& id)
{
    const auto rows = c.query("SELECT deleted_at FROM " + table + " WHERE id = ?", {id});
    if (rows.empty() || sql::isNull(rows.front().at(0)))
        return std::nullopt;
    return rows.front().integer(0);
}

// The roles an operation refuses and the one it takes.
struct RoleCase {
    const char* name;
    std::optional<std::string> role; // none: nobody signed in
    bool active = true;
};

// The user a case signs in as, added now; none when nobody is signed in.
inline std::optional<db::User> addUserOf(sql::Connection& c, const RoleCase& rc)
{
    if (!rc.role)
        return std::nullopt;
    return addUser(c, *rc.role, rc.active);
}

} // namespace vp::test
