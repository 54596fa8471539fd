/*
 * Checks how garment tag settings come about: the enumerations with their names, titles and paper
 * measures, the reading of a stored map of texts into a TagSettings, and the provider that keeps
 * this value up to date. The tests on the plain functions run through tables of cases and need no
 * database. The provider test uses a fixture that keeps its files in a temporary folder, writes
 * rows through the database, and then pumps events until the provider shows the result. Names and
 * titles are compared as exact texts, so a change of wording has to be made here too.
 */
#include "documents/tag_settings.h"

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "pricing/price_list_providers.h"
#include "shell/settings_providers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::documents;
using vp::test::await;
using vp::test::pumpUntil;

db::Service service(const std::string& id, const std::string& name, std::optional<std::string> shortCode)
{
    // The braces give the fields that are not set below their zero or default values instead of
    // leaving them undefined.
    db::Service s{};
    s.id = id;
    s.name = name;
    s.shortCode = std::move(shortCode);
    return s;
}

// The tables below follow the order of the enumerations. A value added to one of the all... lists
// fails the size check until it gets a row here with its texts and measures.
TEST(TagEnumerations, NamesTitlesAndPaperOfEveryValue)
{
    struct StyleCase {
        TagStyle style;
        std::string name, title, description;
    };
    const std::vector<StyleCase> styles = {
        {TagStyle::receipt, "receipt", "Receipt printer",
         "Thermal 58/80 mm roll or an A4 sheet. Tags with a code to scan."},
        {TagStyle::impact, "impact", "Impact printer",
         "Ink ribbon on tag paper: survives washing and pressing. Text only."},
        {TagStyle::label, "label", "Label printer",
         "Labels or nylon tape on a label printer (thermal transfer for washing)."},
        {TagStyle::handwritten, "handwritten", "Handwritten",
         "Staff write each code (e.g. 0412-3) on their own tags with a permanent marker."},
    };
    // This has to stop the test on a mismatch, because the loop indexes allTagStyles() by the
    // table's position and would read past the end of a shorter list.
    ASSERT_EQ(allTagStyles().size(), styles.size());
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const StyleCase& c = styles[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allTagStyles()[i], c.style) << "the order is the enumeration's";
        EXPECT_EQ(tagStyleName(c.style), c.name);
        // Two texts exist for each value: the bare name, such as "label", is what the settings map
        // holds, and the long one, "TagStyle.label", puts the enumeration's name in front.
        EXPECT_EQ(tagStyleText(c.style), "TagStyle." + c.name);
        EXPECT_EQ(tagStyleTitle(c.style), c.title);
        EXPECT_EQ(tagStyleDescription(c.style), c.description);
    }

    struct SizeCase {
        TagSize size;
        std::string name, title;
        double width, margin;
        // Empty for the rolls, whose pages have no fixed length; a sheet or a label has a height
        // in millimetres.
        std::optional<double> height;
    };
    // The name is not the measure: roll58 is 57 mm wide, while impact58 is 58 mm. Both have the
    // title "58 mm roll", so a title alone does not tell which size is meant.
    const std::vector<SizeCase> sizes = {
        {TagSize::roll58, "roll58", "58 mm roll", 57, 4.5, std::nullopt},
        {TagSize::roll80, "roll80", "80 mm roll", 80, 4, std::nullopt},
        {TagSize::a4, "a4", "A4 sheet (cut out)", 210, 7, 297},
        {TagSize::impact76, "impact76", "76 mm roll", 76, 6.25, std::nullopt},
        {TagSize::impact58, "impact58", "58 mm roll", 58, 5, std::nullopt},
        {TagSize::label40x30, "label40x30", "40 \u00d7 30 mm label", 40, 1.5, 30},
        {TagSize::label50x30, "label50x30", "50 \u00d7 30 mm label", 50, 1.5, 30},
        {TagSize::label40x60, "label40x60", "40 \u00d7 60 mm label / tape", 40, 1.5, 60},
        {TagSize::label50x70, "label50x70", "50 \u00d7 70 mm label / tape", 50, 1.5, 70},
    };
    ASSERT_EQ(allTagSizes().size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const SizeCase& c = sizes[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allTagSizes()[i], c.size);
        EXPECT_EQ(tagSizeName(c.size), c.name);
        EXPECT_EQ(tagSizeText(c.size), "TagSize." + c.name);
        EXPECT_EQ(tagSizeTitle(c.size), c.title);
        EXPECT_DOUBLE_EQ(tagWidthMm(c.size), c.width);
        EXPECT_DOUBLE_EQ(tagMarginMm(c.size), c.margin);
        // Two optionals are compared, so a roll must give no height at all; a height of 0 would
        // not match.
        EXPECT_EQ(tagHeightMm(c.size), c.height);
    }

    struct CodeCase {
        TagCode code;
        std::string name, title;
    };
    const std::vector<CodeCase> codes = {
        {TagCode::qr, "qr", "QR code"},
        {TagCode::dataMatrix, "dataMatrix", "Data Matrix (smaller, good on tape)"},
        {TagCode::none, "none", "No code (text only)"},
    };
    ASSERT_EQ(allTagCodes().size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes[i].name);
        EXPECT_EQ(allTagCodes()[i], codes[i].code);
        EXPECT_EQ(tagCodeName(codes[i].code), codes[i].name);
        EXPECT_EQ(tagCodeText(codes[i].code), "TagCode." + codes[i].name);
        EXPECT_EQ(tagCodeTitle(codes[i].code), codes[i].title);
    }
}

