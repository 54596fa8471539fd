/*
 * Converts the stored `order_types` text to a list of types and back, edits such lists, and holds
 * the one list in force for the whole process. Settings reach that list through applyOrderTypes,
 * which parses the text and publishes the result for currentOrderTypes to copy out. The edit
 * functions return new lists and touch neither the database nor the list in force. The save
 * functions only write the setting, so a saved list takes effect here once applyOrderTypes is
 * called with the new settings.
 */
#include "shell/order_types.h"

#include "database/ids.h"
#include "database/settings_store.h"
#include "platform/atomic_snapshot.h"
#include "shell/json_lists.h"
#include "shell/permissions.h"

#include <QString>

namespace vp::shell {
namespace {

using Json = nlohmann::ordered_json;

const std::string kWalkInId = "walkin";

// A flag counts only when it holds the JSON value true: a string "true" or a 1 written by hand
// must not switch on a fee the shop never asked for.
bool flagIsSet(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Id and name are required, the flags are not: an absent flag reads as false, which is how toJson
// leaves false flags out.
std::optional<OrderType> readOrderType(const Json& element)
{
    auto id = textMember(element, "id");
    auto name = textMember(element, "name");
    if (!id || !name)
        return std::nullopt;
    return OrderType{std::move(*id), std::move(*name), flagIsSet(element, "pickup"),
                     flagIsSet(element, "delivery"), flagIsSet(element, "hidden")};
}

std::optional<OrderTypes> decode(const std::string& text)
{
    auto entries = decodeObjectList<OrderType>(text, readOrderType);
    if (!entries)
        return std::nullopt;
    return OrderTypes{std::move(*entries)};
}

// Strips whitespace at both ends only; blanks between words stay.
std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// Built on first use, so currentOrderTypes works before any settings were applied and does not
// depend on the order in which static objects are set up.
AtomicSnapshot<OrderTypes>& inForce()
{
    static AtomicSnapshot<OrderTypes> value(builtInOrderTypes());
    return value;
}

} // namespace

OrderType OrderType::copyWith(const Changes& changes) const
{
    OrderType copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    // The test is whether a value was given, not what it is, so a given false switches the flag
    // off while an absent one keeps it.
    if (changes.pickup)
        copy.pickup = *changes.pickup;
    if (changes.delivery)
        copy.delivery = *changes.delivery;
    if (changes.hidden)
        copy.hidden = *changes.hidden;
    return copy;
}

nlohmann::ordered_json OrderType::toJson() const
{
    Json object = Json::object();
    object["id"] = id;
    object["name"] = name;
    if (pickup)
        object["pickup"] = true;
    if (delivery)
        object["delivery"] = true;
    if (hidden)
        object["hidden"] = true;
    return object;
}

const OrderTypes& builtInOrderTypes()
{
    static const OrderTypes types{{
        {"walkin", "Walk-in", false, false, false},
        {"pickup", "Pickup", true, false, false},
        {"delivery", "Delivery", false, true, false},
        {"both", "Pickup & delivery", true, true, false},
    }};
    return types;
}

OrderTypes parseOrderTypes(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return builtInOrderTypes();
    // The list is taken whole or not at all: one holding just a "pickup" entry decodes, but its
    // first id is not "walkin", so all four built-in types are returned. Only the id is compared,
    // so a renamed or hidden walk-in type still passes.
    auto types = decode(*text);
    // Orders default to "walkin", so a list that does not start with it cannot describe them.
    if (!types || types->entries.empty() || types->entries.front().id != kWalkInId)
        return builtInOrderTypes();
    return std::move(*types);
}

std::string orderTypesToJson(const OrderTypes& types)
{
    // Starting from an explicit array makes an empty list "[]" instead of null; parseOrderTypes
    // reads that back as the built-in types.
    Json array = Json::array();
    for (const OrderType& type : types.entries)
        array.push_back(type.toJson());
    // Names typed on this device are valid UTF-8; replacing a stray byte beats refusing to save.
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<OrderType> visibleOrderTypes(const OrderTypes& types)
{
    std::vector<OrderType> visible;
    for (const OrderType& type : types.entries)
        if (!type.hidden)
            visible.push_back(type);
    return visible;
}

std::string orderTypeFeeLabel(const OrderType& type)
{
    // Both flags must be tested together first, since either single test below would also match
    // such a type.
    if (type.pickup && type.delivery)
        return "Pickup and delivery fees";
    if (type.pickup)
        return "Pickup fee";
    if (type.delivery)
        return "Delivery fee";
    return "No fee";
}

std::string newOrderTypeId(const std::string& newRecordId)
{
    // A version-7 id starts with the time and ends with random digits: the tail tells types apart.
    const std::size_t keep = 8;
    // "0123456789abcdef" has 16 characters, so the cut starts at 8 and gives "type_89abcdef";
    // "abc" is kept whole. Without the size test the unsigned subtraction would wrap for short ids
    // and substr would throw.
    const std::size_t from = newRecordId.size() > keep ? newRecordId.size() - keep : 0;
    return "type_" + newRecordId.substr(from);
}

OrderTypes addOrderType(const OrderTypes& types, const std::string& name, bool pickup,
                        bool delivery, const std::string& newRecordId)
{
    OrderTypes result = types;
    result.entries.push_back(
        OrderType{newOrderTypeId(newRecordId), trimmed(name), pickup, delivery, false});
    return result;
}

OrderTypes addOrderType(const OrderTypes& types, const std::string& name, bool pickup,
                        bool delivery)
{
    return addOrderType(types, name, pickup, delivery, db::newId());
}

OrderTypes replaceOrderType(const OrderTypes& types, const OrderType& type)
{
    OrderTypes result = types;
    // Entries are overwritten in place, so the offering order stays. When no id matches, the copy
    // comes back unchanged and nothing is added.
    for (OrderType& entry : result.entries)
        if (entry.id == type.id)
            entry = type;
    return result;
}

std::optional<OrderType> findOrderType(const OrderTypes& types, const std::string& id)
{
    for (const OrderType& entry : types.entries)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

OrderType resolveOrderType(const OrderTypes& types, const std::string& id)
{
    if (auto found = findOrderType(types, id))
        return *found;
    // The unknown id is carried into the result, so the caller still holds what the order stored.
    // The name and fee lookups below go through here and therefore need no case of their own for
    // unknown ids.
    return OrderType{id, id == kWalkInId ? "Walk-in" : "Other", false, false, false};
}

std::string orderTypeName(const OrderTypes& types, const std::string& id)
{
    return resolveOrderType(types, id).name;
}

bool orderTypeHasPickup(const OrderTypes& types, const std::string& id)
{
    return resolveOrderType(types, id).pickup;
}

bool orderTypeHasDelivery(const OrderTypes& types, const std::string& id)
{
    return resolveOrderType(types, id).delivery;
}

bool orderTypesEnabled(const std::map<std::string, std::string>& settings)
{
    const auto it = settings.find("pickup_delivery");
    return it != settings.end() && it->second == "true";
}

void saveOrderTypes(sql::Connection& c, const std::optional<db::User>& actor, const OrderTypes& types)
{
    // Must come before the write: its exception is what keeps a refused change out of the
    // settings.
    requireOwner(c, actor, "change the order types");
    db::writeSetting(c, "order_types", orderTypesToJson(types));
}

void savePickupDelivery(sql::Connection& c, const std::optional<db::User>& actor, bool on)
{
    requireOwner(c, actor, "change the order types");
    db::writeSetting(c, "pickup_delivery", on ? "true" : "false");
}

OrderTypes currentOrderTypes()
{
    // Returns a copy, so a list already handed out does not change when applyOrderTypes publishes
    // another.
    return *inForce().load();
}

void applyOrderTypes(const std::map<std::string, std::string>& settings)
{
    const auto it = settings.find("order_types");
    // A map without the key publishes the built-in types instead of keeping the previous list.
    inForce().publish(parseOrderTypes(it == settings.end() ? std::nullopt : std::optional(it->second)));
}

} // namespace vp::shell
