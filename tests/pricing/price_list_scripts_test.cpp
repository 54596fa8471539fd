// Price-list files written in other scripts than Latin: each name keeps its own key, so rows and
// service columns stay apart, existing items are found whatever the case or Unicode form of the
// file, and an export reads back as no change.

#include "pricing/price_list_csv.h"
#include "pricing/price_list_import.h"
#include "pricing/price_list_queries.h"
#include "pricing/pricing_test_support.h"
#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::pricing;

// (item name, service name) -> normal price.
using Normals = std::map<std::pair<std::string, std::string>, std::int64_t>;

// The script's name becomes the end of the test's name, and GoogleTest takes only letters, digits
// and underscores there. The tests paste the other strings into CSV text unquoted, so none may
// hold a comma, a double quote or a line break.
struct Script {
    const char* name;
    // The shop's two services and its one item, as the shop spells them.
    std::string wash;
    std::string dry;
    std::string shirt;
    // The same three as a file may spell them: other case, other Unicode form, other spacing.
    std::string washInFile;
    std::string dryInFile;
    std::string shirtInFile;
    // A new service and three new items, all with the same empty key under an a-z key.
    std::string starch;
    // The first test indexes 0 to 2 and compares the whole list with the planned new items, so it
    // must hold exactly three.
    std::vector<std::string> newItems;
    std::string category;
};

// The rows differ in what the lookup has to see past: letter case and outer spaces, a doubled
// space and a hyphen for a space, full-width brackets, and "&" or "/" written as "and" or "-".
// Values go in by position, in the order of the fields.
const std::vector<Script> kScripts = {
    {"Cyrillic", "Стирка и глажка", "Химчистка", "Рубашка", "СТИРКА И ГЛАЖКА", "химчистка", "  РУБАШКА ", "Крахмал",
     {"Брюки", "Пальто", "Платье"}, "Мужское"},
    {"Arabic", "غسيل وكي", "تنظيف جاف", "إزار", "غسيل  وكي", "تنظيف-جاف",
     "\u0627\u0655\u0632\u0627\u0631" /* the same letter as alif and a hamza mark */, "نشا",
     {"قميص", "بنطلون", "عباية"}, "رجالي"},
    {"Chinese", "水洗熨烫", "干洗", "衬衫（长袖）", "水洗熨烫", "干洗", "衬衫 (长袖)", "上浆", {"西裤", "大衣", "连衣裙"},
     "男装"},
    {"mixed", "Wash & Iron / Стирка", "Dry clean 干洗", "Shirt قميص", "wash and iron - стирка", "DRY CLEAN 干洗",
     "SHIRT قميص", "Крахмал 上浆", {"Trousers Брюки", "Coat 大衣", "Abaya عباية"}, "Men / Мужское"},
};

// Each test runs once per script on a freshly seeded list. plan() works out an import from the
// stored rows, apply() stores it, and normals() and itemNames() read the result back under names,
// so expectations need no ids for new rows.
class PriceListScriptsTest : public ::testing::TestWithParam<Script>, public test::DatabaseFixture {
protected:
    test::KeepCurrencyAndCountry keep;
    // Filled by the last step of SetUp, and the user in whose name apply() imports.
    db::User manager;

    void SetUp() override
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        const Script& s = GetParam();
        // The list is cleared first because the tests compare all items and prices, not just their
        // own. What is left is one item at 700 for wash and 1000 for dry.
        manager = run([&](sql::Connection& c) {
            test::clearPriceList(c);
            test::addService(c, "s-wash", s.wash, 1);
            test::addService(c, "s-dry", s.dry, 2);
            test::addItem(c, "g-shirt", s.shirt, std::nullopt, false, 1, s.category);
            test::addPrice(c, "p1", "g-shirt", "s-wash", 700);
            test::addPrice(c, "p2", "g-shirt", "s-dry", 1000);
            return test::addUser(c, "manager");
        });
    }

    // The filter's two false values take in hidden items and leave out removed ones. The planner
    // gets rows already read, not the connection, so a test can look at the plan before apply()
    // stores it.
    PriceListImport plan(const std::string& text)
    {
        return run([&](sql::Connection& c) {
            return planPriceListImport(text, readGarmentTypes(c, GarmentTypeFilter{false, false}), readServices(c),
                                       priceMapOf(readActivePrices(c)));
        });
    }

    void apply(const PriceListImport& p)
    {
        EXPECT_EQ(run([&](sql::Connection& c) { return applyPriceListImport(c, p, {}, manager, false); }),
                  std::nullopt);
    }

    Normals normals()
    {
        // Prices hold only ids, so both lists are read first to turn them into names. at() throws
        // for a price whose item or service is not in those lists, which fails the test instead of
        // dropping the price.
        return run([](sql::Connection& c) {
            std::map<std::string, std::string> items, services;
            for (const auto& i : readGarmentTypes(c, GarmentTypeFilter{false, false}))
                items[i.id] = i.name;
            for (const auto& s : readServices(c))
                services[s.id] = s.name;
            Normals out;
            for (const auto& [key, p] : priceMapOf(readActivePrices(c)))
                out[{items.at(key.first), services.at(key.second)}] = p.normal;
            return out;
        });
    }

    // Keeps the list's order and any repeated name, so a file spelling stored as a second item
    // would show up here.
    std::vector<std::string> itemNames()
    {
        return run([](sql::Connection& c) {
            std::vector<std::string> out;
            for (const auto& i : readGarmentTypes(c, GarmentTypeFilter{false, false}))
                out.push_back(i.name);
            return out;
        });
    }
};

