/*
 * Exercises discount presets at three levels: the value itself (label, JSON text, amount taken off
 * a subtotal), the parser that turns a stored setting back into a list, and the provider that
 * publishes the list. Only the provider tests use the app fixture; there a write to the database
 * has to pass through settingsProvider before discountPresetsProvider shows it. A preset may carry
 * a percent, an amount, both or neither, and the percent wins when both are set.
 */
#include "pricing/discount_presets.h"

#include "database/settings_store.h"
#include "shell/country_currency.h"
#include "shell/settings_providers.h"
#include "support/app_fixture.h"
#include "support/damaged_json_lists.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vp::pricing {
// Readable failures: the preset as the stored JSON shows it.
void PrintTo(const DiscountPreset& preset, std::ostream* os) { *os << preset.toJson().dump(); }
} // namespace vp::pricing

namespace {

using namespace vp;
using pricing::DiscountPreset;
using pricing::DiscountPresets;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

constexpr std::nullopt_t none = std::nullopt;

DiscountPreset preset(const std::string& name, std::optional<std::int64_t> percent,
                      std::optional<std::int64_t> amount)
{
    // The values are passed on as given, so cases can hold ones outside the normal range, such as
    // -10 or 150 percent.
    return DiscountPreset{name, percent, amount};
}

TEST(DiscountPresetLabel, PercentWinsElseTheAmountInTheShopsCurrency)
{
    struct Case {
        const char* currency;
        DiscountPreset preset;
        std::string label;
    };
    // Amounts are in the currency's smallest stored unit: 500 shows as $5.00 and 150050 as GH₵
    // 1,500.50, while NGN is shown without decimals, so 2500 is ₦2,500. A percent of 0 still
    // counts as set and hides the amount; with neither set the label shows a zero amount.
    const std::vector<Case> cases = {
        {"USD", preset("Regular customer", 10, none), "Regular customer (10%)"},
        {"USD", preset("Both", 10, 500), "Both (10%)"},
        {"USD", preset("Nothing off", 0, 500), "Nothing off (0%)"},
        {"USD", preset("Everything", 100, none), "Everything (100%)"},
        {"USD", preset("Staff", none, 500), "Staff ($5.00)"},
        {"USD", preset("Gift", none, none), "Gift ($0.00)"},
        {"GHS", preset("Staff", none, 150050), "Staff (GH₵ 1,500.50)"},
        {"NGN", preset("Staff", none, 2500), "Staff (₦2,500)"},
        {"NGN", preset("Gift", none, none), "Gift (₦0)"},
    };
    for (const Case& c : cases) {
        // The preset holds no currency of its own, so label() depends on the current one. This
        // object lives for one turn of the loop.
        shell::CurrencyOverride in(shell::findCurrency(std::string(c.currency)));
        EXPECT_EQ(c.preset.label(), c.label) << c.currency << " " << c.preset.toJson().dump();
    }
}

TEST(DiscountPresetJson, KeysInFixedOrderAndOnlyWhenSet)
{
    struct Case {
        DiscountPreset preset;
        std::string json;
    };
    // Only an absent value leaves its key out. A 0 is written, or the preset Zero would come out
    // the same as one with nothing set.
    const std::vector<Case> cases = {
        {preset("Staff", none, 500), R"({"name":"Staff","amount":500})"},
        {preset("Regular", 10, none), R"({"name":"Regular","percent":10})"},
        {preset("Both", 10, 500), R"({"name":"Both","percent":10,"amount":500})"},
        {preset("Gift", none, none), R"({"name":"Gift"})"},
        {preset("Zero", 0, 0), R"({"name":"Zero","percent":0,"amount":0})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.preset.toJson().dump(), c.json);

    // Looks at the JSON object as well as its text: an unset percent must be a missing key, not
    // one holding null.
    const auto amountOnly = preset("Staff", none, 500).toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : amountOnly.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "amount"}));
}

TEST(DiscountPresetJson, ListIsOneCompactArrayInListOrder)
{
    EXPECT_EQ(pricing::discountPresetsToJson({}), "[]");
    EXPECT_EQ(pricing::discountPresetsToJson({preset("Staff", none, 500), preset("Regular", 10, none)}),
              R"([{"name":"Staff","amount":500},{"name":"Regular","percent":10}])");
}

