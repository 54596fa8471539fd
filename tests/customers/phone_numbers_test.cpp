/*
 * Checks how typed phone numbers become the stored form, which is digits only and starts with the
 * country code, and how search input is cut down to match it. The results depend on the current
 * country, which is shared state, so the tests that rely on it select a country before calling
 * anything. Storing and validating are tested on the same input, because they must agree on what
 * counts as a number.
 */
#include "customers/phone_numbers.h"

#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using customers::looksLikePhone;
using customers::normalisePhone;
using customers::phoneSearchDigits;
using customers::validatePhone;

constexpr std::nullopt_t none = std::nullopt;

// An empty stored value means the typed text is refused.
struct NormaliseCase {
    const char* typed;
    std::optional<std::string> stored;
};

// Gives the tests a way to switch the country and one shared check for tables of typed and stored
// numbers.
class PhoneNumbersTest : public ::testing::Test {
protected:
    // Reads the country back, so a code that was not found shows up here and not as puzzling
    // number failures. A fatal assertion leaves only this helper; the calling test carries on with
    // the failure recorded.
    void useCountry(const char* code)
    {
        shell::setCurrentCountry(shell::findCountry(std::string(code)));
        ASSERT_EQ(shell::currentCountry().code, code);
    }

    // validatePhone returns an error text or nothing, the reverse of normalisePhone, hence the
    // negation when the two are compared.
    void checkNormalise(const std::vector<NormaliseCase>& cases)
    {
        for (const auto& tc : cases) {
            SCOPED_TRACE(tc.typed);
            EXPECT_EQ(normalisePhone(tc.typed), tc.stored);
            // The dialog's check says yes exactly when a stored form comes out.
            EXPECT_EQ(validatePhone(std::string(tc.typed)).has_value(), !tc.stored.has_value());
        }
    }

    // Held as a member so that it exists before the test body runs and is destroyed after it; the
    // framework builds a new fixture for each test.
    test::KeepCurrencyAndCountry keep;
};