TEST_P(PriceListScriptsTest, EveryNameKeepsItsOwnKey)
{
    const Script& s = GetParam();
    // Of the twelve price cells eight are filled. The shirt's category and unit are blank, two of
    // the new items have no unit, and each new item lacks at least one price.
    const auto p = plan("Item,Category,Priced by," + s.washInFile + "," + s.dryInFile + "," + s.starch + "\r\n" +
                        s.shirtInFile + ",,,800,1000,100\r\n" + s.newItems[0] + "," + s.category + ",piece,900,,\r\n" +
                        s.newItems[1] + ",,,,1500,200\r\n" + s.newItems[2] + ",,kg,1100,1600,\r\n");
    // front() is evaluated only when the check fails, so it does not run on an empty vector.
    EXPECT_TRUE(p.skipped.empty()) << p.skipped.front();
    ASSERT_EQ(p.rows.size(), 4u);
    // The shop's item is found and keeps the shop's spelling.
    EXPECT_EQ(p.rows[0].name, s.shirt);
    // The shirt's category cell is blank in the file, so this value comes from the stored item.
    EXPECT_EQ(p.rows[0].category, s.category);
    EXPECT_EQ(p.newItems, s.newItems);
    // Known columns come back in the shop's spelling, the new one as the file has it.
    EXPECT_EQ(p.serviceColumns, (std::vector<std::string>{s.wash, s.dry, s.starch}));
    EXPECT_EQ(p.newServices, (std::vector<std::string>{s.starch}));
    // Shirt wash 700 -> 800 and its starch; the new items' five cells.
    EXPECT_EQ(p.changedPrices, 7);
    // Dry at 1000 equals the stored price and is not counted as changed. The four blank cells
    // belong to new items, so there is no price to remove.
    EXPECT_EQ(p.removedPrices, 0);

    apply(p);
    EXPECT_EQ(itemNames(), (std::vector<std::string>{s.shirt, s.newItems[0], s.newItems[1], s.newItems[2]}));
    EXPECT_EQ(normals(), (Normals{{{s.shirt, s.wash}, 800},
                                  {{s.shirt, s.dry}, 1000},
                                  {{s.shirt, s.starch}, 100},
                                  {{s.newItems[0], s.wash}, 900},
                                  {{s.newItems[1], s.dry}, 1500},
                                  {{s.newItems[1], s.starch}, 200},
                                  {{s.newItems[2], s.wash}, 1100},
                                  {{s.newItems[2], s.dry}, 1600}}));
}

// The file names neither the shirt nor the dry column. Being absent from a file must not remove or
// alter an item, even one whose name has no a-z letters either.
TEST_P(PriceListScriptsTest, ANewItemLeavesTheOthersAlone)
{
    const Script& s = GetParam();
    const auto p = plan("Item," + s.wash + "\n" + s.newItems[0] + ",777\n");
    EXPECT_EQ(p.newItems, (std::vector<std::string>{s.newItems[0]}));
    apply(p);
    const Normals after = normals();
    EXPECT_EQ(after.at({s.shirt, s.wash}), 700);
    EXPECT_EQ(after.at({s.newItems[0], s.wash}), 777);
}

TEST_P(PriceListScriptsTest, AnExportReadsBackAsNoChange)
{
    const Script& s = GetParam();
    // Two more items are stored first, one with a blank category and unit and one priced by kg, so
    // the export has both kinds of row and some empty prices.
    apply(plan("Item,Category,Priced by," + s.wash + "," + s.dry + "\n" + s.newItems[0] + ",,,900,\n" + s.newItems[1] +
               "," + s.category + ",kg,,1200\n"));
    const Normals before = normals();
    const std::string exported = run([](sql::Connection& c) { return currentPriceListCsv(c); });
    // The shirt was stored without a file, yet its unit is written as "piece". Its prices follow
    // the services' order, wash before dry.
    EXPECT_NE(exported.find(s.shirt + "," + csvField(s.category) + ",piece,700,1000\r\n"), std::string::npos)
        << exported;

    const auto p = plan(exported);
    EXPECT_TRUE(p.newItems.empty());
    EXPECT_TRUE(p.newServices.empty());
    EXPECT_TRUE(p.skipped.empty());
    EXPECT_EQ(p.changedPrices, 0);
    EXPECT_EQ(p.removedPrices, 0);
    // Must stop the test on failure, since the next checks index rows 1 and 2.
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.rows[1].name, s.newItems[0]);
    EXPECT_EQ(p.rows[2].category, s.category);
    EXPECT_TRUE(p.rows[2].perKg);
    // Storing a plan with no changes must leave the prices as they were and give the same export,
    // byte for byte.
    apply(p);
    EXPECT_EQ(normals(), before);
    EXPECT_EQ(run([](sql::Connection& c) { return currentPriceListCsv(c); }), exported);
}

INSTANTIATE_TEST_SUITE_P(Scripts, PriceListScriptsTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

} // namespace