TEST(DiscountPresetJson, WhatIsWrittenReadsBackTheSame)
{
    // Quotes, a backslash, a tab and an accented letter test the escaping. The large amount is the
    // highest signed 64-bit value and would lose digits if it passed through a double.
    const std::vector<DiscountPresets> lists = {
        {},
        {preset("Regular customer", 10, none)},
        {preset("Staff", none, 500), preset("Regular", 10, none), preset("Both", 25, 1000), preset("Gift", none, none)},
        {preset("Café \"VIP\" \\ tab\t", 5, none), preset("", none, 9'223'372'036'854'775'807)},
    };
    for (const DiscountPresets& list : lists) {
        const std::string text = pricing::discountPresetsToJson(list);
        EXPECT_EQ(pricing::parseDiscountPresets(text), list) << text;
    }
}

TEST(DiscountPresetAmount, RoundsHalfAwayAndStaysBetweenZeroAndTheSubtotal)
{
    // Serves as subtotal and as percent. Percent times subtotal then no longer fits in 64 bits, so
    // a wrapped product would give a wrong discount.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The discount is the percent of the subtotal, rounded to a whole unit and held between 0 and
    // the subtotal: 150% of 3000 would be 4500, so it gives 3000. A negative preset gives 0 rather
    // than raising the price, and so does a fixed 500 on a subtotal of -200.
    const struct {
        DiscountPreset preset;
        std::int64_t subtotal;
        std::int64_t expected;
    } cases[] = {
        {preset("Regular", 10, none), 1005, 101}, // 100.5 away from zero
        {preset("Regular", 15, none), 1005, 151}, // 150.75
        {preset("Regular", 10, none), 1905, 191}, // 190.5
        {preset("Regular", 10, none), 1004, 100}, // 100.4
        {preset("Both", 10, 999), 1000, 100},     // the percent wins
        {preset("Fixed", none, 5000), 3000, 3000},
        {preset("Fixed", none, 500), 3000, 500},
        {preset("Neither", none, none), 3000, 0},
        {preset("Negative", -10, none), 3000, 0},
        {preset("Negative", none, -500), 3000, 0},
        {preset("Over", 150, none), 3000, 3000},
        {preset("Regular", 10, none), 0, 0},
        {preset("Fixed", none, 500), -200, 0},
        {preset("Huge", 100, none), kMax, kMax},            // no overflow in the product
        {preset("Huge", kMax, none), kMax, kMax},
        {preset("Huge", std::numeric_limits<std::int64_t>::min(), none), kMax, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.preset.amountFor(c.subtotal), c.expected)
            << c.preset.toJson().dump() << " of " << c.subtotal;
}

TEST(DiscountPresetAmount, OtherIsAFixedAmountNamedOther)
{
    const DiscountPreset other = DiscountPreset::other(250);
    EXPECT_EQ(other, preset("Other", none, 250));
    EXPECT_EQ(other.amountFor(1000), 250);
}

TEST(ParseDiscountPresets, ReadsEveryWellFormedList)
{
    struct Case {
        std::optional<std::string> text;
        DiscountPresets presets;
    };
    // An absent setting, empty text and [] all read as no presets. An unknown key is skipped even
    // when its value, 1.5, would not do as an amount.
    const std::vector<Case> cases = {
        {none, {}},
        {std::string(), {}},
        {"[]", {}},
        {R"([{"name":"Staff","amount":500},{"name":"Regular","percent":10}])",
         {preset("Staff", none, 500), preset("Regular", 10, none)}},
        {R"([{"name":"Both","percent":10,"amount":500},{"name":"Gift"}])",
         {preset("Both", 10, 500), preset("Gift", none, none)}},
        // null is the same as absent.
        {R"([{"name":"Staff","percent":null,"amount":500}])", {preset("Staff", none, 500)}},
        // Keys in any order, with spaces, and keys this program does not know.
        {"[ { \"amount\" : 500 , \"name\" : \"Staff\", \"note\": 1.5 } ]", {preset("Staff", none, 500)}},
        {R"([{"name":"Big","amount":9223372036854775807}])", {preset("Big", none, 9'223'372'036'854'775'807)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pricing::parseDiscountPresets(c.text), c.presets) << c.text.value_or("(none)");
}

// Each text starts with a good preset, so a reader that kept the readable part would fail.
TEST(ParseDiscountPresets, AnythingUnreadableDropsEveryPreset)
{
    const std::string good = R"({"name":"Regular","percent":10})";
    // Numbers must be written as JSON integers: 10.0 and 5e2 are whole in value but are still
    // refused. 9223372036854775808 is one above the signed 64-bit maximum and must be refused, not
    // wrapped to a negative amount.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"an element without a name", "[" + good + R"(,{"percent":5}])"},
        {"a null name", "[" + good + R"(,{"name":null,"percent":5}])"},
        {"a number as name", "[" + good + R"(,{"name":5,"percent":5}])"},
        {"a percent with .0", "[" + good + R"(,{"name":"Staff","percent":10.0}])"},
        {"an amount with .0", "[" + good + R"(,{"name":"Staff","amount":500.0}])"},
        {"an amount with a fraction", "[" + good + R"(,{"name":"Staff","amount":499.5}])"},
        {"an amount in exponent form", "[" + good + R"(,{"name":"Staff","amount":5e2}])"},
        {"a percent as text", "[" + good + R"(,{"name":"Staff","percent":"10"}])"},
        {"a percent as true", "[" + good + R"(,{"name":"Staff","percent":true}])"},
        {"an amount as a list", "[" + good + R"(,{"name":"Staff","amount":[500]}])"},
        {"an amount beyond 64 bits", "[" + good + R"(,{"name":"Staff","amount":9223372036854775808}])"},
        {"not JSON", "Regular 10%"},
    };
    for (auto& shared : vp::test::damagedJsonLists(good))
        cases.push_back(std::move(shared));
    for (const auto& [why, text] : cases)
        EXPECT_EQ(pricing::parseDiscountPresets(text), DiscountPresets{}) << why << ": " << text;
    // Keeps the cases above from passing for the wrong reason: if the good preset were itself
    // unreadable, they would come out empty anyway.
    ASSERT_EQ(pricing::parseDiscountPresets("[" + good + "]").size(), 1u) << "the good preset alone is readable";
}

class DiscountPresetsProviderTest : public ::testing::Test {
protected:
    void write(const std::string& key, const std::string& value)
    {
        // The lambda copies key and value, so it does not depend on the caller's strings staying
        // alive.
        app.query<int>([key, value](sql::Connection& c) {
            db::writeSetting(c, key, value);
            return 0;
        });
    }
    // Waits on settingsProvider, not on the presets. The test needs this where the presets should
    // stay silent, since there is then no callback to wait for.
    bool settingsShow(const std::string& key, const std::string& value)
    {
        return pumpUntil([&] {
            const auto& v = app.container.read(shell::settingsProvider);
            return v.hasValue() && v.value().count(key) && v.value().at(key) == value;
        });
    }

    test::AppFixture app;
};

TEST_F(DiscountPresetsProviderTest, FollowsTheSettingInStoredOrder)
{
    // Each callback appends its list, so the size of seen counts the notifications and back() is
    // the latest. It is declared before sub and is therefore destroyed after it.
    std::vector<DiscountPresets> seen;
    auto sub = app.container.listen<DiscountPresets>(pricing::discountPresetsProvider,
                                                     [&](const DiscountPresets& p) { seen.push_back(p); });
    EXPECT_EQ(app.container.read(pricing::discountPresetsProvider), DiscountPresets{}) << "none while loading";
    ASSERT_TRUE(pumpUntil([&] { return app.container.read(shell::settingsProvider).hasValue(); }));
    EXPECT_FALSE(app.container.read(shell::settingsProvider).value().count("discount_presets"))
        << "a new shop has no presets";
    // Loading and loaded both give an empty list, so the end of loading is no change and must not
    // reach the listener.
    EXPECT_TRUE(seen.empty());

    const DiscountPresets stored = {preset("Staff", none, 500), preset("Regular", 10, none), preset("Both", 5, 200)};
    write("discount_presets", pricing::discountPresetsToJson(stored));
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.back(), stored);

    // Once the new settings have arrived, the extra pumping gives an unwanted notification time to
    // show up before the count is checked.
    write("shop_name", "Sparkle");
    ASSERT_TRUE(settingsShow("shop_name", "Sparkle"));
    pumpEvents(50);
    EXPECT_EQ(seen.size(), 1u) << "another key leaves the presets alone";

    // Drops the third preset and swaps the first two, which shows that the list keeps the stored
    // order.
    const DiscountPresets reordered = {stored[1], stored[0]};
    write("discount_presets", pricing::discountPresetsToJson(reordered));
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), reordered);

    // The percent 10.0 makes the whole text unreadable, so the presets published before must give
    // way to an empty list.
    write("discount_presets", R"([{"name":"Staff","amount":500},{"name":"Regular","percent":10.0}])");
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen.back(), DiscountPresets{}) << "an unreadable list offers nothing";

    // The stored text changes but the parsed list does not, as both texts give no presets. The
    // count therefore stays at 3.
    write("discount_presets", "[]");
    ASSERT_TRUE(settingsShow("discount_presets", "[]"));
    pumpEvents(50);
    EXPECT_EQ(seen.size(), 3u) << "still no presets: nothing to tell";
}

} // namespace
