/*
 * Covers the item side of a new order, from the catalogue to the finished line. Items are
 * searched, grouped and priced for their tiles; addItem and addWeighedLine turn a tap into an
 * entry in state.lines; lineTiles, the line controls and the line dialog then show or change those
 * entries. The speed selected in the state decides both which line a tap goes to and what it
 * costs. Functions that change lines return false when they refuse and leave the lines as they
 * were, which the tests check by comparing copies.
 */
#include "counter/item_lines.h"

#include "counter/counter_test_support.h"

#include <gtest/gtest.h>

#include <limits>

namespace vp::counter {
namespace {

using namespace vp::counter::test;
using orders::DraftLine;
// Stands for any missing optional in the tables below: normal speed, no weight, no base price or
// no heading.
constexpr std::nullopt_t none = std::nullopt;

// Reduces items to their names in the same order, so that expected lists stay short and a wrong
// order still fails.
std::vector<std::string> names(const std::vector<db::GarmentType>& items)
{
    std::vector<std::string> out;
    for (const auto& g : items)
        out.push_back(g.name);
    return out;
}

// Keeps only the heading and item names of a group. The byWeight flag is left out, so it needs a
// check of its own.
struct GroupShape {
    std::optional<std::string> title;
    std::vector<std::string> items;
    friend bool operator==(const GroupShape&, const GroupShape&) = default;
};

// Lies in the unnamed namespace together with GroupShape, which is where argument-dependent lookup
// searches for it.
void PrintTo(const GroupShape& g, std::ostream* os)
{
    *os << g.title.value_or("(no title)") << ":";
    for (const auto& i : g.items)
        *os << " " << i;
}

std::vector<GroupShape> shapes(const std::vector<ItemGroup>& groups)
{
    std::vector<GroupShape> out;
    for (const auto& g : groups)
        out.push_back({g.title, names(g.items)});
    return out;
}

TEST(ItemGroups, PackageOnlyThenByWeightThenCategoriesInOrderOfFirstUse)
{
    const auto shirt = garmentType("shirt", "Shirt");
    const auto duvet = garmentType("duvet", "Duvet", "Household", true);
    const auto curtain = garmentType("curtain", "Curtain", "Household");
    const auto tie = garmentType("tie", "Tie");
    const auto gown = garmentType("gown", "Gown", "Bridal");
    const auto towel = garmentType("towel", "Towel", "Household", true);

    // The items are the whole catalogue offered, and packageOnly names those among them that only
    // a package makes available.
    struct Case {
        const char* name;
        std::vector<db::GarmentType> items;
        std::vector<db::GarmentType> packageOnly;
        std::vector<GroupShape> expected;
    };
    const Case cases[] = {
        {"every kind",
         {tie, shirt, curtain, duvet, gown, towel},
         {tie},
         {{"From packages only", {"Tie"}},
          {"By weight", {"Duvet", "Towel"}},
          {"Clothes", {"Shirt"}},
          {"Household", {"Curtain"}},
          {"Bridal", {"Gown"}}}},
        {"one category only has no heading", {shirt, tie}, {}, {{none, {"Shirt", "Tie"}}}},
        {"only weighed items have no heading either", {duvet, towel}, {}, {{none, {"Duvet", "Towel"}}}},
        {"a weighed item listed by a package stays in the package group",
         {duvet, shirt},
         {duvet},
         {{"From packages only", {"Duvet"}}, {"Clothes", {"Shirt"}}}},
        {"nothing gives no groups", {}, {}, {}},
    };
    // An item lands in one group only, and the package group is served first, then weight, then
    // category. Duvet has the category Household but is weighed, so Household holds just the
    // curtain. Items without a category go under "Clothes", and a heading is dropped when there is
    // only one group to show.
    for (const auto& c : cases)
        EXPECT_EQ(shapes(groupItems(c.items, c.packageOnly)), c.expected) << c.name;
    // The flag is checked through the first group, which is the weighed one here because no item
    // is limited to packages.
    EXPECT_TRUE(groupItems({duvet, shirt}, {})[0].byWeight);
}

TEST(ItemCandidates, PackageOnlyFirstAndFilteredByNameOrCategoryInAnyCase)
{
    CounterShop shop;
    shop.inputs.allGarmentTypes = {garmentType("tie", "Tie"), garmentType("shirt", "Shirt"), garmentType("curtain", "Curtain", "Household"),
                                   garmentType("trousers", "Trousers")};
    // Tie is missing from the orderable ids, so it can only get into the results through the
    // customer's running package below.
    shop.inputs.orderableGarmentTypeIds = {"shirt", "curtain", "trousers"};
    NewOrderScreenState state;
    state.customer = customer();
    shop.inputs.customerPackages = {package("pk-a", "Family", {listed({"tie"}, 2)}, {2}, shop.clock)};

    // The search text is trimmed, compared without regard to case and looked for anywhere in the
    // name or category. So "t" finds all four, as in "Shirt" and "Curtain", "ti" finds only Tie,
    // and "house" finds Curtain through Household.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {"Tie", "Shirt", "Curtain", "Trousers"}},
        {"   ", {"Tie", "Shirt", "Curtain", "Trousers"}},
        {"  SHI ", {"Shirt"}},
        {"house", {"Curtain"}},
        {"t", {"Tie", "Shirt", "Curtain", "Trousers"}},
        {"ti", {"Tie"}},
        {"coat", {}},
    };
    for (const auto& [query, expected] : cases) {
        state.itemSearch = query;
        EXPECT_EQ(names(itemCandidates(state, shop.inputs)), expected) << "'" << query << "'";
    }
}

TEST(TilePrice, LivePriceFirstThenTheDeletedOneThenNone)
{
    const auto live = pricing::priceMapOf({price("shirt", "wash", 700)});
    const auto deleted = pricing::priceMapOf({price("shirt", "wash", 500), price("suit", "wash", 2500)});
    // Shirt has both prices and the live 700 wins over the deleted 500. Suit has only a deleted
    // price for washing, and nothing at all for the other service.
    EXPECT_EQ(tilePrice(live, deleted, "shirt", "wash")->normal, 700);
    EXPECT_EQ(tilePrice(live, deleted, "suit", "wash")->normal, 2500) << "a deleted price is still offered";
    EXPECT_FALSE(tilePrice(live, deleted, "suit", "dry"));
}

TEST(ItemTile, CountsThisServiceAndSpeedAndSummarisesTheOtherLines)
{
    CounterShop shop;
    const auto shirt = garmentType("shirt", "Shirt");
    DraftLine weighedShirt = line("shirt", 1, none, 700);
    // The weight turns this into a weighing, which counts as one on the tile however many kilos it
    // has.
    weighedShirt.weightKg = 2.5;
    // No speed option called "rush" is set up in this test, so the line stands for an order whose
    // speed was removed from the options.
    DraftLine hourly = line("shirt", 1, "rush", 700);

    NewOrderScreenState state;
    // For washed shirts this gives 2 pieces plus 1 weighing at normal speed, 3 + 1 at express and
    // 1 at "rush". Dry cleaning adds 1 normal and 2 express. The trousers must not show up in any
    // shirt figure.
    state.lines = {line("shirt", 2),           line("shirt", 3, "express"), line("shirt", 1, none, 1000, "dry"),
                   line("trousers", 4),        line("shirt", 2, "express", 1000, "dry"), weighedShirt,
                   line("shirt", 1, "express"), hourly};

    const auto p = price("shirt", "wash", 700);
    ItemTileView normalWash = itemTile(state, shop.inputs, shirt, "wash", p);
    // The tile counts only lines that match its item, service and selected speed: 2 + 1 = 3. The
    // rest goes into the summary, where 4 express and 1 "rush" share a name and become +5.
    EXPECT_EQ(normalWash.count, 3) << "2 pieces and a weighing";
    // A speed the options no longer hold is named Express and counted with it.
    EXPECT_EQ(normalWash.summary, "+5 Express, +1 Dry Clean, +2 Dry Clean · Express");
    EXPECT_EQ(normalWash.priceLabel, "₦700");
    EXPECT_TRUE(normalWash.offered);

    state.speed = "express";
    // With express selected the view turns round. The count is 3 + 1 = 4, and a summary part names
    // only what differs from the selection, so dry cleaning at express is plain "Dry Clean". The
    // "rush" shirt does not match the selected speed exactly, so it stays out of the count and is
    // listed apart.
    ItemTileView expressWash = itemTile(state, shop.inputs, shirt, "wash", p);
    EXPECT_EQ(expressWash.count, 4);
    EXPECT_EQ(expressWash.summary, "+3 Normal, +1 Dry Clean · Normal, +2 Dry Clean, +1 Express")
        << "an unknown speed is named Express";
    // Express adds half of the price here: 700 + 350 = 1050.
    EXPECT_EQ(expressWash.priceLabel, "₦1,050");

    // Without a price the tile cannot be used; the text and the false flag say so together.
    const ItemTileView nothing = itemTile(state, shop.inputs, garmentType("suit", "Suit"), "wash", none);
    EXPECT_EQ(nothing, (ItemTileView{0, "", "Not offered", false}));

    // Back to normal speed, so that the next label shows the plain price without a surcharge.
    state.speed.reset();
    const ItemTileView perKg = itemTile(state, shop.inputs, garmentType("duvet", "Duvet", "Household", true), "wash",
                                        price("duvet", "wash", 1500));
    EXPECT_EQ(perKg.priceLabel, "₦1,500 / kg");
}

// The parts of a line that decide merging and price. Names and notes are left out and checked
// separately where they matter.
struct Piece {
    std::string item;
    std::string service;
    std::optional<std::string> speed;
    std::int64_t qty;
    std::int64_t unitPrice;
    std::optional<std::int64_t> basePrice;
    std::optional<double> weight;
    friend bool operator==(const Piece&, const Piece&) = default;
};

void PrintTo(const Piece& p, std::ostream* os)
{
    *os << p.qty << " " << p.item << " " << p.service << " " << p.speed.value_or("normal") << " at " << p.unitPrice
        << " base " << (p.basePrice ? std::to_string(*p.basePrice) : "none")
        << (p.weight ? " weighed " + std::to_string(*p.weight) : "");
}

// Every line must have an item id and a service id, because both optionals are read without a
// check.
std::vector<Piece> pieces(const NewOrderScreenState& state)
{
    std::vector<Piece> out;
    for (const auto& l : state.lines)
        out.push_back({*l.garmentTypeId, *l.serviceId, l.speed, l.qty, l.unitPrice, l.basePrice, l.weightKg});
    return out;
}

TEST(AddItem, MergesByItemServiceAndSpeedAndAppendsOtherwise)
{
    CounterShop shop;
    const auto shirt = garmentType("shirt", "Shirt");
    // The tests rely on the shop listing washing first and dry cleaning second.
    const auto wash = shop.inputs.services[0];
    const auto dry = shop.inputs.services[1];
    const auto washPrice = price("shirt", "wash", 700);
    const auto dryPrice = price("shirt", "dry", 1000);

    NewOrderScreenState state;
    // The second tap finds a line with the same item, service and speed and raises its quantity
    // instead of adding another.
    EXPECT_TRUE(addItem(state, shop.inputs, shirt, wash, washPrice));
    EXPECT_TRUE(addItem(state, shop.inputs, shirt, wash, washPrice));
    EXPECT_EQ(pieces(state), (std::vector<Piece>{{"shirt", "wash", none, 2, 700, none, none}})) << "merged";

    state.speed = "express";
    addItem(state, shop.inputs, shirt, wash, washPrice);
    // Dry cleaning at express costs 1000 + 500 = 1500. The price before the surcharge is kept as
    // the base price, which stays empty at normal speed.
    addItem(state, shop.inputs, shirt, dry, dryPrice, 12);
    state.speed.reset();
    // This weighing has the same item, service and speed as the first line. The three pieces added
    // next must pass it by and join the pieces, 2 + 3 = 5.
    addWeighedLine(state, shop.inputs, shirt, wash, washPrice, 1.5);
    addItem(state, shop.inputs, shirt, wash, washPrice, 3);
    state.speed = "express";
    // Twelve were added in one go earlier, so this tap makes 13. Merging searches all lines, not
    // just the last one.
    addItem(state, shop.inputs, shirt, dry, dryPrice);
    EXPECT_EQ(pieces(state), (std::vector<Piece>{{"shirt", "wash", none, 5, 700, none, none},
                                                 {"shirt", "wash", "express", 1, 1050, 700, none},
                                                 {"shirt", "dry", "express", 13, 1500, 1000, none},
                                                 {"shirt", "wash", none, 1, 700, none, 1.5}}))
        << "another speed or service starts a line; a weighed line is never merged into";
    EXPECT_EQ(state.lines[0].itemName, "Shirt");
    EXPECT_EQ(state.lines[2].serviceName, "Dry Clean");

    // The copy shows that a refused call changes nothing. The limit applies to the merged total:
    // express is still selected, so the last call would add to the line of 13 and go over.
    const auto before = state.lines;
    EXPECT_FALSE(addItem(state, shop.inputs, shirt, wash, washPrice, 0));
    EXPECT_FALSE(addItem(state, shop.inputs, shirt, wash, washPrice, -2));
    EXPECT_FALSE(addItem(state, shop.inputs, shirt, dry, dryPrice, kMaxLineQuantity)) << "13 + the most is too many";
    EXPECT_EQ(state.lines, before);
}

TEST(AddWeighedLine, EveryWeighingIsItsOwnLine)
{
    CounterShop shop;
    const auto duvet = garmentType("duvet", "Duvet", "Household", true);
    const auto p = price("duvet", "wash", 1500);
    NewOrderScreenState state;
    // A weighing has quantity 1, and its unit price is the price of one kilo, so express turns
    // 1500 into 2250 while the weight stays separate.
    addWeighedLine(state, shop.inputs, duvet, shop.inputs.services[0], p, 2.5);
    state.speed = "express";
    addWeighedLine(state, shop.inputs, duvet, shop.inputs.services[0], p, 2.5);
    EXPECT_EQ(pieces(state), (std::vector<Piece>{{"duvet", "wash", none, 1, 1500, none, 2.5},
                                                 {"duvet", "wash", "express", 1, 2250, 1500, 2.5}}));
}

TEST(ParseQuantity, OnlyWholeNumbersFromOneUp)
{
    // The whole text has to be a number once outer spaces are gone, so "2.5", "1e3" and "12abc"
    // are refused. The highest accepted value is 100000, and a number too long for 64 bits gives
    // no value instead of wrapping round.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"12", 12},   {" 3 ", 3},    {"+4", 4},  {"0", none},   {"-2", none},  {"abc", none},
        {"", none},   {"  ", none},  {"2.5", none}, {"1e3", none}, {"12abc", none},
        {"100000", 100000},          {"100001", none}, {"99999999999999999999999", none},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseQuantity(text), expected) << "'" << text << "'";
}

