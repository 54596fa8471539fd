/*
 * Reads the garment lines of one past order from the database, then matches them against today's
 * offer to make steps for the order being built. Only the first function needs a connection; the
 * other two work on data in memory, so the read can run apart from the matching. Each step holds
 * copies of the garment type, service and price it matched, so it stays valid after the lists are
 * gone.
 */
#include "counter/repeat_last_order.h"

#include "counter/item_lines.h"

#include <algorithm>

namespace vp::counter {

std::vector<db::OrderItem> lastOrderItems(sql::Connection& c, const std::string& customerId)
{
    // An order that only sold a package or charged a fee has nothing to repeat: the newest one
    // with clothes is meant.
    const auto rows = c.query(
        "SELECT id FROM orders WHERE customer_id = ? AND deleted_at IS NULL"
        " AND EXISTS (SELECT 1 FROM order_items oi WHERE oi.order_id = orders.id AND oi.kind IS NULL"
        " AND oi.deleted_at IS NULL)"
        " ORDER BY received_at DESC LIMIT 1",
        {customerId});
    if (rows.empty())
        return {};
    const std::string orderId = rows[0].text(0);
    return c.select<db::OrderItem>("WHERE order_id = ? AND deleted_at IS NULL AND kind IS NULL", {orderId});
}

std::vector<RepeatStep> repeatSteps(const std::vector<db::OrderItem>& items,
                                    const std::vector<db::GarmentType>& orderable,
                                    const std::vector<db::Service>& services, const pricing::PriceMap& prices)
{
    std::vector<RepeatStep> steps;
    for (const auto& old : items) {
        // Both ids are optional and are dereferenced by the lookups below, so this test has to
        // come first.
        if (!old.garmentTypeId || !old.serviceId)
            continue;
        const auto item = std::find_if(orderable.begin(), orderable.end(),
                                       [&](const db::GarmentType& g) { return g.id == *old.garmentTypeId; });
        const auto service = std::find_if(services.begin(), services.end(),
                                          [&](const db::Service& s) { return s.id == *old.serviceId; });
        const auto price = prices.find({*old.garmentTypeId, *old.serviceId});
        if (item == orderable.end() || service == services.end() || price == prices.end())
            continue;
        // A stored quantity under one is raised to one: 0 becomes 1, while 3 stays 3.
        steps.push_back(RepeatStep{*item, *service, price->second, std::max<std::int64_t>(1, old.qty)});
    }
    return steps;
}

bool addRepeatedPieces(NewOrderScreenState& state, const CounterInputs& inputs, const RepeatStep& step)
{
    // Nothing is changed for a weighed step; otherwise the answer is whatever addItem returns.
    if (step.byWeight())
        return false;
    return addItem(state, inputs, step.item, step.service, step.price, step.qty);
}

} // namespace vp::counter
