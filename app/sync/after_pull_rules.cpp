/*
 * Ties the pricing and order functions to the tables they watch, building the set once on the
 * first call and handing out the same object after that.
 */
#include "sync/after_pull_rules.h"

#include "orders/order_subtotal.h"
#include "pricing/pulled_price_rules.h"

namespace vp::sync {

const AfterPullRules& shopAfterPullRules()
{
    static const AfterPullRules rules = [] {
        AfterPullRules out;
        out.merges["prices"] = pricing::mergePulledPriceByKey;
        // Totals are not sent on: each device works them out again.
        out.rules.push_back(AfterPullRule{
            {{"orders", "id"}, {"order_items", "order_id"}, {"payments", "order_id"}}, false,
            orders::recomputeOrderTotals});
        // Bringing a garment type back is queued for the others.
        out.rules.push_back(AfterPullRule{
            {{"garment_types", "id"}, {"prices", "garment_type_id"}}, true, pricing::keepRepricedGarmentTypes});
        return out;
    }();
    return rules;
}

} // namespace vp::sync
