/*
 * Checks the fixed currency and country tables, the lookups over them, and the current currency
 * and country that money and phone formatting read. The table tests pin the rows and their order,
 * and the later tests feed codes through the lookups, apply a settings map or a scoped override,
 * and then look at the formatted text. The current values are shared by the whole process, so the
 * tests that depend on them first set a known state, and the fixture puts the earlier state back.
 */
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <set>

using namespace vp::shell;

namespace {

// Leaves the process-wide currency and country as each test found them.
class CountryCurrency : public ::testing::Test {
private:
    // Held as a member so that it is built before the test body and destroyed after it, even when
    // a failed ASSERT leaves the body early.
    vp::test::KeepCurrencyAndCountry keep_;
};

// A template because both row types, Currency and Country, carry a code and a name; the result
// keeps the order of the rows.
template <class Row>
std::vector<std::string> codesOf(const std::vector<Row>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.code);
    return out;
}

template <class Row>
std::vector<std::string> namesOf(const std::vector<Row>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.name);
    return out;
}

} // namespace

TEST_F(CountryCurrency, CurrencyTableKeepsPickerOrderAndNames)
{
    // Comparing whole lists pins content and order together, so a row that is added, dropped or
    // moved fails here. NGN has to stay first because a failed currency lookup returns the first
    // row.
    EXPECT_EQ(codesOf(currencies()),
              (std::vector<std::string>{"NGN", "GHS", "USD", "GBP", "EUR", "JPY", "CNY", "INR", "CAD",
                                        "AUD", "KES", "UGX", "TZS", "RWF", "ZMW", "ZAR"}));
    EXPECT_EQ(namesOf(currencies()),
              (std::vector<std::string>{"Nigerian naira", "Ghanaian cedi", "US dollar", "British pound",
                                        "Euro", "Japanese yen", "Chinese yuan", "Indian rupee",
                                        "Canadian dollar", "Australian dollar", "Kenyan shilling",
                                        "Ugandan shilling", "Tanzanian shilling", "Rwandan franc",
                                        "Zambian kwacha", "South African rand"}));
    // Symbols and decimals are checked through formatMoney over every row (formatters tests).
}

TEST_F(CountryCurrency, CountryTableKeepsPickerOrderAndNames)
{
    // NG comes first because it is the fallback for unknown country codes.
    EXPECT_EQ(codesOf(countries()),
              (std::vector<std::string>{"NG", "GH", "KE", "UG", "TZ", "RW", "ZM", "ZA", "GB", "IE", "US",
                                        "CA", "DE", "FR", "NL", "ES", "IT", "IN", "CN", "JP", "AU", "XX"}));
    EXPECT_EQ(namesOf(countries()),
              (std::vector<std::string>{"Nigeria", "Ghana", "Kenya", "Uganda", "Tanzania", "Rwanda",
                                        "Zambia", "South Africa", "United Kingdom", "Ireland",
                                        "United States", "Canada", "Germany", "France", "Netherlands",
                                        "Spain", "Italy", "India", "China", "Japan", "Australia",
                                        "Other country"}));
}

TEST_F(CountryCurrency, CountryRowsWithUnusualRules)
{
    // Each row is compared whole. XX is the extreme case: no dial code, no national lengths and no
    // proposed currency, so code that reads those fields must cope with empty values.
    const std::vector<Country> cases = {
        {"NG", "Nigeria", "234", {10}, true, "NGN", "0800 000 0000"},
        {"GB", "United Kingdom", "44", {10}, true, "GBP", "07700 900123"},
        {"IE", "Ireland", "353", {7, 8, 9}, true, "EUR", "080 000 0000"},
        {"US", "United States", "1", {10}, false, "USD", "(212) 555-0123"},
        {"DE", "Germany", "49", {7, 8, 9, 10, 11}, true, "EUR", "0150 00000000"},
        {"ES", "Spain", "34", {9}, false, "EUR", "600 00 00 00"},
        {"IT", "Italy", "39", {6, 7, 8, 9, 10, 11}, false, "EUR", "300 000 0000"},
        {"CN", "China", "86", {10, 11}, true, "CNY", "130 0000 0000"},
        {"XX", "Other country", "", {}, false, std::nullopt, "+44 7700 900123"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.code);
        EXPECT_EQ(findCountry(expected.code), expected);
    }
}

TEST_F(CountryCurrency, EveryProposedCurrencyExistsAndDialCodesAreDigits)
{
    std::set<std::string> currencyCodes;
    for (const auto& c : currencies()) {
        // Only whole-unit and two-decimal currencies are expected; a row with three decimals would
        // fail here.
        EXPECT_TRUE(c.decimals == 0 || c.decimals == 2) << c.code;
        currencyCodes.insert(c.code);
    }
    // A set drops repeats, so a code listed twice makes it smaller than the table.
    EXPECT_EQ(currencyCodes.size(), currencies().size()) << "currency codes repeat";
    for (const auto& c : countries()) {
        SCOPED_TRACE(c.code);
        // A country may propose no currency, as XX does, so the optional is tested before it is
        // dereferenced.
        if (c.currencyCode) {
            EXPECT_TRUE(currencyCodes.count(*c.currencyCode));
        }
        // An empty dial code also gives npos, so XX passes without a special case.
        EXPECT_EQ(c.dialCode.find_first_not_of("0123456789"), std::string::npos);
        // Dial code and national lengths go together: either both are filled in or both are empty.
        EXPECT_EQ(c.dialCode.empty(), c.nationalLengths.empty());
    }
}

