#pragma once

// The texts the Packages tab and the package editor show about a definition, worked out from
// plain lists (the price list's names, services and orderable items as the screens watch them).

#include "customers/package_contents.h"
#include "database/tables/garment_types.h"
#include "database/tables/services.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vp::customers {

// The services a definition covers, by name in the services list's order and joined with ", ";
// "all services" for no ids, and also when none of the ids is in the list any more.
std::string servicesCoveredText(const std::vector<std::string>& serviceIds, const std::vector<db::Service>& services);

// The left-out item ids in the order they are shown and saved: first those in the orderable
// list, in its order (items priced by weight included), then the rest in the order they were
// left out.
std::vector<std::string> leftOutItemIds(const std::vector<std::string>& leftOut,
                                        const std::vector<db::GarmentType>& orderable);

// The editor's summary box. Any item: "Any item" below 1 piece, else "30 pieces of any item",
// then ", except " and the names of `leftOutIds` ("Item" for an unnamed id). Listed items:
// "Includes " and describePackageContents of the groups (no pickups or deliveries), or "Add the
// items it covers below" when there is no group.
std::string buildCoverageSummary(bool anyItem, std::int64_t pieces, const std::vector<std::string>& leftOutIds,
                                 const PackageContents& groups, const GarmentTypeNames& names);

// The name of an item id, or "Item" when the map has none.
std::string itemName(const GarmentTypeNames& names, const std::string& id);

} // namespace vp::customers
