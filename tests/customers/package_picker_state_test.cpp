/*
 * Drives the picker with which staff choose the items of one package group, from opening it to the
 * result of Done. Each test opens a state from a price list, a names map, the existing groups and
 * an optional group index, then changes that state through ticks, typed counts, a typed total and
 * the shared choice. The summary and the message are read back from the same state, so the order
 * of calls within a test matters: Done writes the message that the next check reads. Expected
 * texts and ids follow the price list's order, not the order of ticking.
 */
#include "customers/package_picker_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::customers;
using Ids = std::vector<std::string>;

// One short name for "no value" in the tables; it fits an empty index, an empty result and an
// empty message alike, since nullopt converts to and compares with any optional.
constexpr std::nullopt_t none = std::nullopt;

// Sets the two fields the tests care about and leaves the rest at their defaults, so whole groups
// can be compared with ==. The order of the ids counts in that comparison, because they sit in a
// vector.
PackageAllowance listed(Ids items, std::int64_t count)
{
    PackageAllowance entry;
    entry.items = std::move(items);
    entry.count = count;
    return entry;
}

// The defaults make an item the picker may offer: priced by the piece and active. A test passes a
// flag only to turn one of these off.
db::GarmentType item(std::string id, std::string name, bool perKg = false, bool active = true)
{
    db::GarmentType g;
    g.id = std::move(id);
    g.name = std::move(name);
    g.perKg = perKg;
    g.active = active;
    return g;
}

// The price list's live items by sort then name; the duvet is priced by weight, the cap hidden.
std::vector<db::GarmentType> priceList()
{
    // The duvet and the cap sit between offered items on purpose: leaving them out must not
    // disturb the order of shirt, trousers, dress and suit, which the expected lists below rely
    // on.
    return {item("g-shirt", "Shirt"), item("g-trousers", "Trousers"), item("g-duvet", "Duvet", true),
            item("g-dress", "Dress"), item("g-cap", "Cap", false, false), item("g-suit", "Suit")};
}

// The names map lacks the suit: the candidate's own name stands in.
const GarmentTypeNames names = {{"g-shirt", "Shirt"}, {"g-trousers", "Trousers"}, {"g-dress", "Dress"},
                                {"g-gone", "Gown"}, {"g-cap", "Cap"}, {"g-duvet", "Duvet"}};

// Reduces items to their ids in the order given, so a check covers both which items came back and
// how they are sorted, and a failure prints readable ids.
Ids idsOf(const std::vector<db::GarmentType>& items)
{
    Ids ids;
    for (const auto& i : items)
        ids.push_back(i.id);
    return ids;
}

// ---------------------------------------------------------------------------------------------
// Opening