TEST_F(PhoneNumbersTest, NigeriaStoresTheCodeAndTheNumberWithoutItsTrunkZero)
{
    useCountry("NG");
    // "0803 123 4567" loses its zero and gains 234; the zero is also dropped after the code, with
    // or without brackets. A leading 00 works like "+", even when both are typed. International
    // numbers have limits too: 7 digits are too few and 16 too many.
    checkNormalise({
        {"0803 123 4567", "2348031234567"},
        {"+234 803 123 4567", "2348031234567"},
        {"234 803 123 4567", "2348031234567"},
        {"8031234567", "2348031234567"},
        {"+234 (0)803 123 4567", "2348031234567"},
        {"234 0803 123 4567", "2348031234567"},
        {"  0803-123-4567  ", "2348031234567"},
        {"+44 7700 900123", "447700900123"},
        {"0044 7700 900123", "447700900123"},
        {"+0044 7700 900123", "447700900123"},
        // A "+" number of the shop's own code whose national part has the wrong length is
        // still a plausible international number.
        {"+234 12345678", "23412345678"},
        {"803 123 456", none},
        {"", none},
        {"    ", none},
        {"call me", none},
        {"+123 4567", none},
        {"+1234 5678 9012 3456", none},
    });
    const std::string nigerian = "Enter a valid Nigeria number, e.g. 0800 000 0000";
    for (const char* bad : {"803 123 456", "", "    ", "call me", "+123 4567"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(validatePhone(std::string(bad)), nigerian);
    }
    // No value at all gets the same message as a blank one.
    EXPECT_EQ(validatePhone(none), nigerian);
}

TEST_F(PhoneNumbersTest, TheUnitedStatesHasNoTrunkZeroToDrop)
{
    useCountry("US");
    // The ten digits may come with or without the 1. In "0212 555 0123" the zero is kept, which
    // makes eleven digits that don't start with the code, so the number is refused.
    checkNormalise({
        {"(212) 555-0123", "12125550123"},
        {"1 212 555 0123", "12125550123"},
        {"+1 212 555 0123", "12125550123"},
        {"0212 555 0123", none},
        {"555 0123", none},
        {"+44 7700 900123", "447700900123"},
    });
    EXPECT_EQ(validatePhone(std::string("0212 555 0123")),
              "Enter a valid United States number, e.g. (212) 555-0123");
}

TEST_F(PhoneNumbersTest, ACountryWithoutACodeTakesOnlyInternationalNumbers)
{
    useCountry("XX");
    // The cases below mean something only if this country really has no dial code.
    ASSERT_TRUE(shell::currentCountry().dialCode.empty());
    // Without a code to add, the digits must already include one: 447700900123 passes even without
    // "+", while a leading single zero marks a national number and is refused.
    checkNormalise({
        {"07700 900123", none},
        {"447700900123", "447700900123"},
        {"+44 7700 900123", "447700900123"},
        {"0044 7700 900123", "447700900123"},
        {"1234567", none},
        {"1234567890123456", none},
    });
    EXPECT_EQ(validatePhone(std::string("07700 900123")),
              "Enter the number with its country code, e.g. +44 7700 900123");
}

// The same text is accepted, then refused, so no result may be kept across a change of country.
// Search follows the switch as well: under US the zero of "0803" stays.
TEST_F(PhoneNumbersTest, AChangeOfCountryAppliesFromTheNextCall)
{
    useCountry("NG");
    EXPECT_EQ(normalisePhone("0803 123 4567"), "2348031234567");
    useCountry("US");
    EXPECT_EQ(normalisePhone("0803 123 4567"), none);
    EXPECT_EQ(phoneSearchDigits("0803"), "0803");
}

TEST_F(PhoneNumbersTest, SearchDigitsMatchTheStoredForm)
{
    struct Case {
        const char* country;
        const char* typed;
        const char* digits;
    };
    // The code is dropped only when more digits follow than the code's length plus 5. For NG that
    // limit is 8, so the 9 digits of 234803123 become 803123; for US it is 6, so 1212555 becomes
    // 212555. After that, one trunk zero goes where the country has one: "00" leaves "0". With no
    // code, as for XX, just the punctuation is removed.
    const std::vector<Case> cases = {
        {"NG", "0803", "803"},
        {"NG", "234803", "234803"},   // 6 digits: no more than the code and 5, so kept
        {"NG", "23480312", "23480312"}, // 8 digits: still the start of a stored number
        {"NG", "234803123", "803123"},
        {"NG", "+234 0803 123 4567", "8031234567"},
        {"NG", "0803-123 4567", "8031234567"},
        {"NG", "Ada", ""},
        {"NG", "", ""},
        {"NG", "080", "80"},
        {"NG", "00", "0"},
        {"US", "0212", "0212"},        // no trunk zero to drop
        {"US", "1 212 555", "212555"},
        {"XX", "0044 7700", "00447700"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.country) + " " + tc.typed);
        // Set again for each row, since the rows move between countries.
        useCountry(tc.country);
        EXPECT_EQ(phoneSearchDigits(tc.typed), tc.digits);
    }
}

// A plain test without the fixture, as no country is selected for these checks.
TEST(LooksLikePhone, OnlyDigitsBlanksAndPlus)
{
    struct Case {
        const char* typed;
        bool phone;
    };
    // Stricter than what can be stored: hyphens and brackets make the answer no, although
    // normalisePhone accepts them. A lone "+" is enough for yes, an empty text is not.
    const std::vector<Case> cases = {
        {"0803 123", true},  {"+44 7700", true},   {"0803", true},   {"+", true},
        {"0803\t123", true}, {"Ada 0803", false},  {"0803-123", false}, {"", false},
        {"Ada", false},      {"(212) 555", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.typed);
        EXPECT_EQ(looksLikePhone(tc.typed), tc.phone);
    }
}

} // namespace