TEST(ParseWeight, ReadsCommasAndUnitsAndKeepsTwoDecimals)
{
    // The weight is rounded to two decimals and must then lie above 0 and at most at 1000. So
    // "0.004" becomes 0 and is refused, while "0.005" becomes 0.01 and passes. A comma works as
    // the decimal sign, and a unit without digits is no weight.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2,5", 2.5},   {"2.5 kg", 2.5}, {" 2.5", 2.5},     {"1.234", 1.23}, {"1.235", 1.24},
        {"1000", 1000}, {"1000.01", none}, {"0", none},     {"0.004", none}, {"0.005", 0.01},
        {"", none},     {"kg", none},    {"1.2.3", none},   {"-3", 3},       {".5", 0.5},
        {"abc", none},  {"1e400", none},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseWeight(text), expected) << "'" << text << "'";
}

TEST(WeightPreview, ShowsThePerKgPriceUntilTheWeightIsValid)
{
    CounterShop shop;
    EXPECT_EQ(weightPreview("", 1500), "₦1,500 per kg");
    EXPECT_EQ(weightPreview("1000.01", 1500), "₦1,500 per kg");
    EXPECT_EQ(weightPreview("2,5", 1500), "2.5 kg x ₦1,500 = ₦3,750");
    // The weight is rounded before it is multiplied: 1.23 × 999 = 1228.77, shown as ₦1,229. With
    // the typed 1.234 the result would have been ₦1,233, which would not match the weight on
    // display.
    EXPECT_EQ(weightPreview("1.234", 999), "1.23 kg x ₦999 = ₦1,229");
}

