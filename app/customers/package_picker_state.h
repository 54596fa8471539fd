#pragma once

// The package item picker's state as plain data: the items it offers, what is ticked, how they
// count, the summary and Done with its three messages. The picker dialog keeps one of these for
// one opening and shows it; Done gives the groups the editor puts in place.

#include "customers/package_contents.h"
#include "database/tables/garment_types.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vp::customers {

struct PackagePickerState {
    // Items that may be ticked: active, not removed, not priced by weight, in the order given
    // (the price list's, by sort then name). Taken once at opening.
    std::vector<db::GarmentType> candidates;
    // Item id to name: the price list's names, with the candidates' own for any it lacks.
    GarmentTypeNames names;
    // The items of the editor's other groups: not offered, so an item is in one group at most.
    std::set<std::string> excluded;
    // Ticked item ids. One that is no longer a candidate is neither shown, counted nor returned.
    std::set<std::string> ticked;
    // "One count shared by all of them" chosen.
    bool shared = false;
    // One count text per item, kept while the picker is open, also across unticking.
    std::map<std::string, std::string> counts;
    std::string total;  // the shared count's text
    std::string search; // the chips' search text
    std::optional<std::string> message;
    // Whether a group is being changed ("Change") rather than added ("Add items").
    bool changing = false;

    std::string title() const;
};

// The picker opened on the editor's groups: for a new group (no index, or one past the end) or
// on the group at `index`. `garmentTypes` is the price list's first list of live items; items
// priced by weight, hidden or removed ones are dropped from it.
PackagePickerState openPackagePicker(const std::vector<db::GarmentType>& garmentTypes, const GarmentTypeNames& names,
                                     const PackageContents& groups, std::optional<std::size_t> index);

// The candidates whose ids are ticked, in candidate order.
std::vector<db::GarmentType> tickedItems(const PackagePickerState& state);
// The chips shown under the search text: candidates not excluded, ticked or matching.
std::vector<db::GarmentType> shownChips(const PackagePickerState& state);
// The search field shows with more than 8 candidates.
bool showsPickerSearch(const PackagePickerState& state);
// With two or more ticked: "3 items ticked. How do they count?"; none otherwise.
std::optional<std::string> countChoiceText(const PackagePickerState& state);
// Whether the one "How many pieces in total" field shows instead of a count per item.
bool usesSharedTotal(const PackagePickerState& state);

// A chip clicked: ticks or unticks the item and clears the message.
void toggleTicked(PackagePickerState& state, const std::string& id);
// The count choice: sets the shared choice and clears the message.
void chooseShared(PackagePickerState& state, bool shared);
// Typing in a count or the total clears the message.
void typeCount(PackagePickerState& state, const std::string& id, std::string text);
void typeTotal(PackagePickerState& state, std::string text);

// The summary box: "Tick the items this package covers"; "30 pieces in total, any mix of Shirt,
// Trousers and Dress" ("…" for a total below 1); or "Shirt ×15 · Trousers ×…".
std::string pickerSummary(const PackagePickerState& state);

// Done: the groups made, or none with the message set ("Tick at least one item", "Enter how many
// pieces in total", "Enter how many for Shirt, Dress") and everything else as typed.
std::optional<PackageContents> pickerDone(PackagePickerState& state);

} // namespace vp::customers