// The order within each list counts as well, since whole vectors are compared.
TEST(TagEnumerations, SizesAndDefaultOfEachStyle)
{
    using Sizes = std::vector<TagSize>;
    EXPECT_EQ(sizesForStyle(TagStyle::receipt), (Sizes{TagSize::roll58, TagSize::roll80, TagSize::a4}));
    EXPECT_EQ(sizesForStyle(TagStyle::impact), (Sizes{TagSize::impact76, TagSize::impact58}));
    EXPECT_EQ(sizesForStyle(TagStyle::label),
              (Sizes{TagSize::label40x30, TagSize::label50x30, TagSize::label40x60, TagSize::label50x70}));
    // Handwritten tags have no sizes to choose from, yet defaultTagSize still gives roll58 for
    // them below. A default is therefore not certain to be in the list of its style.
    EXPECT_EQ(sizesForStyle(TagStyle::handwritten), Sizes{});

    struct Case {
        TagStyle style;
        Paper paper;
        TagSize expected;
    };
    // Only the receipt style follows the paper. Impact gives impact76 even when the paper is A4,
    // and label gives label50x30 when it is a 58 mm roll. That label size is the second in its
    // list, so the default is not simply the first entry.
    const std::vector<Case> cases = {
        {TagStyle::receipt, Paper::roll58, TagSize::roll58}, {TagStyle::receipt, Paper::roll80, TagSize::roll80},
        {TagStyle::receipt, Paper::a4, TagSize::a4},         {TagStyle::impact, Paper::a4, TagSize::impact76},
        {TagStyle::label, Paper::roll58, TagSize::label50x30}, {TagStyle::handwritten, Paper::a4, TagSize::roll58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tagStyleText(c.style) + " " + paperText(c.paper));
        EXPECT_EQ(defaultTagSize(c.style, c.paper), c.expected);
    }
}

// With no keys stored, the size comes from the receipt paper and the rest from fixed defaults.
TEST(ReadTagSettings, AnEmptyMapFollowsTheReceiptPaper)
{
    for (const auto& [paper, size] : std::vector<std::pair<Paper, TagSize>>{
             {Paper::roll80, TagSize::roll80}, {Paper::a4, TagSize::a4}, {Paper::roll58, TagSize::roll58}}) {
        SCOPED_TRACE(paperText(paper));
        const TagSettings s = readTagSettings({}, paper, {});
        EXPECT_EQ(s.style, TagStyle::receipt);
        EXPECT_EQ(s.size, size);
        EXPECT_EQ(s.code, TagCode::qr);
        // The logo is the one flag that starts off; the other four start on.
        EXPECT_FALSE(s.printLogo);
        EXPECT_TRUE(s.printShopName);
        EXPECT_TRUE(s.printCustomerName);
        EXPECT_TRUE(s.printReadyBy);
        EXPECT_TRUE(s.printNotes);
        EXPECT_TRUE(s.serviceCodes.empty());
    }
}

