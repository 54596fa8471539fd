/*
 * Covers the price list as a CSV file in both directions. Writing turns items, services and prices
 * into cells behind a byte order mark, with CR LF line ends; reading has a UTF-8 check in
 * decodeCsvFile and a splitter in parseCsv. csvField puts a guard before text that a spreadsheet
 * would run, and formulaUnguarded takes it off again. The Csv fixture serves the tests of writing,
 * since prices depend on the current currency; that is shared state, set to NGN before each test.
 */
#include "pricing/price_list_csv.h"

#include "pricing/price_list_cells.h"

#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimeZone>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::pricing;

// The UTF-8 byte order mark, by which Excel recognises the file as UTF-8. Exported files start
// with it, while files that are read may come without it.
const std::string kBom = "\xEF\xBB\xBF";

db::GarmentType item(std::string id, std::string name, std::string category = "Clothes", bool perKg = false)
{
    db::GarmentType g;
    g.id = std::move(id);
    g.name = std::move(name);
    g.category = std::move(category);
    g.perKg = perKg;
    return g;
}

db::Service service(std::string id, std::string name)
{
    db::Service s;
    s.id = std::move(id);
    s.name = std::move(name);
    return s;
}

// The express price is twice the normal one, so an export that picked the wrong field would show a
// different number. A deleted price keeps its amounts and differs only in having a deleted time.
db::Price price(const std::string& item, const std::string& service, std::int64_t normal, bool deleted = false)
{
    db::Price p;
    p.garmentTypeId = item;
    p.serviceId = service;
    p.normal = normal;
    p.express = normal * 2;
    if (deleted)
        p.deletedAt = sql::DateTime::fromSeconds(1);
    return p;
}

class Csv : public ::testing::Test {
protected:
    // As a member it is built before SetUp changes the currency and destroyed after the test has
    // ended.
    test::KeepCurrencyAndCountry keep;
    void useCurrency(const char* code) { shell::setCurrentCurrency(shell::findCurrency(code)); }
    void SetUp() override { useCurrency("NGN"); }
};

// ---------------------------------------------------------------------------------------------
// Cells and keys

TEST(CsvCells, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    // A comma, a quote, CR or LF forces quotes, and quotes inside are doubled; semicolons and
    // outer spaces do not. Text starting with =, +, -, @, tab or CR gets an apostrophe and is
    // quoted even without a comma. A cell that already reads '=x gets one more apostrophe, so that
    // reading can remove one and return the original. Only the start counts: a=b stays plain.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Shirt", "Shirt"},
        {"", ""},
        {"Suit, 2-piece", "\"Suit, 2-piece\""},
        {"The \"best\" one", "\"The \"\"best\"\" one\""},
        {"a,\"b\"", "\"a,\"\"b\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"semi;colon", "semi;colon"},
        {"  spaced  ", "  spaced  "},
        // What a spreadsheet would run goes out as quoted text with an apostrophe first.
        {"=HYPERLINK(\"http://x.example\",\"Pay\")", "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"Pay\"\")\""},
        {"+cmd|' /C calc'!A0", "\"'+cmd|' /C calc'!A0\""},
        {"-Shirt", "\"'-Shirt\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tTab", "\"'\tTab\""},
        {"\rCR", "\"'\rCR\""},
        {"'=x", "\"''=x\""},
        {"'plain", "'plain"},
        {"a=b", "a=b"},
        {"Shirt -", "Shirt -"},
    };
    for (const auto& [cell, written] : cases) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(csvField(cell), written);
    }
}

TEST(CsvCells, AGuardedCellReadsBackAsWritten)
{
    // The guard has to cancel out for names with apostrophes of their own too: '=x goes out as
    // ''=x and loses just one on the way back, while 'x gets no guard and loses nothing.
    for (const std::string cell : {"=1+1", "+1", "-1", "@x", "\tx", "\rx", "'=x", "''+x", "'x", "x'", "Shirt", ""}) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(formulaUnguarded(formulaGuarded(cell)), cell);
        // The x in the second column keeps the row when the cell is empty, because parseCsv drops
        // rows that are blank throughout.
        const auto rows = parseCsv("Item\n" + csvField(cell) + ",x\n");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(formulaUnguarded(rows[1][0]), cell);
    }
    // An apostrophe typed before a name that starts like a formula is taken as the guard.
    EXPECT_EQ(formulaUnguarded("'-5 off"), "-5 off");
    // T does not start a formula, so this apostrophe is part of the name and stays.
    EXPECT_EQ(formulaUnguarded("'Tis"), "'Tis");
}

