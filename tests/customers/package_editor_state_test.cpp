/*
 * Tests the logic behind the package editor dialog without a window or a database. State begins in
 * startPackageEditor, is altered through its text fields and group functions, and ends in
 * checkPackageEditorSave, which gives either one message or a PackageSaveRequest. pressSave and
 * pressRemove wrap this for the buttons and share the state's writing flag with writeFinished:
 * after an accepted press, further presses do nothing until writeFinished is called. lists()
 * supplies the item names, states and order that the checks, the summary and the row texts draw
 * on.
 */
#include "customers/package_editor_state.h"

#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vp::customers {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// PackageSaveRequest. It prints part of the request only: two requests that differ in note,
// services, pickups, deliveries or forSale look alike in a failure message.
void PrintTo(const PackageSaveRequest& r, std::ostream* os)
{
    *os << "save " << r.packageId.value_or("(new)") << " " << r.definition.name << " price " << r.definition.price
        << " days " << r.definition.days << " contents " << encodePackageContents(r.definition.contents);
}
} // namespace vp::customers

namespace {

using namespace vp;
using namespace vp::customers;
using Ids = std::vector<std::string>;
using Outcome = std::variant<std::string, PackageSaveRequest>;

// Stands for "no package", "no message" or "no group index", depending on where it is passed or
// compared.
constexpr std::nullopt_t none = std::nullopt;

// Builds one group whose items share a count; with two items and 20, the row reads "20 in total".
PackageAllowance listed(Ids items, std::int64_t count)
{
    PackageAllowance entry;
    entry.items = std::move(items);
    entry.count = count;
    return entry;
}

// Builds the entry for the any-item way: the item list stays empty, and except names what is left
// out.
PackageAllowance anyItem(std::int64_t count, Ids except = {})
{
    PackageAllowance entry;
    entry.count = count;
    entry.any = true;
    entry.except = std::move(except);
    return entry;
}

// The perKg flag matters for the leave-out list, which does not offer items priced by weight.
db::GarmentType item(std::string id, std::string name, bool perKg = false)
{
    db::GarmentType g;
    g.id = std::move(id);
    g.name = std::move(name);
    g.perKg = perKg;
    return g;
}

db::Package storedPackage()
{
    db::Package p;
    p.id = "pkg-gold";
    p.name = "Gold";
    p.price = 650000;
    p.days = 60;
    p.note = "Duvets not included";
    // Written by the same encoder that the save test applies to its result, so loading and saving
    // without edits can be compared as plain text.
    p.contents = encodePackageContents({listed({"g-shirt"}, 15), listed({"g-trousers", "g-dress"}, 10)});
    p.services = R"(["s-dry","s-wash"])";
    p.pickups = 2;
    p.deliveries = 1;
    // Off on purpose: a default would be on, so the edit and the copy can be seen taking the value
    // from the package.
    p.active = false;
    return p;
}

PackageEditorLists lists()
{
    PackageEditorLists l;
    // Holds awkward cases on purpose: g-dress and g-gown share the name Dress, and g-nameless,
    // which has a state below, has no name here. An id found in none of the lists, such as g-old,
    // is shown as "Item".
    l.names = {{"g-shirt", "Shirt"}, {"g-trousers", "Trousers"}, {"g-dress", "Dress"}, {"g-duvet", "Duvet"},
               {"g-suit", "Suit"}, {"g-gown", "Dress"}, {"g-hidden", "Cap"}};
    // Being removed from the price list blocks a save, being hidden does not, and the two texts
    // also appear in the group rows.
    l.states = {{"g-suit", "removed from price list"}, {"g-gown", "removed from price list"},
                {"g-hidden", "hidden"}, {"g-nameless", "removed from price list"}};
    // This order, shirt, duvet, trousers, dress, is the one in which left-out ids are saved and
    // summarised, whatever order they were chosen in.
    l.orderable = {item("g-shirt", "Shirt"), item("g-duvet", "Duvet", true), item("g-trousers", "Trousers"),
                   item("g-dress", "Dress")};
    return l;
}

// ---------------------------------------------------------------------------------------------
// Starting values

TEST(PackageEditorStart, NewEditAndCopyStartFromTheirSource)
{
    // With neither a package to edit nor one to copy, just the days (30), the zero pickups and
    // deliveries and the sale switch are filled in; the price is left blank and has to be typed.
    const auto fresh = startPackageEditor(none);
    EXPECT_EQ(fresh.title(), "New package");
    EXPECT_EQ(fresh.editedId(), none);
    EXPECT_EQ(fresh.nameField, "");
    EXPECT_EQ(fresh.priceField, "");
    EXPECT_EQ(fresh.daysField, "30");
    EXPECT_EQ(fresh.noteField, "");
    EXPECT_EQ(fresh.pickupsField, "0");
    EXPECT_EQ(fresh.deliveriesField, "0");
    EXPECT_TRUE(fresh.services.empty());
    EXPECT_TRUE(fresh.forSale);
    EXPECT_FALSE(fresh.anyItem);
    EXPECT_TRUE(fresh.allowances.empty());
    EXPECT_EQ(fresh.piecesField, "");
    EXPECT_EQ(fresh.error, none);
    EXPECT_EQ(editorCoverageSummary(fresh, lists()), "Add the items it covers below");

    const auto package = storedPackage();
    const auto edit = startPackageEditor(package);
    // The second argument is the package to copy. It fills the fields, but the state gets no
    // edited id, so saving makes a new row.
    const auto copy = startPackageEditor(none, package);
    EXPECT_EQ(edit.title(), "Edit package");
    EXPECT_EQ(copy.title(), "Copy of Gold");
    EXPECT_EQ(edit.editedId(), std::optional<std::string>("pkg-gold"));
    EXPECT_EQ(copy.editedId(), none);
    EXPECT_EQ(edit.nameField, "Gold");
    EXPECT_EQ(copy.nameField, "Gold (copy)");
    // When both arguments are given the edited package wins, and the title is not that of a copy.
    EXPECT_EQ(startPackageEditor(package, storedPackage()).title(), "Edit package");
    for (const auto* state : {&edit, &copy}) {
        EXPECT_EQ(state->priceField, "650000");
        EXPECT_EQ(state->daysField, "60");
        EXPECT_EQ(state->noteField, "Duvets not included");
        EXPECT_EQ(state->pickupsField, "2");
        EXPECT_EQ(state->deliveriesField, "1");
        EXPECT_EQ(state->services, (Ids{"s-dry", "s-wash"}));
        // A copy of a package that is no longer sold starts with the switch off.
        EXPECT_FALSE(state->forSale);
        EXPECT_FALSE(state->anyItem);
        // Before any edit, the groups being edited equal the ones kept as the source.
        EXPECT_EQ(state->allowances, state->sourceAllowances);
        EXPECT_EQ(state->allowances.size(), 2u);
    }
}

// Covers how stored text becomes editor fields, including text that cannot be read. Damaged
// contents or services give an empty list and no error, so the editor still opens.
TEST(PackageEditorStart, AnyItemEntriesChooseTheirWayAndDamagedListsReadEmpty)
{
    struct Case {
        const char* name;
        std::string contents;
        std::string services;
        bool anyItem;
        std::string pieces;
        Ids leftOut;
        // Expected in allowances: the stored entries that name their items, without the any-item
        // ones.
        PackageContents groups;
        Ids serviceIds;
    };
    // With several any-item entries the pieces come from the first, 30 and not 9, while their
    // left-out ids are merged without repeats: duvet, suit plus suit, gown gives duvet, suit,
    // gown. Reading is all or nothing: ["s-dry",3] yields no services rather than s-dry alone.
    const std::vector<Case> cases = {
        {"groups and any-item entries", encodePackageContents({listed({"g-shirt"}, 5), anyItem(30, {"g-duvet", "g-suit"}), anyItem(9, {"g-suit", "g-gown"})}),
         "[]", true, "30", {"g-duvet", "g-suit", "g-gown"}, {listed({"g-shirt"}, 5)}, {}},
        {"an any-item entry with nothing left out", encodePackageContents({anyItem(12)}), R"(["s-wash","s-wash"])", true, "12", {}, {}, {"s-wash"}},
        {"damaged contents", R"([{"items":["g-shirt"],"count":"ten"}])", "{", false, "", {}, {}, {}},
        {"contents that are not JSON", "not json", R"(["s-dry",3])", false, "", {}, {}, {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto package = storedPackage();
        package.contents = tc.contents;
        package.services = tc.services;
        const auto state = startPackageEditor(package);
        EXPECT_EQ(state.anyItem, tc.anyItem);
        EXPECT_EQ(state.piecesField, tc.pieces);
        EXPECT_EQ(state.leftOut, tc.leftOut);
        EXPECT_EQ(state.allowances, tc.groups);
        EXPECT_EQ(state.services, tc.serviceIds);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading typed numbers

TEST(PackageEditorNumbers, WholeNumbersOptionallySignedElseZero)
{
    // The rule is surrounding blanks, at most one sign, then ASCII digits and nothing else. What
    // does not fit becomes 0 instead of being cut short: "5 5" is not 5. The largest 64-bit value
    // is read, one more gives 0 and is neither clamped nor wrapped.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"30", 30},
        {"  30 ", 30},
        {"\t12\n", 12},
        {"+5", 5},
        {"-5", -5},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"1.5", 0},
        {"1e3", 0},
        {"0x10", 0},
        {"5 5", 0},
        {"1,000", 0},
        {"+", 0},
        {"-", 0},
        {"+-5", 0},
        {"--5", 0},
        {"++5", 0},
        {"٣", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 0},
        {"99999999999999999999", 0},
        {"-99999999999999999999", 0},
    };
    // The quotes in the message make blanks and empty input visible when a case fails.
    for (const auto& [text, n] : cases)
        EXPECT_EQ(readWholeNumber(text), n) << "'" << text << "'";
}

TEST(PackageEditorNumbers, PriceReadsAsTypedAmountElseZero)
{
    test::KeepCurrencyAndCountry keep;
    // The price reader accepts the currency sign, so " ₦5,000 " can be read only after NGN has
    // been set.
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    // Unlike the whole-number reader, this one takes a grouping comma: "5,000" is 5000 here, while
    // "1,000" is 0 there. Negative and oversized amounts read as 0.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"5000", 5000}, {"5,000", 5000}, {" ₦5,000 ", 5000}, {"", 0}, {"0", 0}, {"abc", 0}, {"-100", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& [text, n] : cases)
        EXPECT_EQ(readPrice(text), n) << "'" << text << "'";
}

// ---------------------------------------------------------------------------------------------
// Save

// A state that passes every check: Basic, 5000 for 30 days, 10 shirts.
PackageEditorDialogState filledIn()
{
    // The days need no value here, since a new editor already starts at 30.
    auto state = startPackageEditor(none);
    state.nameField = "Basic";
    state.priceField = "5000";
    state.allowances = {listed({"g-shirt"}, 10)};
    return state;
}

TEST(PackageEditorSave, ChecksInOrderWithOneMessageAtATime)
{
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    using Change = std::function<void(PackageEditorDialogState&)>;
    struct Case {
        const char* name;
        Change change;
        std::string message;
    };
    // Numbers that cannot be read arrive as 0 and so get the "Enter ..." message, while readable
    // ones past a limit get the limit message. Removed items are named once each and joined by
    // commas, the wording turns plural for more than one name, and a nameless one becomes "An
    // item".
    const std::vector<Case> cases = {
        {"blank name", [](auto& s) { s.nameField = "   "; }, "Give the package a name"},
        {"the name is reported before the price",
         [](auto& s) {
             // Three fields are wrong at once, yet the first check alone is reported.
             s.nameField = "";
             s.priceField = "";
             s.daysField = "";
         },
         "Give the package a name"},
        {"empty price", [](auto& s) { s.priceField = ""; }, "Enter the price"},
        {"price 0", [](auto& s) { s.priceField = "0"; }, "Enter the price"},
        {"not an amount", [](auto& s) { s.priceField = "five"; }, "Enter the price"},
        {"too large to read", [](auto& s) { s.priceField = "99999999999999999999"; }, "Enter the price"},
        {"price past the limit", [](auto& s) { s.priceField = "1000000000001"; },
         "The price can be at most ₦1,000,000,000,000"},
        {"days empty", [](auto& s) { s.daysField = ""; }, "Enter how many days it lasts"},
        {"days 0", [](auto& s) { s.daysField = "0"; }, "Enter how many days it lasts"},
        {"days negative", [](auto& s) { s.daysField = "-7"; }, "Enter how many days it lasts"},
        {"days too large to read", [](auto& s) { s.daysField = "99999999999999999999"; }, "Enter how many days it lasts"},
        {"days past the limit", [](auto& s) { s.daysField = "1000001"; }, "A package can last at most 1,000,000 days"},
        {"no groups", [](auto& s) { s.allowances.clear(); }, "Add the items it covers"},
        {"no groups, negative pickups",
         [](auto& s) {
             // A package may do without items if it has pickups, but -2 does not count as having
             // any. The missing items are also reported ahead of the negative number.
             s.allowances.clear();
             s.pickupsField = "-2";
         },
         "Add the items it covers"},
        {"any item without pieces", [](auto& s) { s.anyItem = true; }, "Enter how many pieces it covers"},
        {"any item with 0 pieces",
         [](auto& s) {
             s.anyItem = true;
             s.piecesField = "0";
         },
         "Enter how many pieces it covers"},
        {"one removed item", [](auto& s) { s.allowances = {listed({"g-shirt", "g-suit"}, 10)}; },
         "Suit was deleted from the price list: remove it from this package first"},
        {"two differently named",
         [](auto& s) { s.allowances = {listed({"g-suit"}, 3), listed({"g-shirt", "g-gown"}, 10)}; },
         "Suit, Dress were deleted from the price list: remove them from this package first"},
        {"equal names count once",
         [](auto& s) { s.allowances = {listed({"g-gown"}, 3), listed({"g-gown"}, 4)}; },
         "Dress was deleted from the price list: remove it from this package first"},
        {"a removed item without a name", [](auto& s) { s.allowances = {listed({"g-nameless"}, 3)}; },
         "An item was deleted from the price list: remove it from this package first"},
        {"the removed item is checked after the other checks",
         [](auto& s) {
             // The suit is removed from the price list and the days are 0; the days message wins,
             // so the user fixes the plain fields first.
             s.allowances = {listed({"g-suit"}, 3)};
             s.daysField = "0";
         },
         "Enter how many days it lasts"},
        {"negative pickups with items", [](auto& s) { s.pickupsField = "-1"; }, "Pickups cannot be below 0"},
        {"too many deliveries", [](auto& s) { s.deliveriesField = "1000001"; }, "Deliveries can be at most 1,000,000"},
        {"too many pieces of any item",
         [](auto& s) {
             s.anyItem = true;
             s.piecesField = "1000001";
         },
         "A count of pieces can be at most 1,000,000"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto state = filledIn();
        tc.change(state);
        // Comparing whole variants also fails when the check passes, because a save request never
        // equals a message.
        EXPECT_EQ(checkPackageEditorSave(state, lists()), Outcome(tc.message));
    }
}

// The contents depend on the chosen way: either the groups or a single any-item entry is saved,
// and leftovers of the other way are neither saved nor checked.
TEST(PackageEditorSave, PassingChecksGiveTheSaveArgumentsOfTheChosenWay)
{
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    using Change = std::function<void(PackageEditorDialogState&)>;
    struct Case {
        const char* name;
        Change change;
        PackageContents contents;
        std::int64_t pickups;
    };
    const std::vector<Case> cases = {
        {"groups unchanged", [](auto&) {}, {listed({"g-shirt"}, 10)}, 0},
        {"a hidden item does not block", [](auto& s) { s.allowances = {listed({"g-hidden"}, 2)}; },
         {listed({"g-hidden"}, 2)}, 0},
        {"any item: only its entry, left out in list order",
         [](auto& s) {
             // Left-out ids are put in the order of the price list, duvet before dress, and g-old,
             // which the list does not have, goes last. The blanks around 30 are ignored.
             s.anyItem = true;
             s.piecesField = " 30 ";
             s.leftOut = {"g-old", "g-dress", "g-duvet"};
         },
         {anyItem(30, {"g-duvet", "g-dress", "g-old"})}, 0},
        {"any item: removed items of the groups do not block",
         [](auto& s) {
             // The removed suit sits in a group, and groups do not matter once any-item is
             // switched on.
             s.anyItem = true;
             s.piecesField = "5";
             s.allowances = {listed({"g-suit"}, 3)};
         },
         {anyItem(5)}, 0},
        {"items: removed left-out items do not block",
         [](auto& s) { s.leftOut = {"g-suit"}; }, {listed({"g-shirt"}, 10)}, 0},
        {"any item with no pieces and 2 pickups: no entry",
         [](auto& s) {
             // The pieces field is still empty, which is refused without pickups. With 2 pickups
             // the save passes, and no entry with a count of 0 is written.
             s.anyItem = true;
             s.pickupsField = "2";
         },
         {}, 2},
        {"no groups and a pickup",
         [](auto& s) {
             // The typed sign is accepted, "+1" reading as 1, and one pickup is enough for a
             // package without items.
             s.allowances.clear();
             s.pickupsField = "+1";
         },
         {}, 1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto state = filledIn();
        // Set before the case's own change, so that a case could still override these.
        state.nameField = "  Basic ";
        state.noteField = " Duvets not included ";
        state.services = {"s-dry", "s-wash"};
        state.forSale = false;
        tc.change(state);
        PackageSaveRequest expected;
        // The request carries the name and note as typed, blanks included; the trimming happens
        // later in savePackage.
        expected.definition.name = "  Basic ";
        expected.definition.note = " Duvets not included ";
        expected.definition.price = 5000;
        expected.definition.days = 30;
        expected.definition.pickups = tc.pickups;
        expected.definition.contents = tc.contents;
        expected.definition.services = {"s-dry", "s-wash"};
        expected.definition.forSale = false;
        EXPECT_EQ(checkPackageEditorSave(state, lists()), Outcome(expected));
    }
}

TEST(PackageEditorSave, AnEditUpdatesItsRowAndACopyMakesANewOne)
{
    const auto package = storedPackage();
    const auto edit = checkPackageEditorSave(startPackageEditor(package), lists());
    // Stops here if a message came back, since std::get on the wrong alternative throws.
    ASSERT_TRUE(std::holds_alternative<PackageSaveRequest>(edit));
    const auto& editRequest = std::get<PackageSaveRequest>(edit);
    EXPECT_EQ(editRequest.packageId, std::optional<std::string>("pkg-gold"));
    // Opening a package and saving it without edits must give back the same stored text.
    EXPECT_EQ(encodePackageContents(editRequest.definition.contents), package.contents);
    EXPECT_EQ(editRequest.definition.note, "Duvets not included");
    EXPECT_EQ(editRequest.definition.pickups, 2);
    EXPECT_EQ(editRequest.definition.deliveries, 1);

    const auto copy = checkPackageEditorSave(startPackageEditor(none, package), lists());
    ASSERT_TRUE(std::holds_alternative<PackageSaveRequest>(copy));
    EXPECT_EQ(std::get<PackageSaveRequest>(copy).packageId, none);
    EXPECT_EQ(std::get<PackageSaveRequest>(copy).definition.name, "Gold (copy)");

    // Opened on groups and an any-item entry: saving keeps only the any-item entry.
    auto mixed = package;
    // The shirt group disappears on saving: loading switches the editor to the any-item way as
    // soon as one such entry exists, and that way saves its own entry alone.
    mixed.contents = encodePackageContents({listed({"g-shirt"}, 5), anyItem(30, {"g-duvet"})});
    const auto saved = checkPackageEditorSave(startPackageEditor(mixed), lists());
    ASSERT_TRUE(std::holds_alternative<PackageSaveRequest>(saved));
    EXPECT_EQ(std::get<PackageSaveRequest>(saved).definition.contents, (PackageContents{anyItem(30, {"g-duvet"})}));
}

// ---------------------------------------------------------------------------------------------
// Groups, chips and the summary

TEST(PackageEditorGroups, PickedGroupsAreAppendedOrTakeTheChangedOnesPlace)
{
    const PackageContents start = {listed({"g-shirt"}, 5), listed({"g-trousers", "g-dress"}, 10), listed({"g-suit"}, 1)};
    struct Case {
        const char* name;
        // The position of the group being changed, or empty for a new one.
        std::optional<std::size_t> index;
        PackageContents picked;
        PackageContents groups;
    };
    // The picker may return more groups than it was given. Changing index 1 of three to two picked
    // groups gives four rows, with the old last one still last. An index past the end, such as 7,
    // appends and raises no error.
    const std::vector<Case> cases = {
        {"a new group at the end", none, {listed({"g-duvet"}, 2)},
         {start[0], start[1], start[2], listed({"g-duvet"}, 2)}},
        {"a shared group changed to a count each becomes rows in its place", 1,
         {listed({"g-trousers"}, 4), listed({"g-dress"}, 6)},
         {start[0], listed({"g-trousers"}, 4), listed({"g-dress"}, 6), start[2]}},
        {"the first group changed", 0, {listed({"g-shirt"}, 9)}, {listed({"g-shirt"}, 9), start[1], start[2]}},
        {"the last group changed", 2, {listed({"g-suit", "g-gown"}, 3)},
         {start[0], start[1], listed({"g-suit", "g-gown"}, 3)}},
        {"an index past the end appends", 7, {listed({"g-duvet"}, 2)},
         {start[0], start[1], start[2], listed({"g-duvet"}, 2)}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto state = startPackageEditor(none);
        state.allowances = start;
        applyPickedGroups(state, tc.index, tc.picked);
        EXPECT_EQ(state.allowances, tc.groups);
    }

    auto state = startPackageEditor(none);
    state.allowances = start;
    removeGroup(state, 1);
    EXPECT_EQ(state.allowances, (PackageContents{start[0], start[2]}));
    // Two groups are left, so index 5 matches none and the list stays as it is.
    removeGroup(state, 5);
    EXPECT_EQ(state.allowances, (PackageContents{start[0], start[2]}));
}

TEST(PackageEditorGroups, OrderedSetsAndTheLeaveOutList)
{
    Ids ids = {"s-wash"};
    toggleId(ids, "s-dry");
    toggleId(ids, "s-iron");
    EXPECT_EQ(ids, (Ids{"s-wash", "s-dry", "s-iron"}));
    // Toggling a present id removes it and toggling an absent one appends it, so doing it twice
    // moves s-wash from the front to the end.
    toggleId(ids, "s-wash");
    toggleId(ids, "s-wash");
    EXPECT_EQ(ids, (Ids{"s-dry", "s-iron", "s-wash"}));

    auto state = startPackageEditor(none);
    state.anyItem = true;
    state.piecesField = "30";
    // One unknown item, one ordinary one and one priced by weight. In the choices, the dress keeps
    // its place in the list, while the other two follow at the end in the order they were left
    // out.
    state.leftOut = {"g-old", "g-dress", "g-duvet"};
    // Priced by weight: never offered, yet a left-out one stays so that it can be taken out.
    EXPECT_EQ(leaveOutChoices(state, lists()),
              (std::vector<LeaveOutChoice>{{"g-shirt", "Shirt", false},
                                           {"g-trousers", "Trousers", false},
                                           {"g-dress", "Dress", true},
                                           {"g-old", "Item", true},
                                           {"g-duvet", "Duvet", true}}));
    // The summary uses the price list order with unknown ids last, so the duvet comes first here
    // although it was last among the choices.
    EXPECT_EQ(editorCoverageSummary(state, lists()), "30 pieces of any item, except Duvet, Dress, Item");

    struct Case {
        const char* name;
        std::string itemName;
        bool chosen;
        std::string search;
        bool shown;
    };
    // The search text is trimmed and case is ignored, so " IR " finds Shirt. A chosen item stays
    // visible even when it does not match, so it can still be unchosen.
    const std::vector<Case> cases = {
        {"blank search", "Shirt", false, "  ", true},
        {"contains, ignoring case", "Shirt", false, " IR ", true},
        {"no match", "Shirt", false, "dress", false},
        {"chosen always shows", "Shirt", true, "dress", true},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(chipMatchesSearch(tc.itemName, tc.chosen, tc.search), tc.shown) << tc.name;
}

TEST(PackageEditorSave, APressWhileAWriteRunsDoesNothing)
{
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    auto state = filledIn();
    // A failing check gives no request, sets the message and leaves writing off, since no write
    // follows that could end it.
    state.daysField = "0";
    EXPECT_EQ(pressSave(state, lists()), none);
    EXPECT_EQ(state.error, std::optional<std::string>("Enter how many days it lasts"));
    EXPECT_FALSE(state.writing);

    state.daysField = "30";
    // A passing press returns the request, clears the earlier message and sets writing in the same
    // step.
    const auto first = pressSave(state, lists());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->definition.name, "Basic");
    EXPECT_EQ(state.error, none);
    EXPECT_TRUE(state.writing);
    // The second click of a double click, and a press with a failing check meanwhile: nothing.
    EXPECT_EQ(pressSave(state, lists()), none);
    // The blank name would fail the check, but during a write the check does not even run, so the
    // message stays empty.
    state.nameField = "";
    EXPECT_EQ(pressSave(state, lists()), none);
    EXPECT_EQ(state.error, none);

    // The write refused: its message shows and Save works again.
    writeFinished(state, std::string(kOnlyManagerChangesPackages));
    EXPECT_FALSE(state.writing);
    EXPECT_EQ(state.error, std::optional<std::string>(std::string(kOnlyManagerChangesPackages)));
    // The name is still blank from above. The press now counts again, and its message replaces the
    // refusal from the write.
    EXPECT_EQ(pressSave(state, lists()), none);
    EXPECT_EQ(state.error, std::optional<std::string>("Give the package a name"));
    // A write that ended without a refusal (stored, or thrown to the error handler) sets no message.
    state.nameField = "Basic";
    ASSERT_TRUE(pressSave(state, lists()));
    writeFinished(state, none);
    EXPECT_FALSE(state.writing);
    EXPECT_EQ(state.error, none);
}

TEST(PackageEditorSave, RemoveOnlyWhenEditingAndOnceAtATime)
{
    auto fresh = startPackageEditor(none);
    auto copy = startPackageEditor(none, storedPackage());
    // Neither a new package nor a copy has a stored row behind it, so there is nothing to remove.
    EXPECT_FALSE(pressRemove(fresh));
    EXPECT_FALSE(pressRemove(copy));
    auto edit = startPackageEditor(storedPackage());
    EXPECT_TRUE(pressRemove(edit));
    EXPECT_FALSE(pressRemove(edit));
    // Save and Remove share the writing flag, so a running removal blocks a save as well. The
    // press after writeFinished works again.
    EXPECT_EQ(pressSave(edit, lists()), none);
    writeFinished(edit, none);
    EXPECT_TRUE(pressRemove(edit));
}

TEST(PackageEditorGroups, GroupRowsNameTheirItemsWithTheirStates)
{
    using Runs = std::vector<GroupRowRun>;
    struct Case {
        const char* name;
        PackageAllowance group;
        Runs runs;
    };
    // A run holds a piece of text and a flag that is set on the state notes alone. A single item
    // ends in "×15", while several end in "20 in total" because they share the count; commas
    // separate the names and "or" stands before the last.
    const std::vector<Case> cases = {
        {"one item", listed({"g-shirt"}, 15), {{"Shirt"}, {" ×15"}}},
        {"two items", listed({"g-shirt", "g-trousers"}, 20), {{"Shirt"}, {" or "}, {"Trousers"}, {": 20 in total"}}},
        {"three items", listed({"g-shirt", "g-trousers", "g-dress"}, 30),
         {{"Shirt"}, {", "}, {"Trousers"}, {" or "}, {"Dress"}, {": 30 in total"}}},
        {"items with states", listed({"g-suit", "g-hidden"}, 4),
         {{"Suit"}, {" (removed from price list)", true}, {" or "}, {"Cap"}, {" (hidden)", true}, {": 4 in total"}}},
        {"an unnamed item", listed({"g-nameless"}, 2), {{"Item"}, {" (removed from price list)", true}, {" ×2"}}},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(groupRowText(tc.group, lists()), tc.runs) << tc.name;
}

TEST(PackageEditorGroups, LeaveOutSearchFromNineChoices)
{
    auto state = startPackageEditor(none);
    auto l = lists(); // three items to leave out, the duvet being priced by weight
    // Adds five ordinary items to the three that can be offered, which makes eight, one short of
    // showing the search.
    for (int i = 0; i < 5; ++i)
        l.orderable.push_back(item("g-" + std::to_string(i), "Item " + std::to_string(i)));
    EXPECT_FALSE(showsLeaveOutSearch(state, l));
    // A left-out id missing from the list is still shown as a choice and becomes the ninth.
    state.leftOut = {"g-gone"};
    EXPECT_TRUE(showsLeaveOutSearch(state, l));
    // The duvet is not offered by itself, being priced by weight, but once left out it is shown
    // and also makes nine.
    state.leftOut = {"g-duvet"};
    EXPECT_TRUE(showsLeaveOutSearch(state, l));
    // The shirt is already among the eight, so leaving it out adds no choice and the search stays
    // hidden.
    state.leftOut = {"g-shirt"};
    EXPECT_FALSE(showsLeaveOutSearch(state, l));
}

} // namespace