TEST_F(CountryCurrency, LookupsMatchCodesExactlyAndFallBackToTheFirstRow)
{
    struct Case {
        std::optional<std::string> code;
        const char* currency;
        const char* country;
    };
    // Each code goes to both lookups, so one row shows a hit and a fallback side by side: GB is a
    // country but no currency, which gives NGN and GB. Lower case, a leading blank, an empty
    // string and no value all count as unknown.
    const Case cases[] = {
        {"USD", "USD", "NG"},
        {"usd", "NGN", "NG"},
        {" USD", "NGN", "NG"},
        {"ZAR", "ZAR", "NG"},
        {"GB", "NGN", "GB"},
        {"gb", "NGN", "NG"},
        {"XX", "NGN", "XX"},
        {"", "NGN", "NG"},
        {std::nullopt, "NGN", "NG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.value_or("(none)"));
        EXPECT_EQ(findCurrency(c.code).code, c.currency);
        EXPECT_EQ(findCountry(c.code).code, c.country);
    }
    // The same "$" and "¥" rows are told apart by code.
    EXPECT_EQ(findCurrency("CAD").name, "Canadian dollar");
    // CNY and JPY share a symbol but not their decimals, so a lookup that mixed them up would show
    // amounts wrong by a factor of 100.
    EXPECT_EQ(findCurrency("CNY").decimals, 2);
    EXPECT_EQ(findCurrency("JPY").decimals, 0);
}

TEST_F(CountryCurrency, ApplyingSettingsSetsBothCurrentValues)
{
    struct Case {
        const char* label;
        std::map<std::string, std::string> settings;
        const char* currency;
        const char* country;
    };
    // Currency and country are resolved separately. The second row pairs EUR with XX, a country
    // that proposes no currency, and the chosen currency still stands.
    const Case cases[] = {
        {"both known", {{"shop_currency", "GHS"}, {"shop_country", "GH"}}, "GHS", "GH"},
        {"independent of each other", {{"shop_currency", "EUR"}, {"shop_country", "XX"}}, "EUR", "XX"},
        {"lower-case code", {{"shop_currency", "usd"}, {"shop_country", "us"}}, "NGN", "NG"},
        {"keys missing", {{"shop_name", "Bright Wash"}}, "NGN", "NG"},
        {"empty map", {}, "NGN", "NG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Start from something other than the fallback so a missing key visibly resets.
        setCurrentCurrency(findCurrency("KES"));
        setCurrentCountry(findCountry("KE"));
        applyCurrencyAndCountry(c.settings);
        EXPECT_EQ(currentCurrency().code, c.currency);
        EXPECT_EQ(currentCountry().code, c.country);
    }
}

TEST_F(CountryCurrency, FormattersFollowTheCurrentValuesAtOnce)
{
    applyCurrencyAndCountry({{"shop_currency", "NGN"}, {"shop_country", "NG"}});
    // The stored amount is an integer in the currency's smallest shown unit. NGN shows no
    // decimals, so 150000 reads ₦150,000; with two decimals the same number is divided by 100 and
    // reads £1,500.00.
    EXPECT_EQ(formatMoney(150000), "₦150,000");
    // The number starts with 44 and not with Nigeria's 234, so it is foreign here and keeps its
    // full form behind a plus sign.
    EXPECT_EQ(formatPhone("447700900123"), "+447700900123");

    applyCurrencyAndCountry({{"shop_currency", "GBP"}, {"shop_country", "GB"}});
    EXPECT_EQ(formatMoney(150000), "£1,500.00");
    // With GB current, 44 is the home dial code: removing it leaves the ten digits 7700900123, and
    // a leading 0 gives 07700900123, grouped as 4-3-4.
    EXPECT_EQ(formatPhone("447700900123"), "0770 090 0123");
}

TEST_F(CountryCurrency, OverrideAppliesForItsScopeAndRestores)
{
    applyCurrencyAndCountry({{"shop_currency", "NGN"}, {"shop_country", "NG"}});
    const Currency& proposed = findCurrency("GHS");

    // The currency-change question compares the same stored amount in both currencies.
    const std::string before = formatMoney(150000);
    std::string after;
    {
        CurrencyOverride in(proposed);
        after = formatMoney(150000);
        {
            CurrencyOverride nested(findCurrency("KES"));
            EXPECT_EQ(formatMoney(150000), "KSh 150,000");
        }
        // Leaving the inner scope brings back GHS and not NGN, so each override has to remember
        // the value it replaced, and nested ones must end in reverse order.
        EXPECT_EQ(currentCurrency().code, "GHS");
    }
    EXPECT_EQ("Prices and past orders are not converted: " + before + " will show as " + after +
                  ". Check your price list after changing.",
              "Prices and past orders are not converted: ₦150,000 will show as GH₵ 1,500.00. Check your "
              "price list after changing.");
    EXPECT_EQ(currentCurrency().code, "NGN");
    // The override touches the currency alone; the country stays as applied.
    EXPECT_EQ(currentCountry().code, "NG");
}

TEST_F(CountryCurrency, PickerLabelPutsTwoBlanksAfterTheSymbol)
{
    struct Case {
        const char* code;
        const char* label;
    };
    // USD, CAD and AUD share one symbol, as do JPY and CNY, so the name and the code in brackets
    // are what tell these labels apart.
    const Case cases[] = {
        {"NGN", "₦  Nigerian naira (NGN)"},
        {"GHS", "GH₵  Ghanaian cedi (GHS)"},
        {"USD", "$  US dollar (USD)"},
        {"CAD", "$  Canadian dollar (CAD)"},
        {"AUD", "$  Australian dollar (AUD)"},
        {"JPY", "¥  Japanese yen (JPY)"},
        {"CNY", "¥  Chinese yuan (CNY)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(currencyLabel(findCurrency(c.code)), c.label);
}
