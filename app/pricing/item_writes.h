#pragma once

// The items of the price list as the item editor, the card menu and the order dialog change
// them: saving with the shop's category choices, hiding, duplicating with prices, and the
// order. Every write checks for a manager or owner inside its own transaction.

#include "database/settings_store.h"
#include "database/tables/garment_types.h"
#include "pricing/price_list_writes.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vp::pricing {

// The category choices: the stored `item_categories` lines (or the built-in list when the
// setting is missing or empty), then the categories of the items not listed yet; blank entries
// and "By weight" are left out.
std::vector<std::string> itemCategories(const db::SettingsMap& settings, const std::vector<db::GarmentType>& items);

// The category the item dialog starts with: "Clothes" for a new item or one filed under
// "By weight", else the item's.
std::string initialCategory(const std::optional<db::GarmentType>& item);

// Save in the item dialog closes it only with a name and a category that are not blank.
bool itemDialogCanSave(const std::string& name, const std::string& category);

// "Duvet added. Now set its prices per kg." / "Check its prices: they are now per piece."
std::string itemAddedMessage(const std::string& name, bool perKg);
std::string itemUnitChangedMessage(bool perKg);

// What a save stored: the item as stored now, or the refusal with nothing written.
struct GarmentTypeSaved {
    std::optional<db::GarmentType> item;
    std::optional<std::string> refusal;
};

inline constexpr std::string_view kItemNeedsNameAndCategory = "Give the item a name and a category.";

// Adds (no id) or changes the item: name, category (trimmed) and unit are all written. A
// category not among the choices is appended to them and the choices stored in
// `item_categories`, in the same transaction.
GarmentTypeSaved saveGarmentType(sql::Connection& c, const Actor& actor, const std::optional<std::string>& garmentTypeId,
                                 const std::string& name, const std::string& category, bool perKg,
                                 const std::vector<std::string>& choices);

// Stores the choices as they stand, e.g. after a chip that no item uses was removed.
std::optional<std::string> storeItemCategories(sql::Connection& c, const Actor& actor,
                                               const std::vector<std::string>& choices);

// Hides an item from new orders or shows it again; nothing else changes.
std::optional<std::string> setGarmentTypeShown(sql::Connection& c, const Actor& actor,
                                               const std::string& garmentTypeId, bool shown);

// "Shirt (copy)", or "Shirt (copy 2)", "(copy 3)"… the first whose lower case is not taken.
std::string copyName(const std::string& sourceName, const std::set<std::string>& lowerCaseNamesTaken);

// A shown copy at the end of the list with the source's live prices and a "price" entry.
GarmentTypeSaved duplicateGarmentType(sql::Connection& c, const Actor& actor, const std::string& garmentTypeId);

// The ids given, then every other price-list item in its present order.
std::vector<std::string> completeGarmentTypeOrder(const std::vector<std::string>& tabOrder,
                                                  const std::vector<db::GarmentType>& priceListItems);
// sort = position in the list; items not in it keep theirs.
std::optional<std::string> saveGarmentTypeOrder(sql::Connection& c, const Actor& actor,
                                                const std::vector<std::string>& ids);

} // namespace vp::pricing