TEST(CsvCells, KeysMatchNamesWrittenDifferently)
{
    // Case is folded, & becomes the word and, and a run of spaces or punctuation becomes one
    // space, with none left at the ends: "Kids' top (x2)" gives "kids top x2". A name made only of
    // punctuation gives an empty key, so such names cannot be told apart by key. Full-width
    // letters and digits turn into the plain ones, and ß becomes ss, so a key can have more
    // letters than its name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Wash & Iron", "wash and iron"},
        {"wash and iron", "wash and iron"},
        {"  WASH-AND-IRON  ", "wash and iron"},
        {"Wash&Iron", "wash and iron"},
        {"&", "and"},
        {"---", ""},
        {"", ""},
        {"Kids' top (x2)", "kids top x2"},
        {"Priced by", "priced by"},
        {"Item Name", "item name"},
        {"A_b~c|d 1.5", "a b c d 1 5"},
        // Letters of every script are letters, folded and in one Unicode form.
        {"Café crème", "café crème"},
        {"Cafe\u0301 CRE\u0300ME", "café crème"},
        {"Рубашка", "рубашка"},
        {"  РУБАШКА (белая) ", "рубашка белая"},
        {"Брюки", "брюки"},
        {"قميص", "قميص"},
        {"إزار", "إزار"},
        {"\u0627\u0655\u0632\u0627\u0631", "إزار"},
        {"غسيل وكي", "غسيل وكي"},
        {"衬衫", "衬衫"},
        {"衬衫（长袖）", "衬衫 长袖"},
        {"西装·两件套", "西装 两件套"},
        {"ＳＨＩＲＴ　２", "shirt 2"},
        {"Straße", "strasse"},
        {"STRAẞE", "strasse"},
        {"हिंदी कुर्ता", "हिंदी कुर्ता"},
        {"Shirt & Рубашка/衬衫", "shirt and рубашка 衬衫"},
        {"«»—", ""},
    };
    for (const auto& [text, key] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(priceListKey(text), key);
    }
}

TEST(CsvCells, SamplePricesFollowTheService)
{
    struct Case {
        const char* service;
        std::int64_t base;
        std::int64_t price;
    };
    // Results are rounded to the nearest 50 with halves going up, so a base of 25 gives 50 and 24
    // gives 0. Dry Clean takes 1.6 times the base: 700 makes 1,120, rounded to 1,100, and 400
    // makes 640, rounded to 650. Iron Only takes half, as do the bare names Iron and WASH, while
    // Steam iron keeps the full base.
    const std::vector<Case> cases = {
        {"Wash & Iron", 700, 700},  {"Dry Clean", 700, 1100}, {"Iron Only", 700, 350}, {"Dry Clean", 400, 650},
        {"Wash & Iron", 400, 400},  {"Iron Only", 400, 200},  {"Laundry", 1000, 1600}, {"Iron", 700, 350},
        {"WASH", 500, 250},         {"Steam iron", 700, 700}, {"Wash only", 1500, 750}, {"Iron only", 100, 50},
        {"Wash & Iron", 25, 50},    {"Wash & Iron", 24, 0},   {"Dry", 3500, 5600},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.service) + " " + std::to_string(tc.base));
        EXPECT_EQ(samplePrice(tc.service, tc.base), tc.price);
    }
}

// ---------------------------------------------------------------------------------------------
// The written files

TEST_F(Csv, ExportWritesExactBytes)
{
    useCurrency("USD");
    // The names hold a comma, quotes, a semicolon and outer spaces, and one service has a comma,
    // so quoting is checked in the header as well as in the rows.
    const std::vector<db::GarmentType> items = {item("g1", "Shirt", "Men"), item("g2", "Suit, \"best\"", "Men"),
                                                item("g3", " Duvet;big ", "Household", true)};
    const std::vector<db::Service> services = {service("s1", "Wash & Iron"), service("s2", "Dry, clean")};
    // In USD the stored amounts are cents: 1050 is written as 10.50 and 5 as 0.05, while 700
    // becomes a bare 7. The deleted price of g2 leaves an empty cell, just like a price that was
    // never set.
    const PriceMap prices = {{{"g1", "s1"}, price("g1", "s1", 700)},
                             {{"g1", "s2"}, price("g1", "s2", 1050)},
                             {{"g2", "s2"}, price("g2", "s2", 2000, true)},
                             {{"g3", "s1"}, price("g3", "s1", 5)}};
    EXPECT_EQ(priceListCsv(items, services, prices),
              kBom +
                  "Item,Category,Priced by,Wash & Iron,\"Dry, clean\"\r\n"
                  "Shirt,Men,piece,7,10.50\r\n"
                  "\"Suit, \"\"best\"\"\",Men,piece,,\r\n"
                  " Duvet;big ,Household,kg,0.05,\r\n");
}