TEST(PackagePickerOpen, OffersTheCandidatesNotInOtherGroups)
{
    // Together the two groups take every candidate but the suit. A new group can therefore offer
    // only the suit, while an existing group gets its own items back as well.
    const PackageContents groups = {listed({"g-shirt"}, 5), listed({"g-trousers", "g-dress"}, 10)};
    struct Case {
        const char* name;
        std::optional<std::size_t> index;
        std::string title;
        Ids chips;
        Ids ticked;
        bool shared;
        std::string total;
        std::string shirtCount;
    };
    // With index 1 the shirt belongs to group 0 and stays hidden, so the chips are trousers, dress
    // and suit, with the first two ticked. A stored count goes to one place only: 5 becomes the
    // shirt's own count for a single item, 10 becomes the total for a shared group.
    const std::vector<Case> cases = {
        {"a new group", none, "Add items", {"g-suit"}, {}, false, "", ""},
        {"a group of one item", 0, "Change", {"g-shirt", "g-suit"}, {"g-shirt"}, false, "", "5"},
        {"a shared group", 1, "Change", {"g-trousers", "g-dress", "g-suit"}, {"g-trousers", "g-dress"}, true, "10", ""},
        {"an index past the end is a new group", 2, "Add items", {"g-suit"}, {}, false, "", ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto state = openPackagePicker(priceList(), names, groups, tc.index);
        // Priced by weight and hidden items are never candidates.
        EXPECT_EQ(idsOf(state.candidates), (Ids{"g-shirt", "g-trousers", "g-dress", "g-suit"}));
        EXPECT_EQ(state.title(), tc.title);
        EXPECT_EQ(idsOf(shownChips(state)), tc.chips);
        EXPECT_EQ(idsOf(tickedItems(state)), tc.ticked);
        EXPECT_EQ(state.shared, tc.shared);
        EXPECT_EQ(state.total, tc.total);
        // The lookup is guarded because at() throws on a missing key. An absent entry and an empty
        // text are treated as the same here: no count filled in.
        EXPECT_EQ(state.counts.contains("g-shirt") ? state.counts.at("g-shirt") : "", tc.shirtCount);
        // The names map passed in has no suit, so this at() would throw if opening had not added
        // the candidate's own name.
        EXPECT_EQ(state.names.at("g-suit"), "Suit");
        EXPECT_EQ(state.message, none);
    }
}

TEST(PackagePickerOpen, SearchFieldFromNineCandidatesAndChipsFilteredByIt)
{
    // Eight and nine are the two sides of the limit at which the search field appears.
    for (const std::size_t n : {8u, 9u}) {
        std::vector<db::GarmentType> items;
        for (std::size_t i = 0; i < n; ++i)
            items.push_back(item("g-" + std::to_string(i), "Item " + std::to_string(i)));
        // One item priced by weight makes the lists 9 and 10 long, while the candidates stay 8 and
        // 9. Counting the raw list would show the field too early, at n = 8.
        items.push_back(item("g-kg", "Duvet", true));
        EXPECT_EQ(showsPickerSearch(openPackagePicker(items, {}, {}, none)), n == 9) << n;
    }

    // No groups exist here, so all four candidates are free and only the search decides which
    // chips show.
    auto state = openPackagePicker(priceList(), names, {}, none);
    toggleTicked(state, "g-suit");
    // Blanks around the text and its case are ignored: " RS " is matched as "rs", which is found
    // at the end of "Trousers" but not in Shirt, Dress or Suit.
    state.search = " RS ";
    // Trousers matches; Suit shows because it is ticked.
    EXPECT_EQ(idsOf(shownChips(state)), (Ids{"g-trousers", "g-suit"}));
    // An empty search filters nothing, so the full list returns in its old order.
    state.search = "";
    EXPECT_EQ(idsOf(shownChips(state)), (Ids{"g-shirt", "g-trousers", "g-dress", "g-suit"}));
}

// An item can drop out in three ways: it is absent from the price list (gown), inactive (cap) or
// priced by weight (duvet). The names map knows all three, so having a name is not enough to count
// as ticked.
TEST(PackagePickerOpen, AGroupWhoseOnlyItemWentShowsNothingTicked)
{
    for (const auto* gone : {"g-gone", "g-cap", "g-duvet"}) {
        SCOPED_TRACE(gone);
        auto state = openPackagePicker(priceList(), names, {listed({gone}, 4)}, 0);
        EXPECT_TRUE(tickedItems(state).empty());
        EXPECT_EQ(pickerSummary(state), "Tick the items this package covers");
        // Done runs before the message is read, since refusing is what sets it.
        EXPECT_EQ(pickerDone(state), none);
        EXPECT_EQ(state.message, std::optional<std::string>("Tick at least one item"));
    }
}

// ---------------------------------------------------------------------------------------------
// Ticking, counting and the summary

TEST(PackagePickerChoices, TheCountChoiceShowsFromTwoTickedItems)
{
    // Opening a group of one puts its 5 into the shirt's count, which the summaries further down
    // still show after other items are ticked.
    auto state = openPackagePicker(priceList(), names, {listed({"g-shirt"}, 5)}, 0);
    EXPECT_EQ(countChoiceText(state), none);
    toggleTicked(state, "g-dress");
    EXPECT_EQ(countChoiceText(state), std::optional<std::string>("2 items ticked. How do they count?"));
    // "A count for each item" is chosen, with the first item's count filled in.
    EXPECT_FALSE(usesSharedTotal(state));
    // The dress has no count yet, so the summary holds its place with "…" instead of dropping it.
    EXPECT_EQ(pickerSummary(state), "Shirt ×5 · Dress ×…");
    toggleTicked(state, "g-trousers");
    EXPECT_EQ(countChoiceText(state), std::optional<std::string>("3 items ticked. How do they count?"));

    // A count typed stays while its item is unticked and ticked again.
    typeCount(state, "g-dress", "7");
    // Unticking takes the dress out of the summary but not its typed 7 out of the state, which is
    // why ticking it again brings the 7 back.
    toggleTicked(state, "g-dress");
    EXPECT_EQ(pickerSummary(state), "Shirt ×5 · Trousers ×…");
    toggleTicked(state, "g-dress");
    EXPECT_EQ(pickerSummary(state), "Shirt ×5 · Trousers ×… · Dress ×7");

    // The shared choice counts only with two or more ticked.
    chooseShared(state, true);
    EXPECT_TRUE(usesSharedTotal(state));
    // Two unticks leave only the shirt. The shared choice was not revoked, yet the shirt's own 5
    // is used again, so the choice alone must not be read as "the total applies"; usesSharedTotal
    // also takes the number of ticks into account.
    toggleTicked(state, "g-trousers");
    toggleTicked(state, "g-dress");
    EXPECT_FALSE(usesSharedTotal(state));
    EXPECT_EQ(pickerSummary(state), "Shirt ×5");
}

TEST(PackagePickerChoices, SummaryTexts)
{
    // Here shared is the choice made in the picker, not whether it takes effect: one row sets it
    // with a single item and still expects that item's own count.
    struct Case {
        const char* name;
        Ids ticked;
        bool shared;
        std::string total;
        std::vector<std::pair<std::string, std::string>> counts;
        std::string summary;
    };
    // A number is shown only if it reads as a positive whole number once blanks are trimmed: " 30
    // " gives 30, while "0", "-2", "3.5" and an empty text give "…". The suit is ticked first in
    // one row and still comes last, as in the price list.
    const std::vector<Case> cases = {
        {"nothing ticked", {}, false, "", {}, "Tick the items this package covers"},
        {"one item", {"g-shirt"}, false, "", {{"g-shirt", "15"}}, "Shirt ×15"},
        {"one item, shared chosen", {"g-shirt"}, true, "30", {{"g-shirt", "15"}}, "Shirt ×15"},
        {"counts in candidate order, missing ones as …", {"g-suit", "g-shirt", "g-dress"}, false, "",
         {{"g-shirt", "0"}, {"g-dress", "-2"}, {"g-suit", "3"}}, "Shirt ×… · Dress ×… · Suit ×3"},
        {"two shared", {"g-dress", "g-shirt"}, true, "30", {}, "30 pieces in total, any mix of Shirt and Dress"},
        {"three shared", {"g-shirt", "g-trousers", "g-dress"}, true, " 30 ", {},
         "30 pieces in total, any mix of Shirt, Trousers and Dress"},
        {"four shared", {"g-shirt", "g-trousers", "g-dress", "g-suit"}, true, "12", {},
         "12 pieces in total, any mix of Shirt, Trousers, Dress and Suit"},
        {"shared total missing", {"g-shirt", "g-dress"}, true, "", {}, "… pieces in total, any mix of Shirt and Dress"},
        {"shared total not a number", {"g-shirt", "g-dress"}, true, "3.5", {}, "… pieces in total, any mix of Shirt and Dress"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto state = openPackagePicker(priceList(), names, {}, none);
        // Toggling flips a tick, so an id listed twice in a row of the table would end up
        // unticked.
        for (const auto& id : tc.ticked)
            toggleTicked(state, id);
        chooseShared(state, tc.shared);
        typeTotal(state, tc.total);
        for (const auto& [id, text] : tc.counts)
            typeCount(state, id, text);
        EXPECT_EQ(pickerSummary(state), tc.summary);
    }
}

// ---------------------------------------------------------------------------------------------
// Done

TEST(PackagePickerDone, GroupsOrOneOfThreeMessages)
{
    // Each row sets either groups or message and leaves the other empty: Done returns a result or
    // explains why it has none.
    struct Case {
        const char* name;
        Ids ticked;
        bool shared;
        std::string total;
        std::vector<std::pair<std::string, std::string>> counts;
        std::optional<PackageContents> groups;
        std::optional<std::string> message;
    };
    // Sharing yields one group holding all ticked items, such as shirt, dress and suit with 30. A
    // count each yields one group per item, such as shirt 15 and dress 10. When counts are
    // missing, the message names all the items concerned in list order, skipping those that are
    // filled in. The twenty-digit count is beyond what a 64-bit integer holds and is reported as
    // missing rather than cut down.
    const std::vector<Case> cases = {
        {"nothing ticked", {}, false, "", {}, none, "Tick at least one item"},
        {"one item with a count of 5", {"g-shirt"}, false, "", {{"g-shirt", "5"}},
         PackageContents{listed({"g-shirt"}, 5)}, none},
        {"three shared, 30 in total", {"g-suit", "g-shirt", "g-dress"}, true, "30", {},
         PackageContents{listed({"g-shirt", "g-dress", "g-suit"}, 30)}, none},
        {"shared total missing", {"g-shirt", "g-dress"}, true, "", {{"g-shirt", "5"}, {"g-dress", "5"}}, none,
         "Enter how many pieces in total"},
        {"shared total 0", {"g-shirt", "g-dress"}, true, "0", {}, none, "Enter how many pieces in total"},
        {"shared total negative", {"g-shirt", "g-dress"}, true, "-4", {}, none, "Enter how many pieces in total"},
        {"a count each", {"g-dress", "g-shirt"}, false, "", {{"g-shirt", "15"}, {"g-dress", " 10 "}},
         PackageContents{listed({"g-shirt"}, 15), listed({"g-dress"}, 10)}, none},
        {"only the first count filled", {"g-shirt", "g-trousers"}, false, "", {{"g-shirt", "15"}}, none,
         "Enter how many for Trousers"},
        {"0, negative and not a number count as missing", {"g-shirt", "g-trousers", "g-dress", "g-suit"}, false, "",
         {{"g-shirt", "0"}, {"g-trousers", "-1"}, {"g-dress", "two"}, {"g-suit", "1"}}, none,
         "Enter how many for Shirt, Trousers, Dress"},
        {"too large to read counts as missing", {"g-shirt"}, false, "", {{"g-shirt", "99999999999999999999"}}, none,
         "Enter how many for Shirt"},
        {"shared chosen with one item ticked uses its count", {"g-shirt"}, true, "30", {{"g-shirt", "4"}},
         PackageContents{listed({"g-shirt"}, 4)}, none},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto state = openPackagePicker(priceList(), names, {}, none);
        for (const auto& id : tc.ticked)
            toggleTicked(state, id);
        chooseShared(state, tc.shared);
        typeTotal(state, tc.total);
        for (const auto& [id, text] : tc.counts)
            typeCount(state, id, text);
        // A copy taken before Done, because Done works on the state itself and could alter the
        // texts it reads.
        const auto typed = state.counts;
        // Must come before the message check: until Done has run there is no message to compare.
        EXPECT_EQ(pickerDone(state), tc.groups);
        EXPECT_EQ(state.message, tc.message);
        // A refused Done keeps everything as typed.
        EXPECT_EQ(state.counts, typed);
        EXPECT_EQ(state.total, tc.total);
    }
}

TEST(PackagePickerDone, ATickedItemNoLongerOfferedIsLeftOutOfTheResult)
{
    // The group was made when the gown was still on the price list.
    auto state = openPackagePicker(priceList(), names, {listed({"g-shirt", "g-gone"}, 12)}, 0);
    // The flag comes from the stored group, which still lists two items, even though just one of
    // them can be shown as ticked.
    EXPECT_TRUE(state.shared);
    EXPECT_EQ(idsOf(tickedItems(state)), Ids{"g-shirt"});
    EXPECT_EQ(countChoiceText(state), none);
    // With one item left the shared total no longer applies: its own count does.
    EXPECT_EQ(pickerDone(state), none);
    // The stored 12 was a total for both items, so it is not passed on to the shirt; the user has
    // to enter a count for it.
    EXPECT_EQ(state.message, std::optional<std::string>("Enter how many for Shirt"));
    // Typing the count clears the message at once, before Done is tried again.
    typeCount(state, "g-shirt", "12");
    EXPECT_EQ(state.message, none);
    EXPECT_EQ(pickerDone(state), std::optional<PackageContents>(PackageContents{listed({"g-shirt"}, 12)}));
}

// The message goes on any of these changes, whether or not the input is now complete: unticking
// the shirt leaves nothing ticked, and Done would refuse again, yet the old text is gone.
TEST(PackagePickerDone, EveryChangeClearsTheMessage)
{
    using Change = std::function<void(PackagePickerState&)>;
    const std::vector<std::pair<const char*, Change>> changes = {
        {"tick", [](auto& s) { toggleTicked(s, "g-dress"); }},
        {"untick", [](auto& s) { toggleTicked(s, "g-shirt"); }},
        {"choice", [](auto& s) { chooseShared(s, true); }},
        {"count", [](auto& s) { typeCount(s, "g-shirt", "2"); }},
        {"total", [](auto& s) { typeTotal(s, "2"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // A fresh state for each change, so that no change profits from a message cleared by the
        // one before it.
        auto state = openPackagePicker(priceList(), names, {}, none);
        // A ticked shirt without a count is the simplest state that Done refuses.
        toggleTicked(state, "g-shirt");
        EXPECT_EQ(pickerDone(state), none);
        // Stops the test if no message was set; otherwise the last check would pass without
        // anything having been cleared.
        ASSERT_TRUE(state.message);
        change(state);
        EXPECT_EQ(state.message, none);
    }
}

} // namespace
