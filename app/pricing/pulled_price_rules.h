#pragma once

// What the price list keeps true when prices and garment types come in from other devices. Sync
// writes the pulled rows and hands these rules the rows they concern; the rules know nothing of
// the network.

#include "platform/sql/connection.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vp::pricing {

// A pulled price whose id is not here but whose garment type and service are: one price per
// (garment type, service) on every device. The newer of the two wins (equal times: the greater
// id), written into the local row whose id stays. `columns` and `values` are the pulled row's,
// side by side and ready to bind. Returns whether the row was merged into (or dropped in favour
// of) the local price; false leaves it to be inserted as it is.
bool mergePulledPriceByKey(sql::Connection& c, const std::string& pulledId, std::int64_t u,
                           const std::vector<std::string>& columns, const sql::SqlArgs& values);

// Brings back deleted garment types whose prices were changed after the deletion, with one
// activity note each.
void keepRepricedGarmentTypes(sql::Connection& c, const std::set<std::string>& garmentTypeIds);

} // namespace vp::pricing