TEST_F(Csv, EmptyShopsExportTheHeaderOnly)
{
    EXPECT_EQ(priceListCsv({}, {service("s1", "Wash")}, {}), kBom + "Item,Category,Priced by,Wash\r\n");
    // Without services the three fixed columns remain, and the row ends after them with no
    // trailing comma.
    EXPECT_EQ(priceListCsv({item("g1", "Shirt")}, {}, {}), kBom + "Item,Category,Priced by\r\nShirt,Clothes,piece\r\n");
}

TEST_F(Csv, TemplateHasSeventeenExampleRows)
{
    const std::string text =
        priceListTemplateCsv({service("s1", "Wash & Iron"), service("s2", "Dry Clean"), service("s3", "Iron Only")});
    ASSERT_TRUE(text.starts_with(kBom));
    std::vector<std::string> lines;
    std::size_t start = kBom.size();
    // Splits at CR LF only, so a lone LF would stay inside a line and fail the comparisons. After
    // the last pair start equals the text size; an unfinished last line would leave it short.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line ends with CR LF";
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "Item,Category,Priced by,Wash & Iron,Dry Clean,Iron Only");
    EXPECT_EQ(lines[1], "Shirt,Men,piece,700,1100,350");
    EXPECT_EQ(lines[10], "Kids' top,Children,piece,400,650,200");
    // The price cells follow samplePrice: with a base of 800, Dry Clean is 1,280, rounded to
    // 1,300, and Iron Only is 400.
    EXPECT_EQ(lines[14], "Wash & fold,Household,kg,800,1300,400");
    EXPECT_EQ(lines[16], "Cap / Fila,Accessories,piece,500,800,250");
    EXPECT_EQ(lines[17], "Tie,Accessories,piece,400,650,200");
}

