/*
 * Brings deleted price list rows back by clearing their deletion time, after checking that the
 * actor is the owner and that no live row has taken the name. The three restores share one course
 * inside a transaction: requireRestorer, readExactlyOne, nameTakenByLiveRow, bringBack, then the
 * activity entry. Refusals return before the first write, while a missing row throws. Garment
 * types differ in that prices deleted around the same time return with them.
 */
#include "pricing/trash_restores.h"

#include "database/tables/garment_types.h"
#include "database/tables/packages.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "shell/activity_log.h"
#include "shell/permissions.h"

#include <QString>

#include <stdexcept>

namespace vp::pricing {
namespace {


QString nameKey(const std::string& name) { return QString::fromStdString(name).trimmed().toLower(); }

// Turns a PermissionError into nullopt so that the callers can answer with kOnlyOwnerRestores;
// other exceptions pass through. The returned user supplies the id for the activity entry.
std::optional<db::User> requireRestorer(sql::Connection& c, const Actor& actor)
{
    try {
        return shell::requireOwner(c, actor, "restore from the Trash");
    } catch (const shell::PermissionError&) {
        return std::nullopt;
    }
}

// Deleted rows are found too, since the query does not filter on deleted_at; a restore depends on
// that.
template <class Row>
Row readExactlyOne(sql::Connection& c, const std::string& id, const char* what)
{
    auto row = c.selectOne<Row>("WHERE id = ?", {id});
    if (!row)
        throw std::runtime_error(std::string("This ") + what + " is no longer on this device.");
    return std::move(*row);
}

template <class Companion>
void bringBack(sql::Connection& c, const std::string& id, sql::DateTime now)
{
    Companion set;
    set.updatedAt = now;
    // An empty optional of this type is a value to write, NULL, which makes the row live again;
    // leaving the field alone would leave it deleted.
    set.deletedAt = std::optional<sql::DateTime>();
    c.update(set, "id = ?", {id});
}

} // namespace

bool nameTakenByLiveRow(sql::Connection& c, NamedTable table, const std::string& name)
{
    std::string_view sqlText;
    switch (table) {
    case NamedTable::garmentTypes:
        sqlText = "SELECT name FROM garment_types WHERE deleted_at IS NULL";
        break;
    case NamedTable::services:
        sqlText = "SELECT name FROM services WHERE deleted_at IS NULL";
        break;
    case NamedTable::packages:
        sqlText = "SELECT name FROM packages WHERE deleted_at IS NULL";
        break;
    }
    const QString wanted = nameKey(name);
    // Names are compared here and not in SQL, so both sides go through the same nameKey: " Silk
    // Shirt" and "silk shirt" clash.
    for (const auto& row : c.query(sqlText))
        if (nameKey(row.text(0)) == wanted)
            return true;
    return false;
}

std::optional<std::string> restoreGarmentType(sql::Connection& c, const std::string& garmentTypeId, const Actor& actor)
{
    return c.transaction([&]() -> std::optional<std::string> {
        const auto owner = requireRestorer(c, actor);
        if (!owner)
            return std::string(kOnlyOwnerRestores);
        const auto item = readExactlyOne<db::GarmentType>(c, garmentTypeId, "item");
        // Must come before the name check: a live item would find its own name there and be
        // refused.
        if (!item.deletedAt)
            return std::nullopt;
        if (nameTakenByLiveRow(c, NamedTable::garmentTypes, item.name))
            return "There is already an item called " + item.name + " on the price list.";
        const auto now = c.now();
        bringBack<db::GarmentTypesCompanion>(c, garmentTypeId, now);
        // The item was read before bringBack, so its old deletion time is still at hand to find
        // the prices.
        const std::int64_t d = item.deletedAt->seconds();
        db::PricesCompanion prices;
        prices.updatedAt = now;
        prices.deletedAt = std::optional<sql::DateTime>();
        // BETWEEN includes both ends: with d = 1000, prices deleted from 880 to 1120 return and
        // one deleted at 870 stays deleted. Live prices have NULL there, so they match nothing and
        // are left out of n.
        const std::int64_t n = c.update(prices, "garment_type_id = ? AND deleted_at BETWEEN ? AND ?",
                                        {garmentTypeId, d - kRestoreWindowSeconds, d + kRestoreWindowSeconds});
        shell::logActivity(c, shell::action::kPrice,
                           "Restored " + item.name + " from Trash (" +
                               (n == 1 ? std::string("1 price") : std::to_string(n) + " prices") + ")",
                           std::nullopt, owner->id);
        return std::nullopt;
    });
}

std::optional<std::string> restoreService(sql::Connection& c, const std::string& serviceId, const Actor& actor)
{
    return c.transaction([&]() -> std::optional<std::string> {
        const auto owner = requireRestorer(c, actor);
        if (!owner)
            return std::string(kOnlyOwnerRestores);
        const auto service = readExactlyOne<db::Service>(c, serviceId, "service");
        if (nameTakenByLiveRow(c, NamedTable::services, service.name))
            return "There is already a service called " + service.name + ".";
        // No prices are touched here, because removeService leaves them in place.
        bringBack<db::ServicesCompanion>(c, serviceId, c.now());
        shell::logActivity(c, shell::action::kPrice, "Restored the service " + service.name + " from Trash",
                           std::nullopt, owner->id);
        return std::nullopt;
    });
}

std::optional<std::string> restorePackage(sql::Connection& c, const std::string& packageId, const Actor& actor)
{
    return c.transaction([&]() -> std::optional<std::string> {
        const auto owner = requireRestorer(c, actor);
        if (!owner)
            return std::string(kOnlyOwnerRestores);
        const auto package = readExactlyOne<db::Package>(c, packageId, "package");
        if (nameTakenByLiveRow(c, NamedTable::packages, package.name))
            return "There is already a package called " + package.name + ".";
        bringBack<db::PackagesCompanion>(c, packageId, c.now());
        shell::logActivity(c, shell::action::kPackage, "Restored package " + package.name + " from Trash",
                           std::nullopt, owner->id);
        return std::nullopt;
    });
}

// The text sends the user to Packages because restoreGarmentType changes no package.
std::string garmentTypeRestoredMessage(const std::string& name)
{
    return name + " is back on the price list with its prices. If it was in a package, add it again in Packages.";
}

std::string serviceRestoredMessage(const std::string& name) { return name + " is back."; }

std::string packageRestoredMessage(const std::string& name) { return name + " can be sold again."; }

} // namespace vp::pricing
