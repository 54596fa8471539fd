/*
 * Checks how package contents are written to and read from JSON, which entries cover a garment
 * type, and how contents are put into words. The tests build entries with listed() and anyItem(),
 * the two kinds an entry can have, and compare results with literal texts, lists or indexes.
 * Reading has two levels: PackageAllowance::fromJson throws on a wrong type, while
 * parsePackageContents answers unreadable text with an empty list. Matching and describing then
 * work on the parsed list, whose order counts. The tests share no state beyond the constant name
 * map.
 */
#include "customers/package_contents.h"
#include "support/damaged_json_lists.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::customers {
// Readable failures: the entry as the stored JSON shows it.
void PrintTo(const PackageAllowance& entry, std::ostream* os) { *os << entry.toJson().dump(); }
} // namespace vp::customers

namespace {

using namespace vp::customers;
using Json = nlohmann::ordered_json;
using Ids = std::vector<std::string>;

constexpr std::nullopt_t none = std::nullopt;

// Leaves `any` and `except` at their defaults, so the result covers only what `items` names. The
// third argument is the carried count, unlike in anyItem().
PackageAllowance listed(Ids items, std::int64_t count, std::int64_t carried = 0)
{
    PackageAllowance entry;
    entry.items = std::move(items);
    entry.count = count;
    entry.carried = carried;
    return entry;
}

// Leaves `items` empty. Here `except` comes before `carried`, so anyItem(1, {}, 4) means a count
// of 1 with 4 carried and nothing left out.
PackageAllowance anyItem(std::int64_t count, Ids except = {}, std::int64_t carried = 0)
{
    PackageAllowance entry;
    entry.count = count;
    entry.carried = carried;
    entry.any = true;
    entry.except = std::move(except);
    return entry;
}

// The tests also use the ids "gone" and "new", which are not in this map. They reach the fallback
// to "Item" or to a lookup, so adding them here would change what those cases check.
const GarmentTypeNames names = {
    {"shirt", "Shirt"}, {"trousers", "Trousers"}, {"dress", "Dress"}, {"suit", "Suit"}, {"duvet", "Duvet"},
};

// ordered_json walks its keys in the order they were inserted, so the result shows the written
// order and not an alphabetical one.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// `items` and `count` are written even when empty or 0. `carried` appears only above 0, so both 0
// and -2 leave it out. `any` and `except` appear only for an any-item entry, and there `except` is
// written even when it is empty.
TEST(PackageAllowanceJson, WritesItsKeysInFixedOrderAndOnlyWhenTheyCarrySomething)
{
    struct Case {
        PackageAllowance entry;
        std::string json;
        Ids keys;
    };
    const std::vector<Case> cases = {
        {listed({"shirt"}, 10), R"({"items":["shirt"],"count":10})", {"items", "count"}},
        {listed({}, 3), R"({"items":[],"count":3})", {"items", "count"}},
        {listed({"shirt", "trousers"}, 0), R"({"items":["shirt","trousers"],"count":0})", {"items", "count"}},
        {listed({"shirt"}, 5, 2), R"({"items":["shirt"],"count":5,"carried":2})", {"items", "count", "carried"}},
        {listed({"shirt"}, 5, -2), R"({"items":["shirt"],"count":5})", {"items", "count"}},
        {anyItem(20), R"({"items":[],"count":20,"any":true,"except":[]})", {"items", "count", "any", "except"}},
        {anyItem(20, {"suit", "dress"}, 1), R"({"items":[],"count":20,"carried":1,"any":true,"except":["suit","dress"]})",
         {"items", "count", "carried", "any", "except"}},
        // A listed-item entry keeps nothing of `except`, an any-item entry keeps its `items` key empty or not.
        {[] { auto e = listed({"shirt"}, 1); e.except = {"suit"}; return e; }(), R"({"items":["shirt"],"count":1})",
         {"items", "count"}},
    };
    for (const Case& c : cases) {
        const Json json = c.entry.toJson();
        EXPECT_EQ(json.dump(), c.json);
        EXPECT_EQ(keysOf(json), c.keys) << c.json;
    }
}

// Compares whole texts, so a stray blank, a changed key order or a sorted list fails the test.
TEST(PackageContentsJson, TheWriterIsOneCompactArrayInListOrder)
{
    struct Case {
        PackageContents contents;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, "[]"},
        {{listed({"shirt"}, 10), anyItem(5, {"suit"}), listed({"dress", "trousers"}, 4)},
         R"([{"items":["shirt"],"count":10},{"items":[],"count":5,"any":true,"except":["suit"]},)"
         R"({"items":["dress","trousers"],"count":4}])"},
        {{listed({"a\"b\\c\nd", "Café"}, 1)}, "[{\"items\":[\"a\\\"b\\\\c\\nd\",\"Café\"],\"count\":1}]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodePackageContents(c.contents), c.text);
}

// Holds for the values the writer keeps. An entry with a negative `carried` would not come back
// the same: the key is left out on writing and reads back as 0. A negative `count` does survive,
// as the last list shows.
TEST(PackageContentsJson, WhatIsWrittenReadsBackTheSame)
{
    const std::vector<PackageContents> lists = {
        {},
        {listed({"shirt"}, 10)},
        {listed({}, 0)},
        {anyItem(20), anyItem(0, {"suit", "dress"}, 3), listed({"shirt", "trousers", "dress"}, 7, 1)},
        // The order of the entries matters to the balance, so it must survive.
        {listed({"trousers"}, 1), listed({"shirt"}, 2), listed({"trousers"}, 3)},
        {listed({"a\"b\\c\nd\t", "Café ×", ""}, std::numeric_limits<std::int64_t>::max(),
                std::numeric_limits<std::int64_t>::max())},
        {listed({"shirt"}, -4)},
    };
    for (const PackageContents& contents : lists) {
        // Count and carried are written separately and not added up, so both can hold the largest
        // 64-bit value here without overflow.
        const std::string text = encodePackageContents(contents);
        EXPECT_EQ(parsePackageContents(text), contents) << text;
    }
}

// A missing key and a null key mean the same: no items, count 0, carried 0, not an any-item entry,
// nothing left out. Unknown keys are skipped, so text with extra keys stays readable.
TEST(ParsePackageContents, ReadsMissingAndNullKeysAsTheirDefaults)
{
    struct Case {
        std::string text;
        PackageContents contents;
    };
    // `any` is the one key where a wrong type is not an error: "true", 1 and [true] all read as
    // false, and the rest of the entry is kept. An `except` on a listed-item entry is also kept on
    // reading, although the writer would drop it.
    const std::vector<Case> cases = {
        {"[]", {}},
        {R"([{"count":3}])", {listed({}, 3)}},
        {R"([{}])", {listed({}, 0)}},
        {R"([{"items":null,"count":null,"carried":null,"any":null,"except":null}])", {listed({}, 0)}},
        {R"([{"items":["shirt"],"count":4,"carried":2}])", {listed({"shirt"}, 4, 2)}},
        {R"([{"any":true,"count":9}])", {anyItem(9)}},
        {R"([{"items":["x"],"count":1,"any":true,"except":["suit"]}])",
         {[] { auto e = anyItem(1, {"suit"}); e.items = {"x"}; return e; }()}},
        // Only the JSON literal true makes an any-item entry.
        {R"([{"items":["shirt"],"count":2,"any":"true"}])", {listed({"shirt"}, 2)}},
        {R"([{"items":["shirt"],"count":2,"any":1}])", {listed({"shirt"}, 2)}},
        {R"([{"items":["shirt"],"count":2,"any":false,"except":["suit"]}])",
         {[] { auto e = listed({"shirt"}, 2); e.except = {"suit"}; return e; }()}},
        {R"([{"items":["shirt"],"count":2,"any":[true]}])", {listed({"shirt"}, 2)}},
        // Keys in any order, with blanks, and keys this program does not know.
        {" [ { \"count\" : 5 , \"note\" : 1.5, \"items\" : [ \"dress\" ] } ] ", {listed({"dress"}, 5)}},
        {R"([{"items":["shirt"],"count":-1}])", {listed({"shirt"}, -1)}},
        {R"([{"count":9223372036854775807}])", {listed({}, std::numeric_limits<std::int64_t>::max())}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsePackageContents(c.text), c.contents) << c.text;
    // No stored text at all gives the same result as an empty list, so callers need no separate
    // check for it.
    EXPECT_EQ(parsePackageContents(none), PackageContents{});
}

// Each text starts with a good entry, so a reader that kept the readable part would fail.
TEST(ParsePackageContents, AnythingUnreadableReadsAsNoEntriesAtAll)
{
    // Used as the first entry of the broken lists and again alone at the end, so the two results
    // can be compared.
    const std::string good = R"({"items":["shirt"],"count":10})";
    // A count has to be written as an integer: 3.0 and 1e1 are refused although their values are
    // whole. 9223372036854775808 is one above the signed 64-bit maximum. The JSON library can
    // still hold it as an unsigned number, so it takes a range check, and not just a type check,
    // to refuse it.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"an items element that is not text", "[" + good + R"(,{"items":["dress",5],"count":1}])"},
        {"items as text", "[" + good + R"(,{"items":"dress","count":1}])"},
        {"items as an object", "[" + good + R"(,{"items":{"dress":1},"count":1}])"},
        {"a count with .0", "[" + good + R"(,{"items":["dress"],"count":3.0}])"},
        {"a count with a fraction", "[" + good + R"(,{"items":["dress"],"count":2.5}])"},
        {"a count in exponent form", "[" + good + R"(,{"items":["dress"],"count":1e1}])"},
        {"a count as text", "[" + good + R"(,{"items":["dress"],"count":"3"}])"},
        {"a count as true", "[" + good + R"(,{"items":["dress"],"count":true}])"},
        {"a count beyond 64 bits", "[" + good + R"(,{"items":["dress"],"count":9223372036854775808}])"},
        {"carried as text", "[" + good + R"(,{"items":["dress"],"count":1,"carried":"2"}])"},
        {"carried with a fraction", "[" + good + R"(,{"items":["dress"],"count":1,"carried":0.5}])"},
        {"an except element that is not text", "[" + good + R"(,{"count":1,"any":true,"except":[null]}])"},
        {"except as text", "[" + good + R"(,{"count":1,"any":true,"except":"suit"}])"},
        {"not JSON", "Shirt x10"},
        {"empty text", ""},
    };
    // Adds the shared damaged texts, built around the same good entry, to the table. This is why
    // `cases` is not const.
    for (auto& shared : vp::test::damagedJsonLists(good))
        cases.push_back(std::move(shared));
    for (const auto& [why, text] : cases)
        EXPECT_EQ(parsePackageContents(text), PackageContents{}) << why << ": " << text;
    // The counterpart to the loop: a reader that returned an empty list for everything would pass
    // all the cases above and fail here.
    ASSERT_EQ(parsePackageContents("[" + good + "]").size(), 1u) << "the good entry alone is readable";
}

// One entry read on its own reports the damage, while parsePackageContents hides it behind an
// empty list. `any` is not among the bad texts because a wrong type there reads as false. A value
// that is not an object, null included, throws as well.
TEST(PackageAllowanceFromJson, AWrongTypeIsAnErrorNotADefault)
{
    const std::vector<std::string> bad = {
        R"({"items":[1]})", R"({"count":1.5})", R"({"count":"1"})", R"({"carried":[]})",
        R"({"except":[true]})", R"([])", R"("count")", R"(null)",
    };
    // The texts are all valid JSON, so Json::parse accepts them and the exception comes from
    // fromJson. A parse error of the library would have another type and fail the check.
    for (const std::string& text : bad)
        EXPECT_THROW(PackageAllowance::fromJson(Json::parse(text)), std::invalid_argument) << text;
    EXPECT_EQ(PackageAllowance::fromJson(Json::parse(R"({"items":["shirt"],"count":2})")), listed({"shirt"}, 2));
}

// Order and repeats are kept: iron, wash, iron comes back as three ids. A single element that is
// not text makes the whole result empty, and no case throws.
TEST(ParseStringList, ReadsOnlyAListOfTexts)
{
    struct Case {
        std::optional<std::string> text;
        Ids ids;
    };
    const std::vector<Case> cases = {
        {R"(["wash","iron"])", {"wash", "iron"}},
        {R"([ "iron" , "wash" , "iron" ])", {"iron", "wash", "iron"}},
        {"[]", {}},
        {R"([""])", {""}},
        // Unreadable: every case reads as an empty list, also when part of it was good.
        {R"(["wash",1])", {}},
        {R"(["wash",null])", {}},
        {R"(["wash",["iron"]])", {}},
        {R"({"ids":["wash"]})", {}},
        {R"("wash")", {}},
        {"null", {}},
        {R"(["wash")", {}},
        {R"(["wash"]x)", {}},
        {"wash,iron", {}},
        {"", {}},
        {none, {}},
    };
    // value_or only labels the failure message. The parser itself gets the optional, so missing
    // text is tested as such.
    for (const Case& c : cases)
        EXPECT_EQ(parseStringList(c.text), c.ids) << c.text.value_or("(none)");
}

// covers() asks whether the entry applies to a garment type, listsItem() whether it names the
// type. For the entry leaving out suits, a shirt is covered but not listed, and a suit is neither.
// The count plays no part: an entry with count 0 still covers its items.
TEST(PackageAllowanceMatching, CoversAndListsByKindOfEntry)
{
    struct Case {
        const char* what;
        PackageAllowance entry;
        std::optional<std::string> garmentType;
        bool covers;
        bool lists;
    };
    // One entry of each kind, shared by several cases so that the answers can be compared for the
    // same data.
    const PackageAllowance anyButSuit = anyItem(5, {"suit"});
    const PackageAllowance shirtOrTrousers = listed({"shirt", "trousers"}, 5);
    const std::vector<Case> cases = {
        {"listed, named", shirtOrTrousers, "trousers", true, true},
        {"listed, not named", shirtOrTrousers, "dress", false, false},
        {"listed, no garment type", shirtOrTrousers, none, false, false},
        {"listed with no items", listed({}, 3), "shirt", false, false},
        {"listed, empty id", listed({}, 3), "", false, false},
        {"listed, count 0 still covers", listed({"shirt"}, 0), "shirt", true, true},
        {"any, another type", anyButSuit, "shirt", true, false},
        {"any, the left-out type", anyButSuit, "suit", false, false},
        {"any, no garment type", anyButSuit, none, false, false},
        {"any, nothing left out", anyItem(5), "duvet", true, false},
        // An any-item entry never looks at its items.
        {"any with items", [] { auto e = anyItem(5, {"suit"}); e.items = {"suit", "shirt"}; return e; }(), "suit",
         false, false},
        {"any with items, listed one", [] { auto e = anyItem(5); e.items = {"shirt"}; return e; }(), "shirt", true,
         false},
        // A listed-item entry never looks at its except.
        {"listed with except", [] { auto e = listed({"suit"}, 5); e.except = {"suit"}; return e; }(), "suit", true,
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry.covers(c.garmentType), c.covers) << c.what;
        // listsItem() needs an actual id, so cases without a garment type check covers() only and
        // their `lists` value is not used.
        if (c.garmentType) {
            EXPECT_EQ(c.entry.listsItem(*c.garmentType), c.lists) << c.what;
        }
    }
}

// The result holds positions in the list that was passed in, so they are valid only while that
// list keeps its order. An entry appears at most once, even if it names the same item twice.
TEST(CoveringAllowances, NamedEntriesFirstThenAnyItemEntriesEachInListOrder)
{
    struct Case {
        const char* what;
        PackageContents contents;
        std::optional<std::string> garmentType;
        std::vector<std::size_t> indexes;
    };
    // In the first case the any-item entry is at 0 and the two entries naming A are at 1 and 2,
    // which gives 1, 2, 0. In the fourth case entry 0 leaves A out and entry 1 names only B, so 3
    // comes first for being named and 2 follows. Entries with no pieces are returned too, so a
    // caller has to look at the balance itself.
    const std::vector<Case> cases = {
        {"any; A; A and B", {anyItem(5), listed({"A"}, 1), listed({"A", "B"}, 1)}, "A", {1, 2, 0}},
        {"any; A; A and B, for B", {anyItem(5), listed({"A"}, 1), listed({"A", "B"}, 1)}, "B", {2, 0}},
        {"any; A; A and B, no garment type", {anyItem(5), listed({"A"}, 1), listed({"A", "B"}, 1)}, none, {}},
        {"two any-item entries, one leaving A out",
         {anyItem(1, {"A"}), listed({"B"}, 1), anyItem(1), listed({"A"}, 1)}, "A", {3, 2}},
        {"two any-item entries for B", {anyItem(1, {"A"}), listed({"B"}, 1), anyItem(1), listed({"A"}, 1)}, "B",
         {1, 0, 2}},
        {"not covered at all", {listed({"A"}, 1), anyItem(1, {"C"})}, "C", {}},
        {"empty contents", {}, "A", {}},
        {"entries without pieces still match", {listed({"A"}, 0, 0), anyItem(0)}, "A", {0, 1}},
        {"the same item named twice", {listed({"A", "A"}, 1)}, "A", {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coveringAllowances(c.contents, c.garmentType), c.indexes) << c.what;
}

// Each id is resolved on its own: first by the lookup, then by the map, and as "Item" if neither
// knows it. One text can therefore mix all three sources.
TEST(PackageAllowanceDescribe, NamesFromTheLookupThenTheMapElseItem)
{
    // Knows "shirt", which is in the map as well, to show which source wins, and "new", which is
    // in the lookup only. For other ids it returns nothing, which sends the search on to the map.
    const GarmentTypeNameLookup draftNames = [](const std::string& id) -> std::optional<std::string> {
        if (id == "shirt")
            return std::string("Shirt (draft)");
        if (id == "new")
            return std::string("Blazer");
        return std::nullopt;
    };
    struct Case {
        PackageAllowance entry;
        GarmentTypeNameLookup lookup;
        std::string text;
    };
    // Listed items are joined with commas and an "or" before the last one, left-out items with
    // commas throughout. In the four-item draft case Blazer and Shirt (draft) come from the
    // lookup, Dress from the map and Item from the fallback. Cases with {} as lookup use the map
    // alone.
    const std::vector<Case> cases = {
        {listed({}, 3), {}, ""},
        {listed({"shirt"}, 3), {}, "Shirt"},
        {listed({"gone"}, 3), {}, "Item"},
        {listed({"shirt", "trousers"}, 3), {}, "Shirt or Trousers"},
        {listed({"shirt", "trousers", "dress"}, 3), {}, "Shirt, Trousers or Dress"},
        {listed({"shirt", "gone", "dress"}, 3), {}, "Shirt, Item or Dress"},
        {listed({"suit", "shirt", "trousers", "dress"}, 3), {}, "Suit, Shirt, Trousers or Dress"},
        {anyItem(3), {}, "Any item"},
        {anyItem(3, {"suit"}), {}, "Any item except Suit"},
        {anyItem(3, {"suit", "gone", "dress"}), {}, "Any item except Suit, Item, Dress"},
        {[] { auto e = anyItem(3); e.items = {"shirt"}; return e; }(), {}, "Any item"},
        // The lookup goes first; what it does not know comes from the map.
        {listed({"shirt"}, 3), draftNames, "Shirt (draft)"},
        {listed({"new", "shirt", "dress", "gone"}, 3), draftNames, "Blazer, Shirt (draft), Dress or Item"},
        {anyItem(3, {"new", "suit"}), draftNames, "Any item except Blazer, Suit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.entry.describe(names, c.lookup), c.text) << c.entry.toJson().dump();
}

// The wording depends on the entry: a single item gets "×10", several items sharing a count get "8
// in total", and an any-item entry gets "20 pieces of any item". Parts are joined with " · ", and
// the trips come after the entries.
TEST(DescribePackageContents, OnePartPerEntryWithPiecesThenPickupsAndDeliveries)
{
    struct Case {
        const char* what;
        PackageContents contents;
        std::int64_t pickups;
        std::int64_t deliveries;
        std::string text;
    };
    // The number shown is count plus carried, so 3 and 2 give 5. The entry is skipped when the sum
    // is below 1: 1 and -1 give 0 and drop out, while -1 and 3 give 2 and stay. The largest 64-bit
    // count plus 5 would overflow, and the expected text stays at the maximum. Trips of 0 or less
    // are left out, and 1 takes the singular.
    const std::vector<Case> cases = {
        {"nothing", {}, 0, 0, ""},
        {"one item", {listed({"shirt"}, 10)}, 0, 0, "Shirt ×10"},
        {"an unnamed item", {listed({"gone"}, 1)}, 0, 0, "Item ×1"},
        {"no item", {listed({}, 4)}, 0, 0, " ×4"},
        {"two items sharing a count", {listed({"shirt", "trousers"}, 8)}, 0, 0, "Shirt or Trousers: 8 in total"},
        {"three items", {listed({"shirt", "trousers", "dress"}, 6)}, 0, 0, "Shirt, Trousers or Dress: 6 in total"},
        {"any item", {anyItem(20)}, 0, 0, "20 pieces of any item"},
        {"any item but some", {anyItem(20, {"suit", "gone"})}, 0, 0, "20 pieces of any item, except Suit, Item"},
        {"count 0 and carried 0 is skipped", {listed({"shirt"}, 0), listed({"dress"}, 2)}, 0, 0, "Dress ×2"},
        {"carried pieces count", {listed({"shirt"}, 0, 2)}, 0, 0, "Shirt ×2"},
        {"count and carried add up", {listed({"shirt", "dress"}, 3, 2), anyItem(1, {}, 4)}, 0, 0,
         "Shirt or Dress: 5 in total · 5 pieces of any item"},
        {"a balance below 1 is skipped", {listed({"shirt"}, 1, -1), anyItem(-3), listed({"dress"}, -1, 3)}, 0, 0,
         "Dress ×2"},
        {"in list order", {anyItem(5, {"duvet"}), listed({"shirt"}, 10), listed({"trousers", "dress"}, 4)}, 0, 0,
         "5 pieces of any item, except Duvet · Shirt ×10 · Trousers or Dress: 4 in total"},
        {"one pickup", {}, 1, 0, "1 pickup"},
        {"two pickups", {}, 2, 0, "2 pickups"},
        {"one delivery", {}, 0, 1, "1 delivery"},
        {"two deliveries", {}, 0, 2, "2 deliveries"},
        {"negative trips are left out", {listed({"shirt"}, 1)}, -1, -2, "Shirt ×1"},
        {"everything", {listed({"shirt"}, 10), anyItem(3)}, 1, 2,
         "Shirt ×10 · 3 pieces of any item · 1 pickup · 2 deliveries"},
        {"entries without pieces and trips", {listed({"shirt"}, 0)}, 4, 1, "4 pickups · 1 delivery"},
        {"pieces beyond 64 bits stay the largest",
         {listed({"shirt"}, std::numeric_limits<std::int64_t>::max(), 5)}, 0, 0, "Shirt ×9223372036854775807"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describePackageContents(c.contents, names, c.pickups, c.deliveries), c.text) << c.what;
    EXPECT_EQ(describePackageContents({listed({"shirt"}, 1)}, names), "Shirt ×1") << "no trips by default";
}

// Follows damaged text through to its users. The count "ten" makes the whole list empty, so the
// description keeps only the trips, which are passed in separately, and no entry covers a shirt
// although the text names one.
TEST(DescribePackageContents, DamagedContentsDescribeAsTheirTripsOnly)
{
    const PackageContents damaged = parsePackageContents(R"([{"items":["shirt"],"count":"ten"}])");
    EXPECT_EQ(describePackageContents(damaged, names, 2, 1), "2 pickups · 1 delivery");
    EXPECT_TRUE(coveringAllowances(damaged, std::string("shirt")).empty());
}

} // namespace