TEST(LineTiles, TitlesSubtitlesAndAmountsWithPackages)
{
    CounterShop shop;
    // Adding "rush" with a surcharge of 100% makes it a known speed, so its own name is shown.
    // "gone" below is not added and falls back to Express.
    shop.inputs.speeds.push_back(speed("rush", 100));
    shop.inputs.speeds.back().name = "Same day";
    NewOrderScreenState state;
    state.customer = customer();
    // Three shirts are left in the package, exactly enough for the one normal and two express
    // shirts below.
    shop.inputs.customerPackages = {package("pk-a", "Family", {listed({"shirt"}, 3)}, {3}, shop.clock)};

    DraftLine expressShirts = line("shirt", 2, "express", 1050);
    expressShirts.basePrice = 700;
    expressShirts.notes = "white";
    DraftLine duvet = line("duvet", 1, "gone", 1500);
    duvet.itemName = "Duvet";
    duvet.weightKg = 2.5;
    // Here the base price equals the unit price, so this weighing carries no surcharge although it
    // has a speed.
    duvet.basePrice = 1500;
    DraftLine rush = line("trousers", 1, "rush", 1800, "dry");
    rush.itemName = "Trousers";
    rush.basePrice = 900;
    state.lines = {line("shirt", 1), expressShirts, duvet, rush};

    // Package pieces are handed out over the lines together: the first takes 1 and the second the
    // other 2. The covered express shirts still cost (1050 - 700) × 2 = ₦700. The duvet is charged
    // by weight, 2.5 × 1500 = ₦3,750.
    const auto tiles = lineTiles(state, shop.inputs);
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0], (LineTileView{"1 x Shirt", "Wash & Iron", "1 from Family (13 Dec)", "Package", false}))
        << "fully covered at normal speed";
    EXPECT_EQ(tiles[1], (LineTileView{"2 x Shirt", "Wash & Iron · Express · white", "2 from Family (13 Dec)",
                                      "₦700", false}))
        << "covered express pieces cost their surcharge";
    EXPECT_EQ(tiles[2], (LineTileView{"2.5 kg Duvet", "Wash & Iron · Express · ₦1,500/kg", none, "₦3,750", true}));
    EXPECT_EQ(tiles[3], (LineTileView{"1 x Trousers", "Dry Clean · Same day", none, "₦1,800", false}));
}

