#pragma once
// Why "Repeat last order" left out an old line, counted, so a repeat that adds nothing can say
// what it skipped instead of looking like a button that does not work.
#include "database/tables/garment_types.h"
#include "database/tables/order_items.h"
#include "database/tables/services.h"
#include "pricing/price_list_queries.h"

#include <string>
#include <vector>

namespace vp::counter {

struct RepeatSkips {
    int itemGone = 0;    // no garment type, or one that is no longer offered
    int serviceGone = 0; // the service is no longer offered
    int noPrice = 0;     // both are there, but today has no price for the pair
    int total() const { return itemGone + serviceGone + noPrice; }
};

// The old items that repeatSteps leaves out, each counted under the first reason that holds, in
// the order above.
RepeatSkips repeatSkips(const std::vector<db::OrderItem>& items, const std::vector<db::GarmentType>& orderable,
                        const std::vector<db::Service>& services, const pricing::PriceMap& prices);

// What the cashier reads when a repeat added nothing: how many lines were skipped and why.
std::string nothingRepeatedMessage(const RepeatSkips& skips);

} // namespace vp::counter
