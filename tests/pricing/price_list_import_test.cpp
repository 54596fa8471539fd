/*
 * Takes CSV text through the whole price list import: it is planned against the shop's live items,
 * services and prices, the plan is applied for a signed-in user, and the outcome is read back as
 * rows, activity entries or a fresh export. Planning works from lists read beforehand, so a plan
 * can be inspected or altered before it is applied. Tests share one small stock, written before
 * each of them, and count amounts in minor units. The current currency is process-wide and decides
 * how a cell becomes such an amount, so it must be set before planning or exporting.
 */
#include "pricing/price_list_import.h"

#include "pricing/price_list_csv.h"
#include "pricing/price_list_queries.h"
#include "pricing/pricing_test_support.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::pricing;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Stands for an empty optional in expected values: an item that is not deleted, a cell that means
// "not offered", or an apply that went through without a refusal.
constexpr std::nullopt_t none = std::nullopt;
// The UTF-8 byte order mark. The export starts with it, and the import must not take it for part
// of the first header. It is a std::string so that + joins it to literals.
const std::string kBom = "\xEF\xBB\xBF";

// What the shop offers, as (item name, service name) -> (normal, express).
using Offered = std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, std::int64_t>>;

// What planning and the CSV writer both need, read together. Prices are keyed by (item id, service
// id).
struct Live {
    std::vector<db::GarmentType> items;
    std::vector<db::Service> services;
    PriceMap prices;
};

Live readLive(sql::Connection& c)
{
    return {readGarmentTypes(c, GarmentTypeFilter{false, false}), readServices(c), priceMapOf(readActivePrices(c))};
}

// Turns ids into names so that states can be compared although an import gives new rows ids of its
// own. A price whose item or service is not in the live lists is dropped. Two items with the same
// name would share one entry, so this suits stocks with distinct names.
Offered offered(sql::Connection& c)
{
    const auto live = readLive(c);
    std::map<std::string, std::string> itemNames, serviceNames;
    for (const auto& i : live.items)
        itemNames[i.id] = i.name;
    for (const auto& s : live.services)
        serviceNames[s.id] = s.name;
    Offered out;
    for (const auto& [key, p] : live.prices)
        if (itemNames.contains(key.first) && serviceNames.contains(key.second))
            out[{itemNames[key.first], serviceNames[key.second]}] = {p.normal, p.express};
    return out;
}

// One speed option that adds the percentage to the normal price: at 50, a normal price of 700
// gives 1050.
shell::SpeedOptions expressAt(std::int64_t percent, bool hidden = false)
{
    return {shell::SpeedOption{"express", "Express", percent, none, none, hidden}};
}

// The keep member lives as long as the test object, so it spans the currency changes made in SetUp
// and in the test bodies.
class PriceListImportTest : public ::testing::Test, public test::DatabaseFixture {
protected:
    test::KeepCurrencyAndCountry keep;
    db::User manager;

    void SetUp() override
    {
        // The expected amounts rest on a currency with cents: a cell of 7 is 700 and 10.50 is
        // 1050.
        shell::setCurrentCurrency(shell::findCurrency("USD"));
        // Shirt has both prices, Duvet is per kg with a wash price, and Gown is per piece with a
        // dry clean price. The pairs Duvet with Dry Clean and Gown with Wash & Iron stay unpriced,
        // so tests can tell a new price from a changed one and an empty cell that removes
        // something from one that doesn't.
        manager = run([](sql::Connection& c) {
            test::stockTwoServicesAndAShirt(c);
            test::addItem(c, "g-duvet", "Duvet", none, true, 2, "Household");
            test::addItem(c, "g-gown", "Gown", none, false, 3, "Women");
            test::addPrice(c, "p1", "g-shirt", "s-wash", 700);
            test::addPrice(c, "p2", "g-shirt", "s-dry", 1050);
            test::addPrice(c, "p3", "g-duvet", "s-wash", 3500);
            test::addPrice(c, "p4", "g-gown", "s-dry", 1200);
            return test::addUser(c, "manager");
        });
    }

    // Reads the lists and plans in one run. A PriceListFormatError passes out through run to the
    // caller, which is how the refusal tests catch it.
    PriceListImport plan(const std::string& text)
    {
        return run([&](sql::Connection& c) {
            const auto live = readLive(c);
            return planPriceListImport(text, live.items, live.services, live.prices);
        });
    }

    std::string exported()
    {
        return run([](sql::Connection& c) { return currentPriceListCsv(c); });
    }

    // Returns none when the plan was applied and the refusal text otherwise. With the default
    // arguments express equals normal and items not in the file stay.
    std::optional<std::string> apply(const PriceListImport& p, const shell::SpeedOptions& speeds = {},
                                     bool removeMissing = false)
    {
        return run([&](sql::Connection& c) { return applyPriceListImport(c, p, speeds, manager, removeMissing); });
    }
};

// ---------------------------------------------------------------------------------------------
// Refusals