TEST(ReadTagSettings, StyleSizeAndCodeFromTheirKeys)
{
    struct Case {
        std::string what;
        db::SettingsMap settings;
        Paper paper;
        TagStyle style;
        TagSize size;
        TagCode code;
    };
    // Each row gives the stored texts, the receipt paper and the result. A stored size counts only
    // if it belongs to the style: roll80 under label gives label50x30. A name must match exactly:
    // "impact " with a blank is unknown, so the style is receipt, impact58 then belongs to another
    // style, and the size becomes the paper's roll80. A valid stored size wins over the paper, as
    // a4 does on a 58 mm roll. Impact forces the code to none whatever is stored.
    const std::vector<Case> cases = {
        {"a size of another style", {{"tag_style", "label"}, {"tag_size", "roll80"}}, Paper::roll80,
         TagStyle::label, TagSize::label50x30, TagCode::qr},
        {"a size of the style", {{"tag_style", "label"}, {"tag_size", "label40x60"}}, Paper::roll80,
         TagStyle::label, TagSize::label40x60, TagCode::qr},
        {"impact never prints a code", {{"tag_style", "impact"}, {"tag_code", "qr"}}, Paper::roll80,
         TagStyle::impact, TagSize::impact76, TagCode::none},
        {"the stored code returns when impact goes", {{"tag_style", "label"}, {"tag_code", "qr"}}, Paper::roll80,
         TagStyle::label, TagSize::label50x30, TagCode::qr},
        {"impact with Data Matrix stored", {{"tag_style", "impact"}, {"tag_code", "dataMatrix"}}, Paper::a4,
         TagStyle::impact, TagSize::impact76, TagCode::none},
        {"label with Data Matrix", {{"tag_style", "label"}, {"tag_code", "dataMatrix"}}, Paper::a4, TagStyle::label,
         TagSize::label50x30, TagCode::dataMatrix},
        {"no code", {{"tag_code", "none"}}, Paper::a4, TagStyle::receipt, TagSize::a4, TagCode::none},
        {"a capital letter is no name", {{"tag_style", "Receipt"}}, Paper::roll58, TagStyle::receipt,
         TagSize::roll58, TagCode::qr},
        {"a trailing blank is no name", {{"tag_style", "impact "}, {"tag_size", "impact58"}}, Paper::roll80,
         TagStyle::receipt, TagSize::roll80, TagCode::qr},
        {"a code of another case", {{"tag_code", "datamatrix"}}, Paper::roll80, TagStyle::receipt, TagSize::roll80,
         TagCode::qr},
        {"a receipt size other than the paper", {{"tag_size", "a4"}}, Paper::roll58, TagStyle::receipt, TagSize::a4,
         TagCode::qr},
        {"impact 58", {{"tag_style", "impact"}, {"tag_size", "impact58"}}, Paper::roll80, TagStyle::impact,
         TagSize::impact58, TagCode::none},
        {"handwritten ignores any size", {{"tag_style", "handwritten"}, {"tag_size", "a4"}}, Paper::a4,
         TagStyle::handwritten, TagSize::roll58, TagCode::qr},
        {"empty texts", {{"tag_style", ""}, {"tag_size", ""}, {"tag_code", ""}}, Paper::a4, TagStyle::receipt,
         TagSize::a4, TagCode::qr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TagSettings s = readTagSettings(c.settings, c.paper, {});
        EXPECT_EQ(s.style, c.style);
        EXPECT_EQ(s.size, c.size);
        EXPECT_EQ(s.code, c.code);
    }
}

// An absent key and an empty text are different cases: the first keeps the default, the second
// turns the flag off. So with "tag_shop" absent the shop name is printed, and with "tag_shop"
// stored as "" it is not.
TEST(ReadTagSettings, AFlagIsOnOnlyForTheExactTextTrue)
{
    struct Case {
        std::optional<std::string> text; // none: the key is absent
        bool logo, others;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false, true}, {"true", true, true},   {"True", false, false}, {"yes", false, false},
        {"false", false, false},     {"", false, false},     {" true", false, false}, {"1", false, false},
    };
    const std::vector<std::string> keys = {"tag_logo", "tag_shop", "tag_customer", "tag_due", "tag_notes"};
    for (const Case& c : cases) {
        for (const std::string& key : keys) {
            SCOPED_TRACE(key + " = " + c.text.value_or("(absent)"));
            // A fresh map for each key and text, so that one flag at a time is set and the others
            // show their defaults.
            db::SettingsMap settings;
            if (c.text)
                settings[key] = *c.text;
            const TagSettings s = readTagSettings(settings, Paper::roll80, {});
            // The expected value depends on the key only where the key is absent; for the stored
            // texts the two columns are equal.
            const bool expected = key == "tag_logo" ? c.logo : c.others;
            // The last branch takes whatever key is left, which is tag_notes. A key added to the
            // list needs a branch of its own, or it would be checked against printNotes.
            const bool got = key == "tag_logo"       ? s.printLogo
                             : key == "tag_shop"     ? s.printShopName
                             : key == "tag_customer" ? s.printCustomerName
                             : key == "tag_due"      ? s.printReadyBy
                                                     : s.printNotes;
            EXPECT_EQ(got, expected);
            // The other keys keep their defaults.
            if (key != "tag_logo") {
                // Catches a key that is read into the wrong field: "tag_shop" set to "false" must
                // not switch the logo or the notes.
                EXPECT_FALSE(s.printLogo);
            }
            if (key != "tag_shop") {
                EXPECT_TRUE(s.printShopName);
            }
            if (key != "tag_notes") {
                EXPECT_TRUE(s.printNotes);
            }
        }
    }
}

