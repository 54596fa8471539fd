#pragma once

// The bodies of the Items and By weight tabs of the prices screen: the items of one kind,
// grouped by category on Items, each a card with one price chip per service.

#include "database/tables/garment_types.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "pricing/price_list_queries.h"
#include "shell/speeds.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vp::pricing::ui {

// The items a tab lists: per-kg ones on By weight, the others on Items; with a search (already
// trimmed and lower-cased), those whose name, or else whose category, contains it in any case.
std::vector<db::GarmentType> itemsOfTab(const std::vector<db::GarmentType>& items, bool perKg,
                                        const std::string& search);

// A price chip: "Dry Clean: not offered", or "Wash & Iron: ₦700 · Express ₦1,050" with " per kg"
// after the normal price of a per-kg item and one part per visible express option, priced from
// the normal price.
std::string priceChipText(const db::GarmentType& item, const db::Service& service, const db::Price* price,
                          const SpeedOptions& visible);

// What the card and the list hand back to the screen.
struct ItemsTabActions {
    std::function<void(const db::GarmentType&, const db::Service&, std::optional<db::Price>)> editPrice;
    std::function<void(const db::GarmentType&, QWidget* anchor)> openMenu;
    std::function<void(const std::vector<db::GarmentType>& tabItems)> reorder;
};

struct ItemsTabInput {
    bool perKg = false;
    const std::vector<db::GarmentType>& items; // the price list's items, both kinds
    std::vector<db::Service> services;
    const PriceMap& prices; // read while the tab is built, never kept
    SpeedOptions speeds;    // all options; the chips show the visible ones
    std::string search;     // trimmed, lower-cased
};

// The intro, "Change the order" (objectName "reorderItemsButton", 2 or more items and no
// search), the empty text ("itemsEmpty") or the groups, each under its category heading
// ("categoryHeading"; none on By weight or for a blank category), of cards "itemCard".
QWidget* itemsTab(const ItemsTabInput& input, const ItemsTabActions& actions, QWidget* parent);

// One item's card: the name (cut with "…" when too long; " (hidden)" and dimmed for a hidden
// item), a "per kg" mark, the category, the menu button "itemMenuButton" and one chip
// "priceChip" (property "serviceId") per service.
QWidget* garmentTypeCard(const db::GarmentType& item, const std::vector<db::Service>& services, const PriceMap& prices,
                         const SpeedOptions& visible, const ItemsTabActions& actions, QWidget* parent);

} // namespace vp::pricing::ui