TEST_F(PriceListImportTest, RefusedFilesNameTheirFault)
{
    // Near misses of a usable file. Blank cells after a byte order mark still count as empty,
    // "Item Name" is not taken as the item column, fixed columns with a blank header give no
    // service, and rows without a name are no item rows. The unclosed quote would swallow the Gown
    // line into the Shirt cell, so the whole file is refused.
    const std::vector<std::pair<std::string, std::string_view>> cases = {
        {"", kEmptyPriceListFile},
        {kBom + "\r\n , \r\n", kEmptyPriceListFile},
        {"Item Name,Wash & Iron\nShirt,700\n", kNoItemColumn},
        {"Category,Wash & Iron\nMen,700\n", kNoItemColumn},
        {"Item,Category,Priced by, \nShirt,Men,piece,\n", kNoServiceColumn},
        {"Item,Wash & Iron\n,700\n , 800\n", kNoItemRows},
        {"Item,Wash & Iron\n", kNoItemRows},
        {"Item,Wash & Iron\n\"Shirt,700\nGown,900\n", kUnreadablePriceListFile},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            // The plan is thrown away because getting one at all is the failure. Another type of
            // exception is not caught below and fails the test too.
            plan(text);
            ADD_FAILURE() << "planned";
        } catch (const PriceListFormatError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// Both limits are tried on either side: 100 columns and 20,000 rows are planned, one more is
// refused with the real count in the message.
TEST_F(PriceListImportTest, FilesTooBigToApplyQuicklyAreRefusedBeforePlanning)
{
    // Gives "Item,Service 1,Service 2" for two services, with distinct names so that no column
    // counts as a repeat.
    const auto header = [](std::size_t services) {
        std::string out = "Item";
        for (std::size_t i = 1; i <= services; ++i)
            out += ",Service " + std::to_string(i);
        return out + "\n";
    };
    // The names differ from row to row. Equal ones would be skipped as duplicates and the plan
    // would hold fewer rows than were written.
    const auto rows = [](std::size_t count) {
        std::string out;
        for (std::size_t i = 1; i <= count; ++i)
            out += "Item " + std::to_string(i) + ",7\n";
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        std::string refusal; // empty: planned
        // Compared only when the file is planned, so refused cases leave both counts at zero.
        std::size_t columns = 0;
        std::size_t items = 0;
    };
    // The last case stands exactly at the row limit and adds two blank lines and a line of bare
    // commas. Counting any of them as a row would turn it into a refusal.
    const std::vector<Case> cases = {
        {"100 service columns", header(100) + rows(1), "", 100, 1},
        {"101 service columns", header(101) + rows(1),
         "That file has 101 service columns; a price list can have at most 100. Split it into files of fewer "
         "services, each with the Item column, and import them one after another."},
        {"50,000 service columns", header(50'000) + rows(1),
         "That file has 50,000 service columns; a price list can have at most 100. Split it into files of fewer "
         "services, each with the Item column, and import them one after another."},
        {"20,000 item rows", header(1) + rows(20'000), "", 1, 20'000},
        {"20,001 item rows", header(1) + rows(20'001),
         "That file has 20,001 item rows; a price list can have at most 20,000. Split it into smaller files and "
         "import them one after another."},
        {"blank lines are not rows", header(1) + rows(20'000) + "\n\n,,\n", "", 1, 20'000},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        try {
            const auto p = plan(tc.text);
            // Fails when a file that should be refused is planned. In the opposite case the
            // handler compares the message with an empty text and fails there.
            EXPECT_EQ(tc.refusal, "") << "planned";
            EXPECT_EQ(p.serviceColumns.size(), tc.columns);
            EXPECT_EQ(p.rows.size(), tc.items);
        } catch (const PriceListFormatError& e) {
            EXPECT_EQ(std::string(e.what()), tc.refusal);
        }
    }
}

TEST_F(PriceListImportTest, RepeatedFixedHeadersAreRefused)
{
    // A fixed column is known by more than its exact spelling: "Name" and "Item" are both item
    // columns, and case, outer spaces and a hyphen for a space make no difference. The message
    // quotes the headers without their outer spaces and counts columns from 1, so " CATEGORY " in
    // fourth place becomes "CATEGORY" (column 4).
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Item,Wash & Iron,Item\nShirt,7,Shirt\n",
         "The first row has two item columns: \"Item\" (column 1) and \"Item\" (column 3). Keep one and try again."},
        {"Name,Item,Wash & Iron\nShirt,Shirt,7\n",
         "The first row has two item columns: \"Name\" (column 1) and \"Item\" (column 2). Keep one and try again."},
        {"Item,Category,Wash & Iron, CATEGORY \nShirt,Men,7,Men\n",
         "The first row has two \"Category\" columns: \"Category\" (column 2) and \"CATEGORY\" (column 4). Keep one "
         "and try again."},
        {"Item;Priced by;Wash & Iron;priced-by\nShirt;piece;7;kg\n",
         "The first row has two \"Priced by\" columns: \"Priced by\" (column 2) and \"priced-by\" (column 4). Keep "
         "one and try again."},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            const auto p = plan(text);
            // A plan here would mean that one of the repeated headers was taken for a service, so
            // the services are shown to tell which.
            ADD_FAILURE() << "planned with services " << shell::joinTexts(p.serviceColumns, ", ");
        } catch (const PriceListFormatError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The plan

TEST_F(PriceListImportTest, RowsMatchByKeyAndTakeTheFilesValues)
{
    // Headers and names match the stock despite case, outer spaces, hyphens and "and" for "&", and
    // the plan carries the stock's spelling. "Notes" matches nothing and becomes a service,
    // although no cell under it holds a price.
    const auto p = plan("Item,Category,Priced by,wash and iron,DRY-CLEAN,Notes\n"
                        "  SHIRT ,,,7,11,\n"
                        "\n"
                        "Duvet,Bedding,piece,,,\n"
                        "Gown,, ,12,12,x\n"
                        "Kaftan,,per kg,9,zero,\n"
                        "Shirt,Men,,1,1,\n"
                        "Wash & fold,Household,Kilogram,0,8,\n"
                        "Cap,,each,,,\n");
    // Seven rows have a name, and the second Shirt is dropped, which leaves six.
    ASSERT_EQ(p.rows.size(), 6u);
    // An empty cell and an unreadable one differ. An empty cell gives an entry without an amount,
    // which means "not offered"; an unreadable cell gives no entry, so a price already there is
    // left alone.
    const std::vector<ServicePrice> shirtPrices = {{"Wash & Iron", 700}, {"Dry Clean", 1100}, {"Notes", none}};
    // A blank category or unit keeps what the item already has, here "Men" and per piece.
    EXPECT_EQ(p.rows[0], (PriceListImportRow{"Shirt", "Men", false, shirtPrices}));
    // Filled cells replace the item's own values: Household becomes Bedding, and per kg becomes
    // per piece.
    EXPECT_EQ(p.rows[1], (PriceListImportRow{"Duvet", "Bedding", false,
                                             {{"Wash & Iron", none}, {"Dry Clean", none}, {"Notes", none}}}));
    // The category cell is a single space, which counts as blank, so "Women" stays. The "x" under
    // Notes leaves no entry.
    EXPECT_EQ(p.rows[2], (PriceListImportRow{"Gown", "Women", false, {{"Wash & Iron", 1200}, {"Dry Clean", 1200}}}));
    // A new item has nothing to keep, so its blank category becomes "Clothes".
    EXPECT_EQ(p.rows[3], (PriceListImportRow{"Kaftan", "Clothes", true, {{"Wash & Iron", 900}, {"Notes", none}}}));
    EXPECT_EQ(p.rows[4], (PriceListImportRow{"Wash & fold", "Household", true, {{"Dry Clean", 800}, {"Notes", none}}}));
    EXPECT_EQ(p.rows[5], (PriceListImportRow{"Cap", "Clothes", false,
                                             {{"Wash & Iron", none}, {"Dry Clean", none}, {"Notes", none}}}));
    EXPECT_EQ(p.newItems, (std::vector<std::string>{"Kaftan", "Wash & fold", "Cap"}));
    EXPECT_EQ(p.newServices, (std::vector<std::string>{"Notes"}));
    // Runs in the order of the file's columns, with known and new services together.
    EXPECT_EQ(p.serviceColumns, (std::vector<std::string>{"Wash & Iron", "Dry Clean", "Notes"}));
    // Notes come in file order. Row 1 is the header and the blank line is not counted, so Gown is
    // row 4 although it stands on the fifth line.
    EXPECT_EQ(p.skipped,
              (std::vector<std::string>{
                  "Row 4, Notes: \"x\" is not a price; that cell is skipped.",
                  "Row 5, Dry Clean: \"zero\" is not a price; that cell is skipped.",
                  "Row 6: \"Shirt\" is in the file twice; the first one is used.",
                  "Row 7, Wash & Iron: \"0\" is not a price; that cell is skipped.",
              }));
    // Shirt dry 1050 -> 1100, Gown wash new, Kaftan wash, Wash & fold dry; Duvet's wash emptied.
    EXPECT_EQ(p.changedPrices, 4);
    // Only an emptied cell whose pair had a price counts. Duvet's Dry Clean is empty too, but
    // there was nothing to remove.
    EXPECT_EQ(p.removedPrices, 1);
}

TEST_F(PriceListImportTest, PriceCellsAreReadAsTheCountersAmountFields)
{
    // Amounts have no decimals in this currency, so a cell of 700 is 700 and 12.5 is no price.
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    struct Case {
        std::string cell;
        std::optional<std::int64_t> amount; // none: the cell is not a price
    };
    // Grouping by comma or space and the currency sign are accepted; signs, brackets, exponents,
    // formulas and trailing letters are not. The highest price is 1,000,000,000,000 and one more
    // is refused. The last two cases are the largest 64-bit integer and a number beyond it, which
    // must be refused and not wrap round into a plausible amount.
    const std::vector<Case> cases = {
        {"700", 700},
        {"1,500", 1500},
        {"1 500", 1500},
        {"\u20a61500", 1500},
        {"1000000000000", 1'000'000'000'000},
        {"-100", none},
        {"(100)", none},
        {"1e5", none},
        {"12.5", none},
        {"=100", none},
        {"100abc", none},
        {"0", none},
        {"1000000000001", none},
        {"9223372036854775807", none},
        {"99999999999999999999", none},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.cell);
        // The quotes keep a cell such as 1,500 together; without them the comma would split it
        // into two cells.
        const auto p = plan("Item,Wash & Iron\nGown,\"" + tc.cell + "\"\n");
        ASSERT_EQ(p.rows.size(), 1u);
        if (tc.amount) {
            EXPECT_EQ(p.rows[0].servicePrices, (std::vector<ServicePrice>{{"Wash & Iron", tc.amount}}));
            EXPECT_TRUE(p.skipped.empty());
        } else {
            // The service must be missing from the row altogether. An entry without an amount
            // would remove the item's price because of a typing error.
            EXPECT_TRUE(p.rows[0].servicePrices.empty());
            EXPECT_EQ(p.skipped, (std::vector<std::string>{"Row 2, Wash & Iron: \"" + tc.cell +
                                                           "\" is not a price; that cell is skipped."}));
        }
    }
    // In a currency with cents the ceiling is the same number of minor units.
    shell::setCurrentCurrency(shell::findCurrency("USD"));
    // 10000000000 dollars is 1,000,000,000,000 cents, exactly the ceiling, and one cent more is
    // refused below. 92233720368547758.07 is the largest 64-bit integer in cents.
    EXPECT_TRUE(plan("Item,Wash & Iron\nGown,10000000000\n").skipped.empty());
    EXPECT_EQ(plan("Item,Wash & Iron\nGown,92233720368547758.07\n").skipped.size(), 1u);
    EXPECT_EQ(plan("Item,Wash & Iron\nGown,10000000000.01\n").skipped.size(), 1u);
}

TEST_F(PriceListImportTest, NamesLoseControlCharactersAndAreKeptShort)
{
    // The name has 7 + 300 = 307 characters. The limit is 200, so 193 of the x remain after
    // "Agbada ".
    const std::string longName = "Agbada " + std::string(300, 'x');
    const std::string cut = "Agbada " + std::string(193, 'x');
    // The two parts holding a zero byte are built with an explicit length, 6 and 13; built from
    // the bare literal, the string would end at that byte. Both lengths must be changed along with
    // their text.
    const std::string text = std::string("Item,Category,Wash & Iron,Sta\x01rch\n") +
                             std::string("Sh\0irt", 6) + ",\x1bMen,8,\n" +          // row 2
                             "\"Kaftan\r\nlong\",Women\x7f,9,1\n" +                 // row 3
                             longName + "," + std::string(250, 'c') + ",10,\n" +     // row 4
                             longName + "y,,11,\n" +                                // row 5: the same once cut
                             "\x01\x02,,12,\n" +                                   // row 6
                             std::string("Gown,,\"12\0\",\n", 13);                  // row 7
    const auto p = plan(text);
    // Six data rows give four: row 5 equals row 4 once both are cut, and row 6 has no name left.
    ASSERT_EQ(p.rows.size(), 4u);
    // With the zero byte gone the name matches the stocked Shirt, so this row updates that item
    // and adds no second one.
    EXPECT_EQ(p.rows[0].name, "Shirt");
    EXPECT_EQ(p.rows[0].category, "Men");
    // The line break inside the quoted cell becomes a single space, so the two words don't run
    // together.
    EXPECT_EQ(p.rows[1].name, "Kaftan long");
    EXPECT_EQ(p.rows[1].category, "Women");
    EXPECT_EQ(p.rows[2].name, cut);
    EXPECT_EQ(p.rows[2].category, std::string(200, 'c'));
    EXPECT_EQ(p.rows[3].name, "Gown");
    EXPECT_EQ(p.serviceColumns, (std::vector<std::string>{"Wash & Iron", "Starch"}));
    // Two remarks on one row share a line. A name is repaired, but a price is not: 12 with a zero
    // byte in it is refused, and the message shows the cell without that byte.
    EXPECT_EQ(p.skipped,
              (std::vector<std::string>{
                  "Row 1, column 4: control characters in the service name are left out.",
                  "Row 2: control characters in the name are left out; control characters in the category are left out.",
                  "Row 3: control characters in the name are left out; control characters in the category are left out.",
                  "Row 4: the name is cut to its first 200 characters; the category is cut to its first 200 characters.",
                  "Row 5: \"" + cut + "\" is in the file twice; the first one is used.",
                  "Row 6: the name is only control characters; the row is skipped.",
                  "Row 7, Wash & Iron: \"12\" is not a price; that cell is skipped.",
              }));
    EXPECT_EQ(apply(p), none);
    run([&](sql::Connection& c) {
        std::vector<std::string> names;
        for (const auto& i : readGarmentTypes(c, GarmentTypeFilter{false, false}))
            names.push_back(i.name);
        // The cleaned and cut names are what gets stored. New items follow the stocked ones in
        // file order.
        EXPECT_EQ(names, (std::vector<std::string>{"Shirt", "Duvet", "Gown", "Kaftan long", cut}));
    });
}

TEST_F(PriceListImportTest, FormulaLikeNamesGoOutAsTextAndComeBackTheSame)
{
    // The first four begin with a character that spreadsheet programs read as the start of a
    // formula. The last already begins with an apostrophe, the mark the export uses, and must keep
    // it through the round trip.
    const std::vector<std::string> names = {"=HYPERLINK(\"http://x.example\",\"Pay\")", "+cmd|' /C calc'!A0",
                                            "-Sale shirt", "@SUM(A1)", "'=quoted"};
    // The counter gives both the id and the sort place, 10 to 14, so the new items come after the
    // three in stock and in the order of the names. The id has to be built before the counter
    // moves on.
    run([&](sql::Connection& c) {
        int n = 10;
        for (const auto& name : names) {
            const std::string id = "g-" + std::to_string(n);
            test::addItem(c, id, name, none, false, n++, "=1+1");
            test::addPrice(c, "p-" + id, id, "s-wash", 500);
        }
        test::addService(c, "s-minus", "-Starch", 3);
    });
    const std::string text = exported();
    // The leading line end ties the match to the start of a line. Inner quotes are doubled, and
    // the two empty cells at the end are Dry Clean and -Starch.
    EXPECT_NE(text.find("\r\n\"'=HYPERLINK(\"\"http://x.example\"\",\"\"Pay\"\")\",\"'=1+1\",piece,5,,\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\n\"'+cmd|' /C calc'!A0\",\"'=1+1\","), std::string::npos);
    EXPECT_NE(text.find(",\"'-Starch\"\r\n"), std::string::npos);
    // A name that has an apostrophe gets a second one. The import takes one away, so the item's
    // own is left.
    EXPECT_NE(text.find("\r\n\"''=quoted\","), std::string::npos);
    // No line of the file starts a cell with a formula character outside quotes.
    for (const auto& row : parseCsv(text))
        for (const auto& cell : row)
            EXPECT_FALSE(cell.starts_with('=') || cell.starts_with('+') || cell.starts_with('-') || cell.starts_with('@'))
                << cell;

    // No new items or services means that the names matched the stock after the added apostrophe
    // was taken off.
    const auto p = plan(text);
    EXPECT_TRUE(p.newItems.empty());
    EXPECT_TRUE(p.newServices.empty());
    EXPECT_EQ(p.changedPrices, 0);
    EXPECT_EQ(p.removedPrices, 0);
    ASSERT_EQ(p.rows.size(), 8u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Rows 0 to 2 are the stocked items, so the awkward names start at row 3.
        EXPECT_EQ(p.rows[3 + i].name, names[i]);
        EXPECT_EQ(p.rows[3 + i].category, "=1+1");
    }
    EXPECT_EQ(p.serviceColumns.back(), "-Starch");
    EXPECT_EQ(apply(p), none);
    EXPECT_EQ(exported(), text);
}

TEST_F(PriceListImportTest, PricedByCellsChooseTheUnit)
{
    // The flag is the unit expected for Duvet, which is stocked per kg. The two blank cells
    // therefore expect true: they keep the unit and don't set one.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"kg", true},     {"KG", true},     {"per kg", true}, {"Kilogram", true}, {"kilo", true},
        {"piece", false}, {"each", false},  {"pcs", false},   {"", true},          {" ", true},
    };
    for (const auto& [cell, perKg] : cases) {
        SCOPED_TRACE(cell);
        const auto p = plan("Item,Priced by,Wash & Iron\nDuvet," + cell + ",3500\nNew thing," + cell + ",100\n");
        EXPECT_EQ(p.rows.at(0).perKg, perKg);
        // A blank cell keeps per piece for a new item.
        EXPECT_EQ(p.rows.at(1).perKg, cell.find_first_not_of(' ') == std::string::npos ? false : perKg);
    }
}

TEST_F(PriceListImportTest, RepeatedColumnsAndTheItemColumnsPlace)
{
    // The item column may stand anywhere and may be called Name. Both starch headers lead to one
    // service under the first spelling, yet they stay two entries in the column list.
    const auto p = plan("Wash & Iron;Name;Starch;starch;Dry Clean\n7;Shirt;1;;10.50\n");
    EXPECT_EQ(p.serviceColumns, (std::vector<std::string>{"Wash & Iron", "Starch", "Starch", "Dry Clean"}));
    EXPECT_EQ(p.newServices, (std::vector<std::string>{"Starch"}));
    ASSERT_EQ(p.rows.size(), 1u);
    // When two columns mean the same service the later one decides, even if its cell is empty: 1
    // and then nothing leaves Starch without an amount.
    EXPECT_EQ(p.rows[0].servicePrices,
              (std::vector<ServicePrice>{{"Wash & Iron", 700}, {"Starch", none}, {"Dry Clean", 1050}}));
    EXPECT_EQ(p.changedPrices, 1);
}

TEST_F(PriceListImportTest, PreviewTexts)
{
    // Shirt and Duvet are in stock and A to V are 22 new names. Prices come from Shirt and from A
    // to M, 1 + 13 = 14, and Duvet's empty cell removes one. N to V give nine unreadable cells and
    // the second V is a duplicate, which makes ten notes.
    auto p = plan("Item,Wash & Iron,Starch\nShirt,800,\nDuvet,,\nA,1,\nB,1,\nC,1,\nD,1,\nE,1,\nF,1,\nG,1,\nH,1,"
                  "\nI,1,\nJ,1,\nK,1,\nL,1,\nM,1,\nN,x,\nO,x,\nP,x,\nQ,x,\nR,x,\nS,x,\nT,x,\nU,x,\nV,x,\nV,1,\n");
    EXPECT_EQ(importItemsLine(p), "24 items: 22 new, 2 already in your list.");
    EXPECT_EQ(importPricesLine(p), "14 prices set or changed, 1 removed (empty cells: not offered).");
    EXPECT_EQ(importServicesLine(p), "Services in the file: Wash & Iron, Starch.");
    EXPECT_EQ(importNewServicesLine(p), "New services to add: Starch.");
    // Twelve names are written out and the rest counted: 22 - 12 = 10.
    EXPECT_EQ(importNewItemsLine(p), "New items: A, B, C, D, E, F, G, H, I, J, K, L and 10 more.");
    const auto skipped = importSkippedLines(p);
    // Eight notes and a closing line for the others: 10 - 8 = 2.
    ASSERT_EQ(skipped.size(), 9u);
    EXPECT_EQ(skipped.front(), "• Row 17, Wash & Iron: \"x\" is not a price; that cell is skipped.");
    EXPECT_EQ(skipped.back(), "and 2 more");

    // One of a thing is never counted in the plural.
    PriceListImport one = p;
    // Trims a copy of the plan by hand to reach the singular forms. The lines are made from the
    // plan's lists and counts alone, so no second file is needed.
    one.rows.resize(1);
    one.newItems.clear();
    one.changedPrices = 1;
    one.removedPrices = 0;
    EXPECT_EQ(importItemsLine(one), "1 item: 0 new, 1 already in your list.");
    EXPECT_EQ(importPricesLine(one), "1 price set or changed.");

    p = plan("Item,Wash & Iron\nShirt,7\n");
    // Seven dollars is Shirt's present price, so nothing counts as changed.
    EXPECT_EQ(importPricesLine(p), "0 prices set or changed.");
    EXPECT_EQ(importNewServicesLine(p), "");
    EXPECT_EQ(importNewItemsLine(p), "");
    EXPECT_TRUE(importSkippedLines(p).empty());
    const auto missing = run([&](sql::Connection& c) { return garmentTypesNotInFile(p, readLive(c).items); });
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(removeMissingTitle(missing.size()), "Remove the 2 items that aren't in the file");
    EXPECT_EQ(removeMissingSubtitle(missing),
              "Use this when the file is your whole price list, e.g. Duvet, Gown. Old orders keep them.");
    // Four entries show the cut after three names; the names may repeat because the text only
    // lists them.
    std::vector<db::GarmentType> four(4, missing[0]);
    EXPECT_EQ(removeMissingSubtitle(four),
              "Use this when the file is your whole price list, e.g. Duvet, Duvet, Duvet…. Old orders keep them.");
    // The argument tells whether missing items are to be removed. If so, the note no longer says
    // that items stay as they are.
    EXPECT_EQ(importClosingNote(false),
              "Items and services not in the file stay as they are. Express prices follow your express options.");
    EXPECT_EQ(importClosingNote(true), "Services not in the file stay as they are. Express prices follow your express options.");
    EXPECT_EQ(priceListImportedMessage(p), "Price list imported: 1 items.");
}

TEST_F(PriceListImportTest, ReadingAFileGivesThePlanOrOneMessage)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string refusal;
    };
    // One byte over the limit and exactly at it, both filled up with spaces. In the second text
    // the spaces form a last line that counts as blank, so the file still plans.
    std::string big = "Item,Wash & Iron\n";
    big.resize(static_cast<std::size_t>(kMaxPriceListFileBytes) + 1, ' ');
    std::string justFits = "Item,Wash & Iron\nShirt,7\n";
    justFits.resize(static_cast<std::size_t>(kMaxPriceListFileBytes), ' ');
    // In the Windows code page case the byte E9 is followed by a comma. UTF-8 needs continuation
    // bytes there, so the text is not valid.
    const std::vector<Case> cases = {
        {"too big", big, std::string(kPriceListFileTooBig)},
        {"just fits", justFits, ""},
        {"Windows code page", "Item,Wash & Iron\nCaf\xE9,7\n", std::string(kNotUtf8PriceListFile)},
        {"no item column", "Thing,Wash & Iron\nShirt,7\n", std::string(kNoItemColumn)},
        {"quote never closed", "Item,Wash & Iron\n\"Shirt,7\n", std::string(kUnreadablePriceListFile)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Unlike planning directly, reading a file throws nothing for these faults: it hands back
        // the message as its refusal.
        const auto reading = run([&](sql::Connection& c) {
            const auto live = readLive(c);
            return readPriceListFile(tc.bytes, live.items, live.services, live.prices);
        });
        EXPECT_EQ(reading.refusal, tc.refusal);
        // A reading has either a plan or a refusal, never both or neither.
        EXPECT_EQ(reading.plan.has_value(), tc.refusal.empty());
        if (reading.plan) {
            // The one accepted file names only Shirt, so Duvet and Gown are reported as missing
            // from it.
            ASSERT_EQ(reading.notInFile.size(), 2u);
            EXPECT_EQ(reading.notInFile[0].name, "Duvet");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST_F(PriceListImportTest, AnUnchangedExportImportsAsNoChange)
{
    const std::string text = exported();
    // Cents appear only where there are some: 700 is written as 7 and 1050 as 10.50. A pair
    // without a price gives an empty cell.
    EXPECT_EQ(text, kBom +
                        "Item,Category,Priced by,Wash & Iron,Dry Clean\r\n"
                        "Shirt,Men,piece,7,10.50\r\n"
                        "Duvet,Household,kg,35,\r\n"
                        "Gown,Women,piece,,12\r\n");
    const auto p = plan(text);
    EXPECT_TRUE(p.newItems.empty());
    EXPECT_TRUE(p.newServices.empty());
    EXPECT_TRUE(p.skipped.empty());
    EXPECT_EQ(p.changedPrices, 0);
    EXPECT_EQ(p.removedPrices, 0);

    // The log is emptied before the snapshot and again after the import, so that the import's own
    // entry does not count as a difference.
    const auto before = run([](sql::Connection& c) {
        c.execute("DELETE FROM activity_log");
        return test::snapshotDatabase(c);
    });
    // Moves the clock so that a row written again with the same values could still be told by its
    // time.
    clock.advance(60'000);
    // At 50 percent a recalculated express price would differ from the stored one, for instance
    // 1575 for the shirt's 1050 where 1100 is stored. The comparison below therefore also shows
    // that an unchanged price keeps its express price.
    EXPECT_EQ(apply(p, expressAt(50)), none);
    auto after = run([](sql::Connection& c) {
        EXPECT_EQ(test::activityEntries(c), (Entries{{"price", "Imported the price list: 3 items (0 new), 0 prices set"}}));
        c.execute("DELETE FROM activity_log");
        return test::snapshotDatabase(c);
    });
    // The entry is queued for sync like every change; nothing else was written.
    after.erase("sync_outbox");
    auto expected = before;
    expected.erase("sync_outbox");
    EXPECT_EQ(after, expected);
}

TEST_F(PriceListImportTest, TheExportTakesHiddenItemsButNotDeletedOnesOrServices)
{
    // The price given to the hidden Cap belongs to a deleted service, so Cap gets a line but no
    // amount on it.
    run([](sql::Connection& c) {
        test::addItem(c, "g-hidden", "Cap", none, false, 9, "Accessories");
        db::GarmentTypesCompanion hide;
        hide.active = false;
        c.update(hide, "id = 'g-hidden'");
        test::addItem(c, "g-gone", "Tie", test::kNowSeconds - 100, false, 10);
        test::addService(c, "s-gone", "Starch", 3, test::kNowSeconds - 100);
        test::addPrice(c, "p9", "g-hidden", "s-gone", 100);
    });
    EXPECT_EQ(exported(), kBom +
                              "Item,Category,Priced by,Wash & Iron,Dry Clean\r\n"
                              "Shirt,Men,piece,7,10.50\r\n"
                              "Duvet,Household,kg,35,\r\n"
                              "Gown,Women,piece,,12\r\n"
                              "Cap,Accessories,piece,,\r\n");
}

// The export reads the prices on its own path: removed prices and prices of removed items or
// services must come out as in the list the screens read.
TEST_F(PriceListImportTest, TheExportLeavesRemovedPricesOutAsTheReadListDoes)
{
    // One case for each way a price can drop out: p5 and p4 are removed themselves, p6 belongs to
    // a removed item and p7 to a removed service. p3 is removed and then set again at 3600, so it
    // must come out as 36.
    run([](sql::Connection& c) {
        test::addPrice(c, "p5", "g-gown", "s-wash", 900, test::kNowSeconds - 100);
        test::addItem(c, "g-gone", "Tie", test::kNowSeconds - 100, false, 10);
        test::addPrice(c, "p6", "g-gone", "s-wash", 300);
        test::addService(c, "s-gone", "Starch", 3, test::kNowSeconds - 100);
        test::addPrice(c, "p7", "g-shirt", "s-gone", 200);
        // A price removed and set again is live under its old row.
        c.execute("UPDATE prices SET deleted_at = ? WHERE id = 'p3'", {test::kNowSeconds - 50});
        c.execute("UPDATE prices SET deleted_at = NULL, normal = 3600 WHERE id = 'p3'");
        c.execute("UPDATE prices SET deleted_at = ? WHERE id = 'p4'", {test::kNowSeconds - 50});
    });
    EXPECT_EQ(exported(), kBom +
                              "Item,Category,Priced by,Wash & Iron,Dry Clean\r\n"
                              "Shirt,Men,piece,7,10.50\r\n"
                              "Duvet,Household,kg,36,\r\n"
                              "Gown,Women,piece,,\r\n");
    // The export and the writer fed from the read list must agree, so a change to one of them has
    // to be made in the other.
    EXPECT_EQ(exported(), run([](sql::Connection& c) {
                  const auto live = readLive(c);
                  return priceListCsv(live.items, live.services, live.prices);
              }));
}

TEST_F(PriceListImportTest, APriceThatIsNotAWholeAmountStopsTheExport)
{
    // Only a damaged file holds one; the export must not write it as another number.
    run([](sql::Connection& c) { c.execute("UPDATE prices SET normal = 1.5 WHERE id = 'p3'"); });
    EXPECT_THROW(exported(), std::runtime_error);
}

// Generated shops with awkward names (quotes, commas, line breaks, formula starts, non-Latin
// letters), removed rows, prices of removed items and services, negative and odd amounts, prices stored
// out of the list's order: the
// export of the connection is byte for byte the text written from the list the screens read.
TEST_F(PriceListImportTest, TheExportOfGeneratedShopsIsTheTextOfTheReadList)
{
    // Few names for many rows, so duplicates are likely, and one name is empty. Rows can then be
    // told apart by id alone.
    const std::vector<std::string> names = {"Shirt",      "Agbada, long", "Say \"hi\"", "=SUM(A1)", "-dash",
                                            "+plus",      "@at",          "Ìró àti bùbá", "Line\nbreak", "",
                                            "'quoted",    "Tab\there",    "Сорочка",     "a,b\"c"};
    // The shops follow each other in one database. The seed is part of the new ids so that a later
    // shop's rows don't clash with an earlier one's.
    struct Shop {
        unsigned seed;
        const char* currency;
    };
    for (const Shop shop : {Shop{1, "USD"}, Shop{2, "NGN"}, Shop{3, "USD"}, Shop{4, "JPY"}}) {
        SCOPED_TRACE(std::to_string(shop.seed) + " " + shop.currency);
        shell::setCurrentCurrency(shell::findCurrency(shop.currency));
        // A fixed seed makes the same build draw the same shop again, so a failure can be repeated
        // from the traced seed.
        std::mt19937 random(shop.seed);
        const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        run([&](sql::Connection& c) {
            // Items and services of earlier shops stay, but their prices go, so that a stocked
            // pair is not priced twice.
            c.execute("DELETE FROM prices");
            std::vector<std::string> items{"g-shirt", "g-duvet", "g-gown"};
            std::vector<std::string> services{"s-wash", "s-dry"};
            // About one item in eight is removed and one in four is per kg. Sort places run only
            // from 0 to 4, so 24 items must share them and the order of ties is tested too.
            for (int i = 0; i < 24; ++i) {
                const std::optional<std::int64_t> removed =
                    pick(8) == 0 ? std::optional<std::int64_t>(test::kNowSeconds - 100) : std::nullopt;
                items.push_back(test::addItem(c, "g" + std::to_string(shop.seed) + "-" + std::to_string(i),
                                              names[pick(names.size())] + (pick(2) ? std::to_string(i) : ""),
                                              removed, pick(4) == 0, static_cast<std::int64_t>(pick(5)),
                                              names[pick(names.size())]));
            }
            for (int s = 0; s < 5; ++s) {
                const std::optional<std::int64_t> removed =
                    pick(5) == 0 ? std::optional<std::int64_t>(test::kNowSeconds - 100) : std::nullopt;
                services.push_back(test::addService(c, "s" + std::to_string(shop.seed) + "-" + std::to_string(s),
                                                    names[pick(names.size())], static_cast<std::int64_t>(pick(3)),
                                                    removed));
            }
            // Each pair at most once, about two in three of them priced.
            std::vector<std::pair<std::string, std::string>> pairs;
            // Removed items and services take part as well, so some prices hang on rows that the
            // export has to leave out.
            for (const auto& item : items)
                for (const auto& service : services)
                    if (pick(3) != 0)
                        pairs.emplace_back(item, service);
            std::shuffle(pairs.begin(), pairs.end(), random);
            for (std::size_t p = 0; p < pairs.size(); ++p) {
                // Runs from -2500 to 7500 in steps of 1250, with 7 added about one time in three:
                // a draw of 3 gives 1250, or 1257 with the extra. Zero and negative amounts occur,
                // which the import would refuse but the export must still write.
                const std::int64_t normal = static_cast<std::int64_t>(pick(9)) * 1250 - 2500 + (pick(3) == 0 ? 7 : 0);
                const std::optional<std::int64_t> removed =
                    pick(6) == 0 ? std::optional<std::int64_t>(test::kNowSeconds - 50) : std::nullopt;
                test::addPrice(c, "p" + std::to_string(shop.seed) + "-" + std::to_string(p), pairs[p].first,
                               pairs[p].second, normal, removed);
            }
        });
        const std::string text = exported();
        EXPECT_EQ(text, run([](sql::Connection& c) {
                      const auto live = readLive(c);
                      return priceListCsv(live.items, live.services, live.prices);
                  }));
        // And the text as the file's form has it, cell by cell from the read list.
        const auto live = run([](sql::Connection& c) { return readLive(c); });
        // Leaves the quoting to csvField and ends the last line with CR LF too, as the export
        // does.
        const auto line = [](const std::vector<std::string>& cells) {
            std::string out;
            for (std::size_t i = 0; i < cells.size(); ++i)
                out += (i ? "," : "") + csvField(cells[i]);
            return out + "\r\n";
        };
        std::vector<std::string> header{"Item", "Category", "Priced by"};
        for (const auto& service : live.services)
            header.push_back(service.name);
        std::string expected = kBom + line(header);
        for (const auto& item : live.items) {
            std::vector<std::string> cells{item.name, item.category, item.perKg ? "kg" : "piece"};
            for (const auto& service : live.services) {
                // Looks the pair up without adding it. A missing price must give an empty cell,
                // whereas a stored zero is written as an amount.
                const auto price = live.prices.find({item.id, service.id});
                cells.push_back(price == live.prices.end() ? std::string() : shell::amountInputText(price->second.normal));
            }
            expected += line(cells);
        }
        EXPECT_EQ(text, expected);
    }
}

TEST_F(PriceListImportTest, FilesAsSpreadsheetProgramsSaveThemImportToTheSamePrices)
{
    const auto original = run([](sql::Connection& c) { return offered(c); });
    // The same prices in four dialects. They differ in separator, line end, quoting, byte order
    // mark, currency sign and decimals (7, 7.00 and $7), and none of that may count as a change.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"exported", exported()},
        {"no BOM, LF, no final line end",
         "Item,Category,Priced by,Wash & Iron,Dry Clean\nShirt,Men,piece,7,10.5\nDuvet,Household,kg,35,\nGown,Women,piece,,12"},
        {"semicolons, CR LF, quoted cells",
         kBom + "\"Item\";\"Category\";\"Priced by\";\"Wash & Iron\";\"Dry Clean\"\r\n\"Shirt\";\"Men\";\"piece\";\"7.00\";"
                "\"10.50\"\r\n\"Duvet\";\"Household\";\"kg\";\"35\";\"\"\r\n\"Gown\";\"Women\";\"piece\";;\"12.0\"\r\n"},
        {"CR only with a blank line",
         "Item,Category,Priced by,Wash & Iron,Dry Clean\r\rShirt,Men,piece,$7,$10.50\rDuvet,Household,kg,35.00,\rGown,Women,"
         "piece,,12\r"},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        const auto p = plan(text);
        EXPECT_EQ(p.changedPrices, 0);
        EXPECT_EQ(p.removedPrices, 0);
        EXPECT_TRUE(p.skipped.empty());
        // The files are applied one after another to the same stock, so a price altered by one
        // would also show in those after it. Express prices are part of the comparison and must
        // not move to 50 percent.
        EXPECT_EQ(apply(p, expressAt(50)), none);
        EXPECT_EQ(run([](sql::Connection& c) { return offered(c); }), original);
    }
}

// ---------------------------------------------------------------------------------------------
// The apply

TEST_F(PriceListImportTest, AppliesItemsServicesAndPricesInOneGo)
{
    // Starch stands in two columns and the later one decides. Shirt's 1 is followed by an empty
    // cell and ends without a price; Kaftan's empty cell is followed by 2 and ends at 200.
    const auto p = plan("Item,Category,Priced by,Wash & Iron,Dry Clean,Starch,STARCH\n"
                        "shirt,,,8,10.50,1,\n"
                        "Duvet,Bedding,piece,,,,\n"
                        "Kaftan,,kg,9,,,2\n");
    clock.advance(60'000);
    EXPECT_EQ(apply(p, expressAt(50)), none);
    run([&](sql::Connection& c) {
        const auto live = readLive(c);
        std::vector<std::string> services;
        for (const auto& s : live.services)
            services.push_back(s.name + "/" + std::to_string(s.turnaroundHours) + "/" + std::to_string(s.expressHours) +
                               "/" + std::to_string(s.sort));
        // A new service gets 48 hours, 24 for express, and the sort place after the existing ones.
        EXPECT_EQ(services, (std::vector<std::string>{"Wash & Iron/48/24/1", "Dry Clean/48/24/2", "Starch/48/24/3"}));
        std::vector<std::string> items;
        for (const auto& i : live.items)
            items.push_back(i.name + "/" + i.category + "/" + (i.perKg ? "kg" : "piece"));
        // Gown is not in the file and stays as it was. Kaftan, being new, comes last.
        EXPECT_EQ(items, (std::vector<std::string>{"Shirt/Men/piece", "Duvet/Bedding/piece", "Gown/Women/piece",
                                                   "Kaftan/Clothes/kg"}));
        // Express is the normal price plus half: 800 gives 1200, 900 gives 1350 and 200 gives 300.
        // Gown was not in the file, so it keeps its old express price as well.
        EXPECT_EQ(offered(c), (Offered{{{"Shirt", "Wash & Iron"}, {800, 1200}},
                                       {{"Shirt", "Dry Clean"}, {1050, 1100}}, // unchanged: keeps its express
                                       {{"Kaftan", "Wash & Iron"}, {900, 1350}},
                                       {{"Kaftan", "Starch"}, {200, 300}},
                                       {{"Gown", "Dry Clean"}, {1200, 1250}}}));
        // The removed price keeps its row for the pair.
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p3"), test::kNowSeconds + 60);
        // An import writes one entry for the whole file, not one for each price.
        EXPECT_EQ(test::activityEntries(c),
                  (Entries{{"price", "Imported the price list: 3 items (1 new), 4 prices set, 1 removed, new services "
                                     "Starch"}}));
    });
}

TEST_F(PriceListImportTest, ExpressPricesFollowTheFirstVisibleOption)
{
    struct Case {
        const char* name;
        shell::SpeedOptions speeds;
        std::int64_t express;
    };
    // Without a visible option express equals normal. In the last case the hidden 100 percent is
    // passed over and 30 percent is used: 700 + 210 = 910, which comes out as 950, the next
    // multiple of 50.
    const std::vector<Case> cases = {
        {"no options", {}, 700},
        {"only a hidden one", expressAt(50, true), 700},
        {"50 percent", expressAt(50), 1050},
        {"first visible after a hidden one",
         {shell::SpeedOption{"old", "Old", 100, none, none, true}, shell::SpeedOption{"same", "Same day", 30, none, none, false}},
         950},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto p = plan("Item,Wash & Iron\nGown,7\n");
        EXPECT_EQ(apply(p, tc.speeds), none);
        EXPECT_EQ(run([](sql::Connection& c) { return offered(c); }).at({"Gown", "Wash & Iron"}),
                  (std::pair<std::int64_t, std::int64_t>{700, tc.express}));
        // Takes the row away for the next case. With 700 still stored the next import would see no
        // change and keep the express price of the case before.
        run([](sql::Connection& c) { c.execute("DELETE FROM prices WHERE garment_type_id = 'g-gown' AND service_id = 's-wash'"); });
    }
}

TEST_F(PriceListImportTest, RemovingItemsNotInTheFileDeletesAndLogsEach)
{
    // Shirt is unchanged and Suit is new, so Duvet and Gown are the ones missing from the file.
    const auto p = plan("Item,Wash & Iron\nShirt,7\nSuit,20\n");
    clock.advance(60'000);
    EXPECT_EQ(apply(p, {}, true), none);
    run([](sql::Connection& c) {
        EXPECT_EQ(test::deletedSeconds(c, "garment_types", "g-duvet"), test::kNowSeconds + 60);
        EXPECT_EQ(test::deletedSeconds(c, "garment_types", "g-gown"), test::kNowSeconds + 60);
        // Deleting an item takes its price along, at the same time stamp.
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p4"), test::kNowSeconds + 60);
        EXPECT_EQ(test::deletedSeconds(c, "garment_types", "g-shirt"), none);
        // Each deleted item has its own entry, written before the summary. The one price set is
        // Suit's.
        EXPECT_EQ(test::activityEntries(c),
                  (Entries{{"price", "Deleted Duvet from the price list"},
                           {"price", "Deleted Gown from the price list"},
                           {"price", "Imported the price list: 2 items (1 new, 2 not in the file deleted), 1 price set"}}));
    });
}

TEST_F(PriceListImportTest, ARowMatchingADeletedItemAddsANewOne)
{
    // Deleted before the plan is made, so the item is absent from the live lists and its name
    // counts as new.
    run([](sql::Connection& c) { test::addItem(c, "g-old", "Tie", test::kNowSeconds - 100); });
    const auto p = plan("Item,Wash & Iron\nTie,4\n");
    EXPECT_EQ(p.newItems, (std::vector<std::string>{"Tie"}));
    EXPECT_EQ(apply(p), none);
    run([](sql::Connection& c) {
        // There is exactly one live Tie, and the old row stays deleted: the import does not bring
        // it back.
        EXPECT_EQ(c.select<db::GarmentType>("WHERE name = 'Tie' AND deleted_at IS NULL").size(), 1u);
        EXPECT_TRUE(test::deletedSeconds(c, "garment_types", "g-old").has_value());
    });
}

TEST_F(PriceListImportTest, OnlyManagersAndOwnersImport)
{
    // The plan would change a price and add an item and a service, and below it is applied with
    // removal on, so a write before the role check would show in the snapshot.
    const auto p = plan("Item,Wash & Iron,Starch\nShirt,9,1\nKaftan,9,1\n");
    const std::vector<test::RoleCase> refused = {
        {"nobody signed in", none}, {"cashier", "cashier"}, {"inactive owner", "owner", false}};
    for (const auto& rc : refused) {
        SCOPED_TRACE(rc.name);
        // The user is added before the snapshot is taken, so that their own row is not seen as a
        // change.
        const auto actor = run([&](sql::Connection& c) { return test::addUserOf(c, rc); });
        const auto before = run([](sql::Connection& c) { return test::snapshotDatabase(c); });
        // Calls the import directly because the helper always acts as the manager.
        EXPECT_EQ(run([&](sql::Connection& c) { return applyPriceListImport(c, p, {}, actor, true); }),
                  std::string(kOnlyManagerChangesPrices));
        EXPECT_EQ(run([](sql::Connection& c) { return test::snapshotDatabase(c); }), before);
    }
}

TEST_F(PriceListImportTest, AFailureLeavesNothingImported)
{
    const auto p = plan("Item,Wash & Iron,Starch\nShirt,9,1\nKaftan,9,1\n");
    const auto before = run([](sql::Connection& c) { return test::snapshotDatabase(c); });
    // The error has to leave the callback, since that is how run learns that the work failed and
    // must not be kept.
    EXPECT_THROW(run([&](sql::Connection& c) {
                     // Fails the first statement that touches the activity log, in the middle of
                     // the import's work. 13 is SQLite's code for a full database or disk.
                     c.setStatementHook([](std::string_view sqlText) {
                         if (sqlText.find("activity_log") != std::string_view::npos)
                             throw sql::SqlError(13, "database or disk is full");
                     });
                     std::optional<std::string> result;
                     // The hook is cleared on both ways out. Left in place, it would also fail
                     // later statements that mention the log, and the snapshot below has to read
                     // the database.
                     try {
                         result = applyPriceListImport(c, p, {}, manager, true);
                     } catch (...) {
                         c.setStatementHook({});
                         throw;
                     }
                     c.setStatementHook({});
                     return result;
                 }),
                 sql::SqlError);
    // Equal snapshots mean that nothing remains of the new service, the new item, the prices or
    // the removals.
    EXPECT_EQ(run([](sql::Connection& c) { return test::snapshotDatabase(c); }), before);
}

} // namespace
