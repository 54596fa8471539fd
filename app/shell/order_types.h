#pragma once

#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vp::shell {

// How the clothes of an order reach the shop and go back. The id is what orders store, so it
// never changes; everything else may be edited.
struct OrderType {
    std::string id;
    std::string name;
    bool pickup = false;   // the New order screen asks for a pickup fee
    bool delivery = false; // asks for a delivery fee; hand-over starts on "Delivered"
    bool hidden = false;   // no longer offered, but still resolvable for old orders

    struct Changes {
        std::optional<std::string> name = std::nullopt;
        std::optional<bool> pickup = std::nullopt;
        std::optional<bool> delivery = std::nullopt;
        std::optional<bool> hidden = std::nullopt;
    };
    // A copy with the given fields replaced; the id always stays.
    OrderType copyWith(const Changes& changes) const;

    // {"id":..,"name":..} followed by "pickup", "delivery", "hidden" only when true.
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const OrderType&, const OrderType&) = default;
};

// The shop's order types in offering order, hidden ones included.
struct OrderTypes {
    std::vector<OrderType> entries;

    friend bool operator==(const OrderTypes&, const OrderTypes&) = default;
};

// Walk-in, Pickup, Delivery, Pickup & delivery: in force whenever nothing usable is stored.
const OrderTypes& builtInOrderTypes();

// Reads the stored `order_types` text. Never fails: a missing, empty or faulty value, or one
// that does not begin with the walk-in type, gives the built-in list as a whole.
OrderTypes parseOrderTypes(const std::optional<std::string>& text);

// The stored text: a compact JSON array in list order.
std::string orderTypesToJson(const OrderTypes& types);

// The entries that are not hidden, in list order.
std::vector<OrderType> visibleOrderTypes(const OrderTypes& types);

// "Pickup and delivery fees", "Pickup fee", "Delivery fee" or "No fee".
std::string orderTypeFeeLabel(const OrderType& type);

// The id of a type the shop adds: "type_" and the last 8 characters of a new record id.
std::string newOrderTypeId(const std::string& newRecordId);

// A new list with a type appended after every existing entry (hidden ones included). The name
// is trimmed; `newRecordId` is a fresh record id (db::newId) that the type's id is cut from.
OrderTypes addOrderType(const OrderTypes& types, const std::string& name, bool pickup,
                        bool delivery, const std::string& newRecordId);
// The same, with a fresh record id made now.
OrderTypes addOrderType(const OrderTypes& types, const std::string& name, bool pickup,
                        bool delivery);

// A new list in which every entry with the given type's id is replaced by it.
OrderTypes replaceOrderType(const OrderTypes& types, const OrderType& type);

// The first entry with this id, hidden ones included.
std::optional<OrderType> findOrderType(const OrderTypes& types, const std::string& id);
// The entry with this id; an id the shop does not know resolves to a type without fee flags,
// named "Walk-in" for "walkin" and "Other" for anything else.
OrderType resolveOrderType(const OrderTypes& types, const std::string& id);
std::string orderTypeName(const OrderTypes& types, const std::string& id);
// Whether orders of the type bill a pickup (a delivery); false for an id the shop does not know.
bool orderTypeHasPickup(const OrderTypes& types, const std::string& id);
bool orderTypeHasDelivery(const OrderTypes& types, const std::string& id);

// Whether staff choose a type on each order: only the stored text "true" of `pickup_delivery`.
bool orderTypesEnabled(const std::map<std::string, std::string>& settings);

// Stores the whole list of order types under `order_types`. The types are part of the owner's
// shop settings: unless the actor's stored row is an active owner, PermissionError and nothing
// is written.
void saveOrderTypes(sql::Connection& c, const std::optional<db::User>& actor, const OrderTypes& types);

// Stores whether staff choose a type on each order (`pickup_delivery`, "true" or "false");
// the stored types stay as they are. Owner only, like the types themselves.
void savePickupDelivery(sql::Connection& c, const std::optional<db::User>& actor, bool on);

// The order types in force, for code that formats without a provider at hand. Starts as the
// built-in list. Any thread may call it while another applies new settings; it returns one
// whole list.
OrderTypes currentOrderTypes();
// Replaces the types in force by those stored under `order_types` in the settings map.
void applyOrderTypes(const std::map<std::string, std::string>& settings);

} // namespace vp::shell