TEST(LineControls, PlusMinusRemoveAndWeight)
{
    NewOrderScreenState state;
    DraftLine duvet = line("duvet", 1, none, 1500);
    duvet.weightKg = 2.0;
    state.lines = {line("shirt", 2), line("trousers", 1), duvet};

    EXPECT_TRUE(increaseLine(state, 0));
    EXPECT_EQ(state.lines[0].qty, 3);
    EXPECT_TRUE(decreaseLine(state, 0));
    EXPECT_EQ(state.lines[0].qty, 2);
    // Going below one piece removes the line, and the ones behind it move up: the duvet is now at
    // index 1, not 2.
    EXPECT_TRUE(decreaseLine(state, 1)) << "a line of 1";
    ASSERT_EQ(state.lines.size(), 2u);
    EXPECT_EQ(state.lines[1].garmentTypeId, "duvet");
    EXPECT_FALSE(setLineWeight(state, 0, 3.0)) << "a line of pieces has no weight";
    EXPECT_TRUE(setLineWeight(state, 1, 3.25));
    EXPECT_EQ(state.lines[1].weightKg, 3.25);
    EXPECT_TRUE(removeLine(state, 1));
    // Only the shirts are left, so index 1 no longer exists. An index past the end is refused,
    // never read.
    EXPECT_FALSE(removeLine(state, 1));
    EXPECT_FALSE(increaseLine(state, 5));
    EXPECT_FALSE(decreaseLine(state, 5));
    // At the largest quantity a further piece is refused and the number stays where it is.
    state.lines[0].qty = kMaxLineQuantity;
    EXPECT_FALSE(increaseLine(state, 0));
    EXPECT_EQ(state.lines[0].qty, kMaxLineQuantity);
}

