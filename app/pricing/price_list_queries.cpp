/*
 * Reads services, garment types, prices and packages from the database and builds the lookup maps
 * the screens use. The readers' ORDER BY carries meaning: rowid settles ties, and the order of
 * removed prices decides which row priceMapOf keeps for a pair. The watch functions hand the plain
 * readers to the database together with the name of the table they depend on, so a single read and
 * a watched one share the same filter and order. The map builders touch no database and work on
 * rows already read.
 */
#include "pricing/price_list_queries.h"

#include "platform/sql/field_codec.h"
#include "shell/shop_setup.h"

namespace vp::pricing {

std::vector<db::Service> readServices(sql::Connection& c)
{
    return c.select<db::Service>("WHERE deleted_at IS NULL ORDER BY sort ASC, rowid ASC");
}

std::vector<db::GarmentType> readGarmentTypes(sql::Connection& c, GarmentTypeFilter filter)
{
    // The clause and its arguments grow together, so each added "?" needs its push_back in the
    // same order. The default filter gives "WHERE deleted_at IS NULL AND active = ? " with one
    // argument; activeOnly false with includeDeleted true gives no WHERE and no arguments.
    std::string where;
    sql::SqlArgs args;
    if (!filter.includeDeleted)
        where = "deleted_at IS NULL";
    if (filter.activeOnly) {
        where += where.empty() ? "active = ?" : " AND active = ?";
        args.push_back(sql::toSql(true));
    }
    std::string tail = where.empty() ? std::string() : "WHERE " + where + " ";
    // Names compare as stored bytes whatever the column's collation, so every PC sorts alike.
    tail += "ORDER BY sort ASC, name COLLATE BINARY ASC, rowid ASC";
    return c.select<db::GarmentType>(tail, args);
}

std::vector<db::Price> readActivePrices(sql::Connection& c)
{
    return c.select<db::Price>("WHERE deleted_at IS NULL ORDER BY rowid ASC");
}

std::vector<db::Price> readDeletedPrices(sql::Connection& c)
{
    // A starter price retired by set-up is in another currency than the shop's: offering it would
    // sell at numbers nobody here set.
    return c.select<db::Price>("WHERE deleted_at IS NOT NULL AND deleted_at <> ? ORDER BY updated_at ASC, rowid ASC",
                               {shell::kRetiredAtSetUpSeconds});
}

std::vector<db::Service> readDeletedServices(sql::Connection& c)
{
    return c.select<db::Service>("WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC, rowid ASC");
}

std::vector<db::GarmentType> readDeletedGarmentTypes(sql::Connection& c)
{
    return c.select<db::GarmentType>("WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC, rowid ASC");
}

std::vector<db::Package> readDeletedPackages(sql::Connection& c)
{
    return c.select<db::Package>("WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC, rowid ASC");
}

PriceMap priceMapOf(const std::vector<db::Price>& rows)
{
    PriceMap map;
    // Keeping the first row instead, as a plain insert would, would turn the order of
    // readDeletedPrices against itself and offer a pair's oldest removed price.
    for (const db::Price& row : rows)
        map.insert_or_assign(PriceKey{row.garmentTypeId, row.serviceId}, row);
    return map;
}

bool noPricesSet(const PriceMap& live, const PriceMap& removedByOwner)
{
    // One price removed by the owner and none live gives false. The second map must leave out the
    // starter prices retired at set-up, as readDeletedPrices does, or a new shop would seem to
    // have prices.
    return live.empty() && removedByOwner.empty();
}

GarmentTypeTextMap garmentTypeNamesOf(const std::vector<db::GarmentType>& rows)
{
    GarmentTypeTextMap map;
    for (const db::GarmentType& row : rows)
        map.insert_or_assign(row.id, row.name);
    return map;
}

GarmentTypeTextMap garmentTypeStatusesOf(const std::vector<db::GarmentType>& rows)
{
    GarmentTypeTextMap map;
    for (const db::GarmentType& row : rows) {
        // Removal is tested first: a row both removed and hidden would otherwise be reported as
        // hidden only.
        if (row.deletedAt)
            map.insert_or_assign(row.id, std::string(kRemovedFromPriceList));
        else if (!row.active)
            map.insert_or_assign(row.id, std::string(kHidden));
    }
    return map;
}

sql::WatchHandle watchServices(sql::Database& db, QObject* context, OnRows<std::vector<db::Service>> onData,
                               OnQueryError onError)
{
    // The table list decides which changes run the reader again. If readServices came to read a
    // second table, that name would have to be added here, or changes there would bring no new
    // delivery.
    return db.watch<std::vector<db::Service>>({std::string(db::Service::table().name)}, readServices, context,
                                              std::move(onData), std::move(onError));
}

sql::WatchHandle watchGarmentTypes(sql::Database& db, GarmentTypeFilter filter, QObject* context,
                                   OnRows<std::vector<db::GarmentType>> onData, OnQueryError onError)
{
    return db.watch<std::vector<db::GarmentType>>(
        {std::string(db::GarmentType::table().name)},
        [filter](sql::Connection& c) { return readGarmentTypes(c, filter); }, context, std::move(onData),
        std::move(onError));
}

sql::WatchHandle watchActivePrices(sql::Database& db, QObject* context, OnRows<std::vector<db::Price>> onData,
                                   OnQueryError onError)
{
    return db.watch<std::vector<db::Price>>({std::string(db::Price::table().name)}, readActivePrices, context,
                                            std::move(onData), std::move(onError));
}

} // namespace vp::pricing
