#pragma once

// The read side of the price list: services, items (garment types) and prices as every screen
// and flow sees them. The plain readers run on a connection (a flow that needs the rows once
// runs one as a job); the watch functions deliver the same result at once and again after every
// committed change of the table, sync's included.

#include "database/tables/garment_types.h"
#include "database/tables/packages.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"

#include <QObject>

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vp::pricing {

// Prices by (garment type id, service id).
using PriceKey = std::pair<std::string, std::string>;
using PriceMap = std::map<PriceKey, db::Price>;
// Garment type id to a text (its name, or its status).
using GarmentTypeTextMap = std::map<std::string, std::string>;

inline constexpr std::string_view kRemovedFromPriceList = "removed from price list";
inline constexpr std::string_view kHidden = "hidden";

// Which garment types a read takes. The defaults are what a new order offers: live and shown.
struct GarmentTypeFilter {
    bool activeOnly = true;
    bool includeDeleted = false;
};

// Live services by sort; services of the same sort in the order they were stored.
std::vector<db::Service> readServices(sql::Connection& c);
// Garment types by sort, then name (byte order, so upper case first), then the order stored.
std::vector<db::GarmentType> readGarmentTypes(sql::Connection& c, GarmentTypeFilter filter = {});
// Live prices in the order they were stored.
std::vector<db::Price> readActivePrices(sql::Connection& c);
// Prices the owner removed, the least recently updated first, so that in a map of them the pair's
// last update wins. The starter prices set-up retired are left out: they were never the shop's.
std::vector<db::Price> readDeletedPrices(sql::Connection& c);
// Removed rows, the most recently removed first (the same second: the order stored).
std::vector<db::Service> readDeletedServices(sql::Connection& c);
std::vector<db::GarmentType> readDeletedGarmentTypes(sql::Connection& c);
std::vector<db::Package> readDeletedPackages(sql::Connection& c);

// The rows walked in order into a map by (garment type id, service id): a later row of the same
// pair replaces an earlier one.
PriceMap priceMapOf(const std::vector<db::Price>& rows);
// Whether the shop has no price to sell: none live and none the owner removed (which the
// counter still offers). A new shop counting in another currency than the naira starts so.
bool noPricesSet(const PriceMap& live, const PriceMap& removedByOwner);

// Id to name of every row given, removed and hidden ones included.
GarmentTypeTextMap garmentTypeNamesOf(const std::vector<db::GarmentType>& rows);
// "removed from price list" for a removed row (hidden or not), else "hidden" for a hidden one;
// a live, shown row has no entry.
GarmentTypeTextMap garmentTypeStatusesOf(const std::vector<db::GarmentType>& rows);

template <class R>
using OnRows = std::function<void(const R&)>;
using OnQueryError = std::function<void(std::exception_ptr)>;

// Watched forms of the three readers. They deliver on the UI thread until the handle is stopped,
// the context is destroyed or the database closes.
sql::WatchHandle watchServices(sql::Database& db, QObject* context, OnRows<std::vector<db::Service>> onData,
                               OnQueryError onError = {});
sql::WatchHandle watchGarmentTypes(sql::Database& db, GarmentTypeFilter filter, QObject* context,
                                   OnRows<std::vector<db::GarmentType>> onData, OnQueryError onError = {});
sql::WatchHandle watchActivePrices(sql::Database& db, QObject* context, OnRows<std::vector<db::Price>> onData,
                                   OnQueryError onError = {});

} // namespace vp::pricing