TEST(LineDialog, OffersServicesWithALivePriceAndReplacesTheLine)
{
    CounterShop shop;
    // A service without any price for shirts, to show that the dialog leaves it out although the
    // shop has it.
    shop.inputs.services.push_back(service("press", "Press only"));
    DraftLine shirts = line("shirt", 3);
    shirts.notes = "blue";
    NewOrderScreenState state;
    state.lines = {line("trousers", 1), shirts};

    EXPECT_EQ(lineDialogTitle(shirts), "3 x Shirt");
    std::vector<std::string> offered;
    for (const auto& s : servicesForLine(shop.inputs, shirts))
        offered.push_back(s.id);
    EXPECT_EQ(offered, (std::vector<std::string>{"wash", "dry"})) << "press has no price for shirts";

    // The dialog works on a copy of the line's service, speed and note. Nothing reaches the order
    // until applyLineChoices is called.
    LineChoices choices = lineChoicesOf(shirts);
    EXPECT_EQ(choices, (LineChoices{"wash", none, "blue"}));
    EXPECT_EQ(lineDialogPrice(shop.inputs, shirts, choices), "₦700 each");
    // The preview has to agree with what is stored later: 1000 for dry cleaning plus half for
    // express gives 1500 each.
    choices.serviceId = "dry";
    choices.speed = "express";
    choices.note = "  stain on collar ";
    EXPECT_EQ(lineDialogPrice(shop.inputs, shirts, choices), "₦1,500 each");

    // Both the index and the line as it was when the dialog opened are passed, so the call can
    // tell whether it still has the right one. The note is trimmed, and the quantity is carried
    // over.
    ASSERT_TRUE(applyLineChoices(state, shop.inputs, 1, shirts, choices));
    // A reference into the order's lines, not a copy, so it follows later changes to that entry.
    const DraftLine& changed = state.lines[1];
    EXPECT_EQ(changed.serviceId, "dry");
    EXPECT_EQ(changed.serviceName, "Dry Clean");
    EXPECT_EQ(changed.unitPrice, 1500);
    EXPECT_EQ(changed.basePrice, 1000);
    EXPECT_EQ(changed.speed, "express");
    EXPECT_EQ(changed.notes, "stain on collar");
    EXPECT_EQ(changed.qty, 3);
    EXPECT_EQ(state.lines[0].garmentTypeId, "trousers") << "the other line stays in place";

    // Back to normal speed on a service without a price: the old price stays, no base price.
    LineChoices press{"press", none, "   "};
    EXPECT_EQ(lineDialogPrice(shop.inputs, changed, press), none);
    // A copy is needed because the next call replaces the very line that the reference points at.
    const DraftLine before = changed;
    ASSERT_TRUE(applyLineChoices(state, shop.inputs, 1, before, press));
    // With no price to work from, 1500 is kept, although it included the express surcharge. The
    // base price goes away together with the speed, and a note of spaces counts as none.
    EXPECT_EQ(state.lines[1].unitPrice, 1500);
    EXPECT_EQ(state.lines[1].basePrice, none);
    EXPECT_EQ(state.lines[1].notes, none);
}

