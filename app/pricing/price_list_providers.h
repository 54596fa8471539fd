#pragma once

// The price list as the screens watch it. Every provider is made on first read and shared; the
// stream ones start their watched query then and show loading, data or the query's error.

#include "pricing/price_list_queries.h"

#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <vector>

namespace vp::pricing {

using ServicesValue = state::AsyncValue<std::vector<db::Service>>;
using GarmentTypesValue = state::AsyncValue<std::vector<db::GarmentType>>;
using PackagesValue = state::AsyncValue<std::vector<db::Package>>;
using PriceMapValue = state::AsyncValue<PriceMap>;

// Live services by sort.
extern const state::Provider<ServicesValue> servicesProvider;
// Every garment type, removed and hidden ones included: what old orders and packages may name.
extern const state::Provider<GarmentTypesValue> allGarmentTypesProvider;
// Live, shown garment types: what a new order offers.
extern const state::Provider<GarmentTypesValue> orderableGarmentTypesProvider;
// Live garment types, hidden ones included: the price-list screen's items.
extern const state::Provider<GarmentTypesValue> priceListGarmentTypesProvider;

// Id to name of every garment type allGarmentTypesProvider has delivered; empty before its first
// list, and kept as it was while it shows an error.
extern const state::Provider<GarmentTypeTextMap> garmentTypeNamesProvider;
// Id to "removed from price list" or "hidden", from the same list; live, shown items have none.
extern const state::Provider<GarmentTypeTextMap> garmentTypeStatusProvider;

// Live prices by (garment type id, service id).
extern const state::Provider<PriceMapValue> pricesProvider;
// Removed prices by (garment type id, service id); of several for a pair, the one updated last.
extern const state::Provider<PriceMapValue> deletedPricesProvider;

// The Trash's lists, the most recently removed first. Only the Trash watches them: each query
// runs while something watches its list and stops with the last watcher.
extern const state::Provider<ServicesValue> deletedServicesProvider;
extern const state::Provider<GarmentTypesValue> deletedGarmentTypesProvider;
extern const state::Provider<PackagesValue> deletedPackagesProvider;

} // namespace vp::pricing
