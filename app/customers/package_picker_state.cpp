/*
 * Opening copies what the picker needs out of the editor's groups into one plain state, the toggle
 * and typing functions change that state, and the texts, chips and groups are worked out from it
 * afresh at each call. Counts and the total stay as typed text until the summary or Done reads
 * them as numbers. The summary, the count question and Done take the ticked items through
 * tickedItems, so they agree on which items count and in what order. Done returns new groups and
 * leaves putting them in place to the caller.
 */
#include "customers/package_picker_state.h"

#include "customers/package_editor_state.h"
#include "customers/package_texts.h"
#include "shell/formatters.h"

namespace vp::customers {
namespace {

std::string countText(const PackagePickerState& state, const std::string& id)
{
    const auto it = state.counts.find(id);
    return it == state.counts.end() ? std::string() : it->second;
}

// "Shirt", "Shirt and Trousers", "Shirt, Trousers and Dress".
std::string namesWithAnd(const std::vector<std::string>& names)
{
    if (names.size() <= 1)
        return names.empty() ? std::string() : names.front();
    // The early return guarantees at least two names here, so end() - 1 is valid and head is never
    // empty.
    const std::vector<std::string> head(names.begin(), names.end() - 1);
    return shell::joinTexts(head, ", ") + " and " + names.back();
}

} // namespace

std::string PackagePickerState::title() const { return changing ? "Change" : "Add items"; }

PackagePickerState openPackagePicker(const std::vector<db::GarmentType>& garmentTypes, const GarmentTypeNames& names,
                                     const PackageContents& groups, std::optional<std::size_t> index)
{
    PackagePickerState state;
    for (const auto& item : garmentTypes) {
        if (item.active && !item.deletedAt && !item.perKg)
            state.candidates.push_back(item);
    }
    state.names = names;
    for (const auto& item : state.candidates)
        state.names.emplace(item.id, item.name); // keeps a name the map has already

    // An index equal to groups.size() counts as adding: with 2 groups, 0 and 1 change a group and
    // 2 starts a new one. The dereferences of index below rely on this test.
    state.changing = index && *index < groups.size();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (state.changing && i == *index)
            continue;
        // The group being changed is skipped above, so its own items stay on offer and can be
        // unticked and ticked again.
        state.excluded.insert(groups[i].items.begin(), groups[i].items.end());
    }
    if (!state.changing)
        return state;

    const PackageAllowance& group = groups[*index];
    state.ticked.insert(group.items.begin(), group.items.end());
    // Separate counts are stored as one-item groups, so a group with several items can only mean a
    // shared count.
    state.shared = group.items.size() > 1;
    if (group.items.size() == 1)
        state.counts[group.items.front()] = std::to_string(group.count);
    if (state.shared)
        state.total = std::to_string(group.count);
    return state;
}

std::vector<db::GarmentType> tickedItems(const PackagePickerState& state)
{
    std::vector<db::GarmentType> items;
    // Walking the candidates rather than the ticked set gives the price list's order instead of
    // the order of the ids, and passes over ticked ids that are no candidate.
    for (const auto& item : state.candidates) {
        if (state.ticked.contains(item.id))
            items.push_back(item);
    }
    return items;
}

std::vector<db::GarmentType> shownChips(const PackagePickerState& state)
{
    std::vector<db::GarmentType> chips;
    for (const auto& item : state.candidates) {
        // Tested before the search, so not even an exact match brings back an item that another
        // group holds.
        if (state.excluded.contains(item.id))
            continue;
        if (chipMatchesSearch(itemName(state.names, item.id), state.ticked.contains(item.id), state.search))
            chips.push_back(item);
    }
    return chips;
}

bool showsPickerSearch(const PackagePickerState& state) { return state.candidates.size() > kChipsWithoutSearch; }

std::optional<std::string> countChoiceText(const PackagePickerState& state)
{
    // Counted from tickedItems, not state.ticked.size(): two ticked ids of which one is no
    // candidate give 1, and no question is asked.
    const auto n = tickedItems(state).size();
    if (n < 2)
        return std::nullopt;
    return std::to_string(n) + " items ticked. How do they count?";
}

// The shared choice itself is kept when fewer than two items remain ticked. Going from three to
// one switches to that item's own count, and ticking a second brings the shared total back.
bool usesSharedTotal(const PackagePickerState& state) { return state.shared && tickedItems(state).size() >= 2; }

void toggleTicked(PackagePickerState& state, const std::string& id)
{
    // erase returns how many ids it removed, so 0 means the item was not ticked and has to be
    // added. Its typed count is left alone either way.
    if (!state.ticked.erase(id))
        state.ticked.insert(id);
    state.message.reset();
}

void chooseShared(PackagePickerState& state, bool shared)
{
    state.shared = shared;
    state.message.reset();
}

void typeCount(PackagePickerState& state, const std::string& id, std::string text)
{
    state.counts[id] = std::move(text);
    state.message.reset();
}

void typeTotal(PackagePickerState& state, std::string text)
{
    state.total = std::move(text);
    state.message.reset();
}

std::string pickerSummary(const PackagePickerState& state)
{
    const auto ticked = tickedItems(state);
    if (ticked.empty())
        return "Tick the items this package covers";
    if (usesSharedTotal(state)) {
        const std::int64_t total = readWholeNumber(state.total);
        std::vector<std::string> names;
        for (const auto& item : ticked)
            names.push_back(itemName(state.names, item.id));
        // The "…" stands in exactly where pickerDone would refuse the total, since both test for
        // below 1.
        return (total < 1 ? std::string("…") : std::to_string(total)) + " pieces in total, any mix of " +
               namesWithAnd(names);
    }
    std::vector<std::string> parts;
    for (const auto& item : ticked) {
        const std::int64_t count = readWholeNumber(countText(state, item.id));
        parts.push_back(itemName(state.names, item.id) + " ×" + (count < 1 ? std::string("…") : std::to_string(count)));
    }
    return shell::joinTexts(parts, " · ");
}

// Validates in the order the user fills things in and returns at the first failed step, with only
// the message changed. A successful call does not touch the state at all.
std::optional<PackageContents> pickerDone(PackagePickerState& state)
{
    const auto ticked = tickedItems(state);
    if (ticked.empty()) {
        state.message = "Tick at least one item";
        return std::nullopt;
    }
    if (usesSharedTotal(state)) {
        const std::int64_t total = readWholeNumber(state.total);
        if (total < 1) {
            state.message = "Enter how many pieces in total";
            return std::nullopt;
        }
        PackageAllowance group;
        for (const auto& item : ticked)
            group.items.push_back(item.id);
        group.count = total;
        // One group carries all the ticked ids with a single count, which openPackagePicker
        // recognises as shared by its size.
        return PackageContents{group};
    }
    PackageContents groups;
    std::vector<std::string> missing;
    // Goes on past an item without a usable count so that one message can name them all: with
    // Shirt at 15 and Trousers and Dress below 1, it ends in "Trousers, Dress".
    for (const auto& item : ticked) {
        const std::int64_t count = readWholeNumber(countText(state, item.id));
        if (count < 1) {
            missing.push_back(itemName(state.names, item.id));
            continue;
        }
        PackageAllowance group;
        group.items = {item.id};
        group.count = count;
        groups.push_back(group);
    }
    // One missing count holds back everything, including the groups already built for the other
    // items.
    if (!missing.empty()) {
        state.message = "Enter how many for " + shell::joinTexts(missing, ", ");
        return std::nullopt;
    }
    return groups;
}

} // namespace vp::customers
