#pragma once
// "Repeat last order": the clothes of a customer's previous order, put on the order being built
// again at today's prices and at the speed chosen now.
#include "counter/new_order_state.h"
#include "database/tables/order_items.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vp::counter {

inline constexpr const char* kNoPreviousOrder = "No previous order for this customer";

// The clothes (no fee or package lines) of the customer's newest order, by received time, that
// has any; removed orders and lines are left out, a cancelled order counts like any other.
// Empty when there is none.
std::vector<db::OrderItem> lastOrderItems(sql::Connection& c, const std::string& customerId);

// One old item as it can be ordered today: what is carried over is the item, its service and
// its quantity; the price is today's.
struct RepeatStep {
    db::GarmentType item;
    db::Service service;
    db::Price price;
    std::int64_t qty = 1;
    bool byWeight() const { return item.perKg; }
};

// The old items that can still be ordered, in turn: an item whose garment type is not among the
// orderable ones, whose service is gone or that has no live price for the pair is left out.
std::vector<RepeatStep> repeatSteps(const std::vector<db::OrderItem>& items,
                                    const std::vector<db::GarmentType>& orderable,
                                    const std::vector<db::Service>& services, const pricing::PriceMap& prices);

// Adds the pieces of a per-piece step by the rule of addItem; false for a weighed step, which
// asks its weight instead.
bool addRepeatedPieces(NewOrderScreenState& state, const CounterInputs& inputs, const RepeatStep& step);

} // namespace vp::counter
