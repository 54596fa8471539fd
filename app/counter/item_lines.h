#pragma once
// How taps on the price list become lines of the order being built: which items the grid
// offers and in which groups, what each tile shows, merging pieces into a line, reading typed
// quantities and weights, and what each line of the items panel shows. The screens only lay
// these out; nothing here shows anything or touches the database.
#include "counter/counter_lines.h"
#include "counter/new_order_state.h"
#include "counter/package_allocation.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::counter {

inline constexpr const char* kFromPackagesOnly = "From packages only";
inline constexpr const char* kByWeight = "By weight";
inline constexpr const char* kNotOffered = "Not offered";

// A line holds at most this many pieces: more is a typing slip, and keeps every amount far from
// the limits of stored money.
inline constexpr std::int64_t kMaxLineQuantity = 100000;

// The service of the next items: the one with the state's id, else the first service; none
// when there are no services.
std::optional<db::Service> chosenService(const NewOrderScreenState& state, const CounterInputs& inputs);

// The garment types a new order offers, in the order of all garment types.
std::vector<db::GarmentType> orderableGarmentTypes(const CounterInputs& inputs);

// The grid's items: the package-only items, then the orderable ones in the price list's order,
// keeping those whose name or category contains the trimmed search text (any case).
std::vector<db::GarmentType> itemCandidates(const NewOrderScreenState& state, const CounterInputs& inputs);

struct ItemGroup {
    std::optional<std::string> title; // none when it is the only group
    bool byWeight = false;            // the "By weight" group: its heading has a scale icon
    std::vector<db::GarmentType> items;
    friend bool operator==(const ItemGroup&, const ItemGroup&) = default;
};

// "From packages only", "By weight", then one group per category in order of first appearance.
// Empty groups are left out; a single group has no title.
std::vector<ItemGroup> groupItems(const std::vector<db::GarmentType>& items,
                                  const std::vector<db::GarmentType>& packageOnlyItems);

// The price a tile offers: the live price of the pair, else its latest deleted price, else none.
std::optional<db::Price> tilePrice(const pricing::PriceMap& livePrices, const pricing::PriceMap& deletedPrices,
                                   const std::string& garmentTypeId, const std::string& serviceId);

// The normal price of the row at the speed chosen for the next items.
std::int64_t priceAtCurrentSpeed(const NewOrderScreenState& state, const CounterInputs& inputs,
                                 const db::Price& price);

// What one item tile shows for the chosen service and speed.
struct ItemTileView {
    std::int64_t count = 0;  // pieces on lines of this item, service and speed (a weighing is 1)
    std::string summary;     // the item's other lines: "+2 Dry Clean, +1 Express"; "" for none
    std::string priceLabel;  // "₦700", "₦1,500 / kg" or "Not offered"
    bool offered = false;    // a price exists: the tile can be tapped
    friend bool operator==(const ItemTileView&, const ItemTileView&) = default;
};
ItemTileView itemTile(const NewOrderScreenState& state, const CounterInputs& inputs, const db::GarmentType& item,
                      const std::string& serviceId, const std::optional<db::Price>& price);

// Adds pieces: to the first unweighed line of the same item, service and speed, else as a new
// line at the end. False (nothing changed) for a quantity below 1 or one that would take the
// line past kMaxLineQuantity.
bool addItem(NewOrderScreenState& state, const CounterInputs& inputs, const db::GarmentType& item,
             const db::Service& service, const db::Price& price, std::int64_t qty = 1);

// Appends a weighed line; weighings are never merged.
void addWeighedLine(NewOrderScreenState& state, const CounterInputs& inputs, const db::GarmentType& item,
                    const db::Service& service, const db::Price& price, double weightKg);

// A typed number of pieces: a whole number from 1 to kMaxLineQuantity, blanks around allowed.
std::optional<std::int64_t> parseQuantity(std::string_view text);

// A typed weight in kg: commas read as points, everything but digits and points dropped
// ("2,5 kg" is 2.5), above 0 and at most 1000, rounded to 2 decimals (half away from zero);
// a weight that rounds to 0 is refused.
std::optional<double> parseWeight(std::string_view text);

// The line under the weight field: "₦1,500 per kg" while the text is no weight, else
// "2.5 kg x ₦1,500 = ₦3,750".
std::string weightPreview(std::string_view text, std::int64_t unitPricePerKg);

// The title of a line: "3 x Shirt", or "2.5 kg Duvet" for a weighed line.
std::string lineTitle(const orders::DraftLine& line);
// "Wash & Iron · Express · ₦1,500/kg · white" as far as the line has those parts.
std::string lineSubtitle(const orders::DraftLine& line, const shell::SpeedOptions& speeds);

// What one line tile shows on the right and under the line.
struct LineTileView {
    std::string title;
    std::string subtitle;
    std::optional<std::string> coverage; // what the packages did for the line
    std::string amount;                  // formatted, or "Package" when packages pay it all
    bool weighed = false;
    friend bool operator==(const LineTileView&, const LineTileView&) = default;
};
// One view per line of the state, in order, with the usable packages applied.
std::vector<LineTileView> lineTiles(const NewOrderScreenState& state, const CounterInputs& inputs);

// The line controls. Each returns false and changes nothing for an index out of range.
// Plus stops at kMaxLineQuantity; minus on a line of 1 removes it.
bool increaseLine(NewOrderScreenState& state, std::size_t index);
bool decreaseLine(NewOrderScreenState& state, std::size_t index);
bool removeLine(NewOrderScreenState& state, std::size_t index);
bool setLineWeight(NewOrderScreenState& state, std::size_t index, double weightKg);

// The choices of the line dialog, started from the line.
struct LineChoices {
    std::optional<std::string> serviceId;
    std::optional<std::string> speed;
    std::string note;
    friend bool operator==(const LineChoices&, const LineChoices&) = default;
};
LineChoices lineChoicesOf(const orders::DraftLine& line);

// The services the line dialog offers: those with a live price for the line's item, in order.
std::vector<db::Service> servicesForLine(const CounterInputs& inputs, const orders::DraftLine& line);
// The dialog's title: "3 x Shirt", or the item name alone for a weighed line.
std::string lineDialogTitle(const orders::DraftLine& line);
// "₦1,050 each" or "₦1,500 per kg" for the choices; none without a live price.
std::optional<std::string> lineDialogPrice(const CounterInputs& inputs, const orders::DraftLine& line,
                                           const LineChoices& choices);

// Replaces `original` (found again at `index`, else anywhere in the lines) by the line the
// choices make. False and no change when the line is gone or the chosen service no longer
// exists.
bool applyLineChoices(NewOrderScreenState& state, const CounterInputs& inputs, std::size_t index,
                      const orders::DraftLine& original, const LineChoices& choices);

} // namespace vp::counter
