/*
 * Changes prices, garment types and services, and writes the activity entries for prices. setPrice
 * and removePrice pass a callback to writeAsPriceListManager, so the role check, the price row and
 * its log entry share one transaction. The writers beneath them use whatever transaction the
 * caller has open. Taking a price off only fills deleted_at, which is why storing the pair again
 * can revive the same row.
 */
#include "pricing/price_list_writes.h"

#include "database/tables/prices.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"
#include "shell/permissions.h"

#include <QString>

namespace vp::pricing {
namespace {


// Going through QString also trims Unicode spaces, such as a no-break space, which a check of
// single UTF-8 bytes would miss. Text of blanks only becomes empty.
std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The largest sort of every row, removed ones included, so that a new row never sorts before
// one that may come back from the Trash.
std::int64_t largestSort(sql::Connection& c, std::string_view sqlText)
{
    const auto rows = c.query(sqlText);
    // MAX over an empty table still returns one row, holding NULL, so the null test is what
    // catches an empty table. The 0 then lets the first new item take sort 1.
    if (rows.empty() || sql::isNull(rows.front().at(0)))
        return 0;
    return rows.front().integer(0);
}

} // namespace

CheckedActor checkPriceListManager(sql::Connection& c, const Actor& actor)
{
    // A refusal arrives as a PermissionError and leaves as text, so exactly one of the two fields
    // is set. Anything else thrown passes through to the caller instead of looking like a missing
    // right.
    try {
        return {shell::requireManager(c, actor, "change the price list"), std::nullopt};
    } catch (const shell::PermissionError&) {
        return {std::nullopt, std::string(kOnlyManagerChangesPrices)};
    }
}

void storePrice(sql::Connection& c, const std::string& garmentTypeId, const std::string& serviceId,
                std::int64_t normal, std::int64_t express)
{
    // The pair has one row for good (a unique index): a removed one comes back.
    const auto rows = c.query("SELECT id FROM prices WHERE garment_type_id = ? AND service_id = ?",
                              {garmentTypeId, serviceId});
    if (rows.empty()) {
        c.insert(db::PricesCompanion::insert(garmentTypeId, serviceId, normal, express));
        return;
    }
    db::PricesCompanion set;
    set.normal = normal;
    set.express = express;
    set.updatedAt = c.now();
    // An empty DateTime writes NULL and so brings a removed row back. Leaving the field unassigned
    // would update the prices of a row that stays removed.
    set.deletedAt = std::optional<sql::DateTime>();
    c.update(set, "id = ?", {rows.front().text(0)});
}

bool takePriceOff(sql::Connection& c, const std::string& garmentTypeId, const std::string& serviceId)
{
    db::PricesCompanion set;
    // The clock is read once so that updated_at and deleted_at hold the same moment.
    const auto now = c.now();
    set.updatedAt = now;
    set.deletedAt = std::optional<sql::DateTime>(now);
    // A removed row keeps its own removal time: the Trash brings prices back by it.
    return c.update(set, "garment_type_id = ? AND service_id = ? AND deleted_at IS NULL",
                    {garmentTypeId, serviceId}) > 0;
}

std::int64_t largestGarmentTypeSort(sql::Connection& c) { return largestSort(c, "SELECT MAX(sort) FROM garment_types"); }

db::GarmentType insertGarmentType(sql::Connection& c, const std::string& name, const std::string& category, bool perKg,
                                  std::optional<std::int64_t> sort)
{
    auto set = db::GarmentTypesCompanion::insert(trimmed(name));
    set.category = category;
    // The test is for presence, not value, so a passed sort of 0 is used as it is. Without one, a
    // largest stored sort of 7 gives 8.
    set.sort = sort ? *sort : largestGarmentTypeSort(c) + 1;
    set.perKg = perKg;
    return c.insertReturning(set);
}

std::int64_t changeGarmentType(sql::Connection& c, const std::string& id, const GarmentTypeChange& change)
{
    // A value not given leaves its column out of the update, so changing one setting cannot
    // overwrite another. updated_at is set even when nothing else is, and an unknown id gives 0
    // rows.
    db::GarmentTypesCompanion set;
    if (change.name)
        set.name = trimmed(*change.name);
    if (change.category)
        set.category = trimmed(*change.category);
    if (change.active)
        set.active = *change.active;
    if (change.perKg)
        set.perKg = *change.perKg;
    set.updatedAt = c.now();
    return c.update(set, "id = ?", {id});
}

db::Service insertService(sql::Connection& c, const std::string& name, std::int64_t normalHours,
                          std::int64_t expressHours, const std::string& shortCode)
{
    auto set = db::ServicesCompanion::insert(trimmed(name));
    set.turnaroundHours = normalHours;
    set.expressHours = expressHours;
    const auto rows = c.query("SELECT MAX(sort) FROM services");
    // The whole "or" is the condition of the choice: no services gives 1, a largest sort of 4
    // gives 5.
    set.sort = rows.empty() || sql::isNull(rows.front().at(0)) ? 1 : rows.front().integer(0) + 1;
    // Trimming comes before the empty test, so a code of blanks is stored as none, while " wi "
    // becomes "WI".
    const QString code = QString::fromStdString(shortCode).trimmed().toUpper();
    set.shortCode = code.isEmpty() ? std::nullopt : std::optional<std::string>(code.toStdString());
    return c.insertReturning(set);
}

std::string priceLabel(const std::string& itemName, const std::string& serviceName)
{
    return itemName + " · " + serviceName;
}

std::optional<std::string> setPrice(sql::Connection& c, const Actor& actor, const std::string& garmentTypeId,
                                    const std::string& serviceId, std::int64_t normal, std::int64_t express,
                                    const std::optional<std::string>& label)
{
    return writeAsPriceListManager(c, actor, [&](const db::User& user) -> std::optional<std::string> {
        // Logging before storing is harmless because both belong to one transaction: if storePrice
        // throws, the entry goes too. The entry carries the id of the stored user row, not of the
        // one the screen passed.
        if (label)
            shell::logActivity(c, shell::action::kPrice,
                               *label + ": " + shell::formatMoney(normal) + " (express " +
                                   shell::formatMoney(express) + ")",
                               std::nullopt, user.id);
        storePrice(c, garmentTypeId, serviceId, normal, express);
        return std::nullopt;
    });
}

std::optional<std::string> removePrice(sql::Connection& c, const Actor& actor, const std::string& garmentTypeId,
                                       const std::string& serviceId, const std::optional<std::string>& label)
{
    // The result tells only whether the actor was refused. Taking off a pair with no live price
    // returns none, just like a real removal.
    return writeAsPriceListManager(c, actor, [&](const db::User& user) -> std::optional<std::string> {
        // A pair that is not offered has nothing to take off, and nothing happened to log.
        if (!takePriceOff(c, garmentTypeId, serviceId))
            return std::nullopt;
        if (label)
            shell::logActivity(c, shell::action::kPrice, *label + ": no longer offered", std::nullopt,
                               user.id);
        return std::nullopt;
    });
}

} // namespace vp::pricing
