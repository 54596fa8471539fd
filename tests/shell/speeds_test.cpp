/*
 * Tests the express speed options of a laundry from settings text to the price and label of an
 * order line. parseSpeeds reads the "speeds" JSON array or, when that is missing or faulty, builds
 * one option from three older keys; speedsToJson writes the array back. The resulting list is
 * passed to the functions that look up, name and price a speed. Stored orders without line speeds
 * are covered by effectiveSpeedId and lineSpeedLabel. The last test uses the options kept between
 * calls, which applySpeeds replaces as a whole.
 */
#include "shell/speeds.h"

#include <gtest/gtest.h>

#include <limits>

namespace vp::shell {
namespace {

using Settings = std::map<std::string, std::string>;

// The values are, in order: id, name, percent, min hours, max hours and hidden. This is what the
// reader gives when no setting says otherwise.
const SpeedOption kDefaultExpress{"express", "Express", 50, std::nullopt, std::nullopt, false};

// Older keys that differ from every default, so falling back to them is visible.
const Settings kOlderKeys{{"express_label", "Same day"},
                          {"express_markup", "30"},
                          {"express_enabled", "true"}};
const SpeedOption kOlderOption{"express", "Same day", 30, std::nullopt, std::nullopt, false};

// Places the array next to the older keys, so the result shows which source was used: "Same day"
// at 30 can only come from the older ones.
Settings withSpeeds(std::string speeds)
{
    Settings settings = kOlderKeys;
    settings["speeds"] = std::move(speeds);
    return settings;
}

TEST(SpeedsReader, NoSettingsGiveOneVisibleExpressOption)
{
    EXPECT_EQ(parseSpeeds({}), SpeedOptions{kDefaultExpress});
}

TEST(SpeedsReader, StoredArrayIsReadAndTheOlderKeysIgnored)
{
    // Fractions are cut towards zero: 12.9 becomes 12 and -12.9 becomes -12, not -13. A null max
    // counts as no max, the text "true" does not hide an option because only the JSON boolean
    // does, and the unknown "note" is ignored.
    const auto options = parseSpeeds(withSpeeds(
        R"([{"id":"express","name":"Express","percent":12.9,"max":null},)"
        R"({"id":"speed_a1b2c3d4","name":"Same day","percent":100,"min":6,"max":12.7,"hidden":true},)"
        R"({"id":"speed_e5f6a7b8","name":"Rush","percent":-12.9,"hidden":"true","note":"x"}])"));
    EXPECT_EQ(options, (SpeedOptions{
                           {"express", "Express", 12, std::nullopt, std::nullopt, false},
                           {"speed_a1b2c3d4", "Same day", 100, 6, 12, true},
                           {"speed_e5f6a7b8", "Rush", -12, std::nullopt, std::nullopt, false},
                       }));
}

TEST(SpeedsReader, EmptyArrayMeansNoExpressOptionAtAll)
{
    // An empty array is a valid choice and not a fault, so the older keys are not consulted even
    // though they are present. The name "Express" still comes back for older lines that carry that
    // id.
    const auto options = parseSpeeds(withSpeeds("[]"));
    EXPECT_TRUE(options.empty());
    EXPECT_TRUE(visibleSpeeds(options).empty());
    EXPECT_EQ(speedName(options, "express"), "Express");
}

TEST(SpeedsReader, AnyFaultInTheArrayFallsBackToTheOlderKeys)
{
    // Put in front of most faulty elements. A reader that kept the good part would return Express
    // at 50; the expected result is the older option at 30, so one bad element rejects the whole
    // array.
    const char* good = R"({"id":"express","name":"Express","percent":50})";
    struct Case {
        const char* what;
        std::string speeds;
    };
    // The last two rows guard the conversion to a whole number: 9223372036854775808 is one more
    // than the largest int64, and converting such a value unchecked would be undefined or wrap
    // round.
    const Case cases[] = {
        {"empty text", ""},
        {"not JSON", "express:50"},
        {"JSON null", "null"},
        {"object instead of array", good},
        {"element is not an object", std::string("[") + good + ",\"rush\"]"},
        {"id missing", std::string("[") + good + R"(,{"name":"Rush","percent":80}])"},
        {"id is a number", std::string("[") + good + R"(,{"id":2,"name":"Rush","percent":80}])"},
        {"name missing", std::string("[") + good + R"(,{"id":"r","percent":80}])"},
        {"percent missing", std::string("[") + good + R"(,{"id":"r","name":"Rush"}])"},
        {"percent is text", std::string("[") + good + R"(,{"id":"r","name":"Rush","percent":"80"}])"},
        {"percent is null", std::string("[") + good + R"(,{"id":"r","name":"Rush","percent":null}])"},
        {"min is text", std::string("[") + good + R"(,{"id":"r","name":"R","percent":8,"min":"6"}])"},
        {"max is a boolean", std::string("[") + good + R"(,{"id":"r","name":"R","percent":8,"max":true}])"},
        {"percent beyond whole numbers", R"([{"id":"r","name":"R","percent":1e30}])"},
        {"percent beyond int64", R"([{"id":"r","name":"R","percent":9223372036854775808}])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSpeeds(withSpeeds(c.speeds)), SpeedOptions{kOlderOption}) << c.what;
}

TEST(SpeedsReader, OlderKeysEachFallBackOnTheirOwn)
{
    struct Case {
        const char* what;
        Settings settings;
        SpeedOption expected;
    };
    // Window values stay empty here, since the older keys have no place for them.
    const auto express = [](std::string name, std::int64_t percent, bool hidden) {
        return SpeedOption{"express", std::move(name), percent, std::nullopt, std::nullopt, hidden};
    };
    // Each row sets a single key and expects the other fields at their defaults, so a faulty
    // markup does not cost the shop its label. Only the exact text "false" hides the option;
    // "FALSE" and "false " leave it visible.
    const Case cases[] = {
        {"label trimmed", {{"express_label", "  Same day \t"}}, express("Same day", 50, false)},
        {"blank label", {{"express_label", "   "}}, express("Express", 50, false)},
        {"markup with blanks", {{"express_markup", " 30 "}}, express("Express", 30, false)},
        {"markup with plus sign", {{"express_markup", "+30"}}, express("Express", 30, false)},
        {"negative markup", {{"express_markup", "-5"}}, express("Express", -5, false)},
        {"markup not whole", {{"express_markup", "12.5"}}, express("Express", 50, false)},
        {"markup with percent sign", {{"express_markup", "30%"}}, express("Express", 50, false)},
        {"markup empty", {{"express_markup", ""}}, express("Express", 50, false)},
        {"markup beyond int64", {{"express_markup", "99999999999999999999"}}, express("Express", 50, false)},
        {"disabled", {{"express_enabled", "false"}}, express("Express", 50, true)},
        {"capital FALSE shows", {{"express_enabled", "FALSE"}}, express("Express", 50, false)},
        {"false with blank shows", {{"express_enabled", "false "}}, express("Express", 50, false)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSpeeds(c.settings), SpeedOptions{c.expected}) << c.what;
}

TEST(SpeedsWriter, WritesCompactKeysInOrderWithWindowAndHiddenOnlyWhenSet)
{
    // The text is compared as a whole, so the order of the keys counts, and unset fields must be
    // left out, not written as null or false.
    EXPECT_EQ(kDefaultExpress.toJson().dump(), R"({"id":"express","name":"Express","percent":50})");

    const SpeedOptions options{
        kDefaultExpress,
        {"speed_a1b2c3d4", "Same \"day\"", 100, 6, 12, true},
        {"speed_e5f6a7b8", "R\u00fcsh", 0, std::nullopt, 24, false},
    };
    // Quotes inside a name are escaped, while the ü is written as UTF-8 and not as an escape
    // sequence. Reading the text again must give equal options, including the third, which has a
    // max but no min.
    const std::string text = speedsToJson(options);
    EXPECT_EQ(text, R"([{"id":"express","name":"Express","percent":50},)"
                    R"({"id":"speed_a1b2c3d4","name":"Same \"day\"","percent":100,"min":6,"max":12,"hidden":true},)"
                    R"({"id":"speed_e5f6a7b8","name":"Rüsh","percent":0,"max":24}])");
    EXPECT_EQ(parseSpeeds({{"speeds", text}}), options);
}

TEST(SpeedsModel, HiddenCopyKeepsEverythingButVisibility)
{
    const SpeedOption sameDay{"speed_a1b2c3d4", "Same day", 100, 6, 12, false};
    const SpeedOption hidden = sameDay.hiddenCopy();
    EXPECT_EQ(hidden, (SpeedOption{"speed_a1b2c3d4", "Same day", 100, 6, 12, true}));
    // Hiding twice changes nothing, so callers need not check the flag first.
    EXPECT_EQ(hidden.hiddenCopy(), hidden);
}

TEST(SpeedsModel, HiddenOptionsAreNotOfferedButStillFound)
{
    // Two options share the id "rush". Both are offered, but a lookup by id stops at the first, so
    // the order of the list decides which one counts.
    const SpeedOptions options{
        {"express", "Express", 50, std::nullopt, std::nullopt, true},
        {"rush", "Rush", 80, std::nullopt, std::nullopt, false},
        {"rush", "Second rush", 90, std::nullopt, std::nullopt, false},
    };
    EXPECT_EQ(visibleSpeeds(options), (SpeedOptions{options[1], options[2]}));
    EXPECT_EQ(findSpeed(options, "express"), options[0]);
    EXPECT_EQ(findSpeed(options, "rush"), options[1]);
    EXPECT_EQ(findSpeed(options, "ghost"), std::nullopt);
    EXPECT_EQ(findSpeed(options, std::nullopt), std::nullopt);
    EXPECT_EQ(findSpeed(options, ""), std::nullopt);

    // No speed and an empty id both mean normal speed, but an id that is not in the list is named
    // "Express": the line was once sold at some speed, and calling it normal would be wrong.
    EXPECT_EQ(speedName(options, std::nullopt), "Normal");
    EXPECT_EQ(speedName(options, ""), "Normal");
    EXPECT_EQ(speedName(options, "rush"), "Rush");
    EXPECT_EQ(speedName(options, "express"), "Express");
    // The option is hidden and has a name of its own, which proves that the name is taken from the
    // option and not from the fallback.
    EXPECT_EQ(speedName(SpeedOptions{{"x", "Same day", 1, {}, {}, true}}, "x"), "Same day");
    EXPECT_EQ(speedName(options, "ghost"), "Express");
}

TEST(SpeedsPrice, RoundsUpToTheNextMultipleOfFifty)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // The percent is added to the base price, so 100 doubles it, 0 leaves only the rounding, and
    // -10 is a discount.
    const SpeedOptions options{
        {"half", "Express", 50, {}, {}, false},
        {"zero", "Zero", 0, {}, {}, false},
        {"third", "Third", 33, {}, {}, false},
        {"double", "Double", 100, {}, {}, true},
        {"less", "Less", -10, {}, {}, false},
    };
    struct Case {
        std::int64_t base;
        std::optional<std::string> speed;
        std::int64_t price;
    };
    // The sum has to be exact before it is rounded. For 6'000'000'000'000'000'000 at 50 %,
    // multiplying by 150 first gives 9 followed by 20 zeros, far past int64, although the price
    // itself fits. One unit more adds 1.5, which rounds up by a full 50. Floating point could not
    // tell those two bases apart.
    const Case cases[] = {
        {1030, std::nullopt, 1030}, // normal speed: never rounded
        {1030, "ghost", 1030},      // unknown speed: base price, never rounded
        {1030, "", 1030},
        {1000, "half", 1500},       // exact multiple stays
        {1030, "half", 1550},       // 1545 goes up
        {1034, "half", 1600},       // 1551 goes up
        {1030, "zero", 1050},       // a 0 % option still rounds
        {1000, "zero", 1000},
        {1001, "zero", 1050},       // one unit over a multiple
        {999, "zero", 1000},
        {1, "zero", 50},
        {50, "zero", 50},
        {51, "zero", 100},
        {0, "half", 0},
        {1, "third", 50},           // 1.33 goes up
        {1000, "double", 2000},     // hidden options still price old lines
        {1000, "less", 900},
        {-1030, "zero", -1000},     // the ceiling is towards positive infinity
        // Products beyond 64 bits still round exactly.
        {6'000'000'000'000'000'000, "half", 9'000'000'000'000'000'000},
        {6'000'000'000'000'000'001, "half", 9'000'000'000'000'000'050},
        {kMax, "double", kMax},     // beyond the range: the largest price
    };
    for (const auto& c : cases)
        EXPECT_EQ(priceForSpeed(options, c.base, c.speed), c.price)
            << c.base << " at " << c.speed.value_or("(none)");
}

TEST(SpeedsWindow, LabelShowsTheRangeOnlyWhenItIsOne)
{
    struct Case {
        std::optional<std::int64_t> min, max;
        std::optional<std::string> label;
    };
    // The max decides whether there is a label at all. A min is shown only when it is below the
    // max: 6 and 12 give a range, while 12 and 12 or the reversed 13 and 12 give just "12 hours".
    // A min alone gives none.
    const Case cases[] = {
        {6, 12, "6\u201312 hours"},
        {12, 12, "12 hours"},
        {13, 12, "12 hours"},
        {std::nullopt, 24, "24 hours"},
        {6, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const SpeedOption option{"x", "X", 50, c.min, c.max, false};
        // The -1 appears only in the failure message, in place of an empty bound.
        EXPECT_EQ(speedWindowLabel(option), c.label)
            << c.min.value_or(-1) << "/" << c.max.value_or(-1);
    }
}

// Sets just the two fields that the speed rules are tested on; a line without a kind counts as
// clothes.
db::OrderItem line(std::optional<std::string> speed, std::optional<std::string> kind = {})
{
    db::OrderItem item;
    item.speed = std::move(speed);
    item.kind = std::move(kind);
    return item;
}

db::Order order(bool express)
{
    db::Order o;
    o.express = express;
    return o;
}

TEST(SpeedsOfStoredLines, OlderExpressOrdersCountAsExpressPerLine)
{
    // These are the order's lines as a whole. Whether any of them carries a speed decides how a
    // line without one is read: "mixed" has one, "plain" and "blanks" have none.
    const std::vector<db::OrderItem> plain{line(std::nullopt), line(std::nullopt)};
    const std::vector<db::OrderItem> mixed{line(std::nullopt), line("rush")};
    const std::vector<db::OrderItem> blanks{line(""), line(std::nullopt)};
    struct Case {
        const char* what;
        db::OrderItem item;
        bool express;
        const std::vector<db::OrderItem>* clothes;
        std::optional<std::string> speed;
    };
    // The order's express flag is used only when no line has a speed of its own. With "mixed", the
    // plain line stays normal because the "rush" line shows that speeds were chosen per line.
    // Pickup and package lines get no speed, even if one is stored on them.
    const Case cases[] = {
        {"pickup line of an express order", line(std::nullopt, "pickup"), true, &plain, std::nullopt},
        {"package line with a speed", line("rush", "package"), true, &mixed, std::nullopt},
        {"line's own speed", line("rush"), false, &mixed, "rush"},
        {"plain line of a normal order", line(std::nullopt), false, &plain, std::nullopt},
        {"old express order, no line speeds", line(std::nullopt), true, &plain, "express"},
        {"empty speeds count as none", line(""), true, &blanks, "express"},
        {"express order with per-line speeds", line(std::nullopt), true, &mixed, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(effectiveSpeedId(c.item, order(c.express), *c.clothes), c.speed) << c.what;
}

TEST(SpeedsOfStoredLines, LabelNamesTheSpeedOrNothing)
{
    // The express option is called "Quick" so that its name cannot be confused with the built-in
    // "Express". An old express order therefore shows "Quick", while the unknown id "gone" shows
    // "Express".
    const SpeedOptions options{{"express", "Quick", 50, {}, {}, true},
                               {"rush", "Rush", 80, {}, {}, false}};
    const std::vector<db::OrderItem> plain{line(std::nullopt)};
    EXPECT_EQ(lineSpeedLabel(options, line(std::nullopt), order(true), plain), "Quick");
    EXPECT_EQ(lineSpeedLabel(options, line("gone"), order(false), plain), "Express");
    EXPECT_EQ(lineSpeedLabel(options, line(std::nullopt), order(false), plain), std::nullopt);
}

TEST(SpeedsGlobal, FollowsEveryAppliedSettingsMap)
{
    // Holds only if nothing has applied other settings before this test in the same run. The final
    // applySpeeds({}) restores the default, so the test can be repeated.
    EXPECT_EQ(currentSpeeds(), SpeedOptions{kDefaultExpress});

    applySpeeds({{"speeds", R"([{"id":"rush","name":"Rush","percent":80}])"}});
    EXPECT_EQ(currentSpeeds(), (SpeedOptions{{"rush", "Rush", 80, {}, {}, false}}));
    // This overload takes no options and uses the applied ones. The list of clothes may be empty,
    // since the line has its own speed.
    EXPECT_EQ(lineSpeedLabel(line("rush"), order(false), {}), "Rush");

    // Without `speeds`, the older keys alone decide.
    applySpeeds(kOlderKeys);
    // The earlier "rush" option is gone: each call replaces the list and nothing is merged from
    // the one before.
    EXPECT_EQ(currentSpeeds(), SpeedOptions{kOlderOption});

    applySpeeds({});
    EXPECT_EQ(currentSpeeds(), SpeedOptions{kDefaultExpress});
}

} // namespace
} // namespace vp::shell