TEST(LineDialog, NothingChangesWhenTheLineOrItsServiceIsGone)
{
    CounterShop shop;
    NewOrderScreenState state;
    DraftLine shirts = line("shirt", 3);
    state.lines = {line("trousers", 1), shirts};

    // The line moved: found again by what it is.
    state.lines.erase(state.lines.begin());
    // The shirts are now at index 0, but the dialog still holds index 1, which is past the end.
    LineChoices choices = lineChoicesOf(shirts);
    choices.note = "moved";
    EXPECT_TRUE(applyLineChoices(state, shop.inputs, 1, shirts, choices));
    EXPECT_EQ(state.lines[0].notes, "moved");

    const auto before = state.lines;
    // The stored line has the note "moved" by now, so it no longer equals the one the dialog was
    // opened with. Overwriting it would lose the newer change.
    EXPECT_FALSE(applyLineChoices(state, shop.inputs, 0, shirts, choices)) << "the line was changed meanwhile";
    LineChoices removedService = lineChoicesOf(state.lines[0]);
    removedService.serviceId = "gone";
    // The line is found this time, but a service the shop does not have stops the change.
    EXPECT_FALSE(applyLineChoices(state, shop.inputs, 0, state.lines[0], removedService));
    EXPECT_EQ(state.lines, before);

    DraftLine duvet = line("duvet", 1, none, 1500);
    duvet.itemName = "Duvet";
    duvet.weightKg = 2.0;
    // A weighed line shows just its name, since its quantity of 1 would say nothing about the
    // amount.
    EXPECT_EQ(lineDialogTitle(duvet), "Duvet");
    // The dialog takes its price from the live price list rather than from the line, so one is
    // entered there for the duvet.
    shop.inputs.prices.emplace(pricing::PriceKey{"duvet", "wash"}, price("duvet", "wash", 1500));
    EXPECT_EQ(lineDialogPrice(shop.inputs, duvet, lineChoicesOf(duvet)), "₦1,500 per kg");
}

} // namespace
} // namespace vp::counter