// A stored short code is trimmed and put in capitals, so "  st " gives ST. A blank or absent one
// falls back to the name's initials.
TEST(ReadTagSettings, EveryServiceGetsItsCode)
{
    // The initials take the first character of each word, digits included: "12 Hour Express" gives
    // 1HE. The ampersand in "Wash & Iron" adds nothing, which leaves WI. A name with no letters or
    // digits, "***", is used as it is.
    const TagSettings s = readTagSettings(
        {}, Paper::roll80,
        {service("s1", "Wash & Iron", std::nullopt), service("s2", "Starch & Iron", "  st "),
         service("s3", "Starch & Iron", "   "), service("s4", "***", std::nullopt),
         service("s5", "12 Hour Express", std::nullopt), service("s6", "Dry Clean", std::nullopt),
         service("s6", "Iron Only", std::nullopt)});
    const std::map<std::string, std::string> expected = {{"s1", "WI"}, {"s2", "ST"}, {"s3", "SI"},
                                                         {"s4", "***"}, {"s5", "1HE"}, {"s6", "IO"}};
    EXPECT_EQ(s.serviceCodes, expected) << "a later row of the same id replaces the earlier";
}

// Gives the provider test a container whose paths and clock belong to the fixture, with helpers
// that change the database and read the codes back. The overrides are set in the constructor,
// before the first read could open a database somewhere else.
class TagSettingsProvider : public ::testing::Test {
protected:
    TagSettingsProvider()
    {
        // The deleters do nothing because tmp and clock are members of the fixture; the container
        // borrows them and must not free them.
        container.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&tmp.paths(), [](const Paths*) {}));
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(&clock, [](const Clock*) {}));
    }
    // Runs a job on the database connection and waits until it is done. The 0 gives the awaited
    // call a result, since the job returns nothing.
    template <class F>
    void run(F job)
    {
        auto& db = *container.read(db::databaseProvider);
        await(db.run([job](sql::Connection& c) {
            job(c);
            return 0;
        }));
    }
    // The row is written when this returns, but the provider may show it only later. A test
    // therefore waits with pumpUntil before it checks the value.
    void write(const std::string& key, const std::string& value)
    {
        run([key, value](sql::Connection& c) { db::writeSetting(c, key, value); });
    }
    // An empty code clears the stored one, after which the provider goes back to the initials of
    // the service's name.
    void setShortCode(const std::string& id, std::optional<std::string> code)
    {
        run([id, code](sql::Connection& c) {
            db::ServicesCompanion set;
            set.shortCode = code;
            c.update(set, "id = ?", {id});
        });
    }
    // Reads the provider afresh on each call, so it can be used as a pumpUntil condition. A
    // service that has not arrived yet gives an empty result, not an empty text.
    std::optional<std::string> codeOf(const std::string& id)
    {
        const auto& codes = container.read(tagSettingsProvider).serviceCodes;
        const auto it = codes.find(id);
        return it == codes.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

    // The container is declared last, so it is destroyed first, while the paths and the clock it
    // borrows still exist.
    test::TempDir tmp;
    ManualClock clock{1'765'000'000'000};
    state::Container container;
};

TEST_F(TagSettingsProvider, FollowsSettingsPaperAndServices)
{
    // The callback does nothing. The subscription is kept in a variable so that the provider stays
    // listened to until the end of the test.
    auto sub = container.listen<TagSettings>(tagSettingsProvider, [](const TagSettings&) {});
    EXPECT_EQ(container.read(tagSettingsProvider).size, TagSize::roll80) << "the defaults while loading";

    write("paper", "a4");
    ASSERT_TRUE(pumpUntil([&] { return container.read(tagSettingsProvider).size == TagSize::a4; }))
        << "the receipt paper reaches the default size";

    // The four keys are written one after another and the wait looks only at tag_notes, the last
    // of them. Once that one shows, the style, size and code are checked without waits of their
    // own.
    write("tag_style", "label");
    write("tag_size", "label40x60");
    write("tag_code", "dataMatrix");
    write("tag_notes", "false");
    ASSERT_TRUE(pumpUntil([&] { return !container.read(tagSettingsProvider).printNotes; }));
    EXPECT_EQ(container.read(tagSettingsProvider).style, TagStyle::label);
    EXPECT_EQ(container.read(tagSettingsProvider).size, TagSize::label40x60);
    EXPECT_EQ(container.read(tagSettingsProvider).code, TagCode::dataMatrix);

    // The code is stored in small letters and expected back as ST, so the rule for short codes
    // holds through the provider as well as in readTagSettings.
    run([](sql::Connection& c) {
        auto s = db::ServicesCompanion::insert("Starch & Iron");
        s.id = std::string("starch");
        s.shortCode = std::string("st");
        c.insert(s);
    });
    ASSERT_TRUE(pumpUntil([&] { return codeOf("starch") == "ST"; }));

    // A short code set and then cleared falls back to the initials of the name.
    setShortCode("starch", std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return codeOf("starch") == "SI"; })) << codeOf("starch").value_or("(none)");
}

} // namespace