TEST_F(Csv, FileNamesAndMessage)
{
    // Noon UTC is the same date in every time zone but the few more than 12 hours away.
    const qint64 ms = QDateTime(QDate(2026, 3, 9), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    ManualClock clock(ms);
    // File names use the local date, so the expected text is worked out through local time too. A
    // fixed 2026-03-09 would fail in the zones where noon UTC falls on another day.
    const std::string day = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date().toString("yyyy-MM-dd").toStdString();
    EXPECT_EQ(fileDateStamp(clock), day);
    EXPECT_EQ(priceListFileName(clock), "Vostrapine price list " + day + ".csv");
    EXPECT_EQ(priceListTemplateFileName(clock), "Vostrapine price list template " + day + ".csv");
    EXPECT_EQ(csvSavedMessage("a.csv"), "Saved a.csv. Open it in Excel or Google Sheets.");
    EXPECT_EQ(csvSavedMessage("a.csv", kTemplateHint),
              "Saved a.csv. Open it in Excel or Google Sheets. Replace the example rows with your items, then Import.");
}

TEST_F(Csv, SavingReplacesTheFileWholeOrLeavesTheOldOne)
{
    test::TempDir dir;
    const std::string path = (std::filesystem::path(dir.path()) / "list.csv").string();
    auto read = [&] {
        // Binary mode keeps the line ends as they are on disk; text mode on Windows would turn CR
        // LF into LF and hide a difference.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // Longer than the text that replaces it, so writing over the file without cutting it would
    // leave a tail of the old contents.
    writeCsvFile(path, "old, longer contents\r\n");
    writeCsvFile(path, kBom + "new\r\n");
    EXPECT_EQ(read(), kBom + "new\r\n");
    const std::string missingFolder = (std::filesystem::path(dir.path()) / "no such folder" / "x.csv").string();
    // A missing folder is not created but reported by an exception, and the list saved earlier
    // stays as it was.
    EXPECT_THROW(writeCsvFile(missingFolder, "x"), std::runtime_error);
    EXPECT_EQ(read(), kBom + "new\r\n");
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(CsvReading, ParsesWhatSpreadsheetProgramsSave)
{
    using Rows = CsvRows;
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
    };
    // The separator comes from the header row: semicolons only when they outnumber the commas
    // there, so a tie or neither means commas. With semicolons, 7,50 stays one cell. A quote opens
    // a quoted cell only as its very first character; later or after a space it is ordinary text.
    // Rows may have more cells than the header, and a row of empty or space-only cells is dropped.
    const std::vector<Case> cases = {
        {"BOM and CR LF", kBom + "Item,Wash\r\nShirt,700\r\n", {{"Item", "Wash"}, {"Shirt", "700"}}},
        {"no BOM, LF, no final line end", "Item,Wash\nShirt,700", {{"Item", "Wash"}, {"Shirt", "700"}}},
        {"CR only", "Item,Wash\rShirt,700\r", {{"Item", "Wash"}, {"Shirt", "700"}}},
        {"semicolons", "Item;Wash;Dry\nShirt;7,50;9\n", {{"Item", "Wash", "Dry"}, {"Shirt", "7,50", "9"}}},
        {"two of each in the header: commas", "Item,a;b,c;d\nx;y,z\n", {{"Item", "a;b", "c;d"}, {"x;y", "z"}}},
        {"neither in the header: commas", "Item\nShirt,700\n", {{"Item"}, {"Shirt", "700"}}},
        {"quoted separators", "Item,Wash\n\"Suit, 2-piece\",700\n", {{"Item", "Wash"}, {"Suit, 2-piece", "700"}}},
        {"doubled quotes", "Item\n\"The \"\"best\"\"\"\n", {{"Item"}, {"The \"best\""}}},
        {"line breaks in a cell", "Item,Note\n\"two\r\nlines\",x\n", {{"Item", "Note"}, {"two\r\nlines", "x"}}},
        {"blank rows dropped", "Item\n\n , \nShirt\n,,\n", {{"Item"}, {"Shirt"}}},
        {"cells are not trimmed", "Item, Wash \n Shirt ,700\n", {{"Item", " Wash "}, {" Shirt ", "700"}}},
        {"a quote inside typed text is text",
         "Item,Wash\n12\" pizza box,700\nShirt,600\n",
         {{"Item", "Wash"}, {"12\" pizza box", "700"}, {"Shirt", "600"}}},
        {"a quote after a space is text", "Item\n \"a\"\n", {{"Item"}, {" \"a\""}}},
        {"text after a closed quote is kept", "Item\n\"a\"b\n", {{"Item"}, {"ab"}}},
        {"empty quoted cell", "Item,Wash\n\"\",x\n", {{"Item", "Wash"}, {"", "x"}}},
        // The header row ends at its CR, so a CR-only file is told by its headers alone: the
        // unquoted commas in the names below would otherwise outnumber the semicolons.
        {"CR only: the header chooses the separator",
         "Item;Wash\rSuit, 2-piece, navy;7\rGown, long;9\r",
         {{"Item", "Wash"}, {"Suit, 2-piece, navy", "7"}, {"Gown, long", "9"}}},
        {"only a BOM", kBom, {}},
        {"empty", "", {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(parseCsv(tc.text), tc.rows);
    }
}

TEST(CsvReading, AQuoteNeverClosedRefusesTheFile)
{
    // An open quote would swallow the rows after it into one cell, as with Suit in the first text,
    // so the file is refused whole. In the last text the doubled quote stands for a quote inside
    // the cell, which is therefore still open at the end.
    for (const std::string text : {"Item\n\"Shirt,700\nSuit,800\n", "Item\n\"", "Item\n\"a\"\"\n"}) {
        SCOPED_TRACE(text);
        // Written as try and catch because the message is checked along with the type; the failure
        // line covers a call that returns normally.
        try {
            parseCsv(text);
            ADD_FAILURE() << "read";
        } catch (const PriceListFormatError& e) {
            EXPECT_EQ(std::string(e.what()), kUnreadablePriceListFile);
        }
    }
}

TEST(CsvReading, OnlyUtf8FilesAreRead)
{
    // The file cut short starts like the accepted three-byte character above but lacks its last
    // byte. The other refused ones show that checking for a plausible lead byte is not enough.
    const std::vector<std::pair<std::string, bool>> cases = {
        {kBom + "Item\nCafé\n", true},
        {"Item\n\xE2\x82\xA6 700\n", true},
        {"Item\n\xF0\x9F\x91\x94\n", true},
        {"Item\nCaf\xE9\n", false},         // Windows code page
        {"Item\n\xC0\xAF\n", false},        // overlong
        {"Item\n\xED\xA0\x80\n", false},    // surrogate
        {"Item\n\xE2\x82\n", false},        // cut short
        {"Item\n\xF4\x90\x80\x80\n", false}, // above U+10FFFF
    };
    for (const auto& [bytes, ok] : cases) {
        SCOPED_TRACE(bytes);
        if (ok) {
            // The bytes come back unchanged, byte order mark included; parseCsv is the step that
            // drops the mark.
            EXPECT_EQ(decodeCsvFile(bytes), bytes);
        } else {
            try {
                decodeCsvFile(bytes);
                ADD_FAILURE() << "decoded";
            } catch (const PriceListFormatError& e) {
                EXPECT_EQ(std::string(e.what()), kNotUtf8PriceListFile);
            }
        }
    }
}

} // namespace
