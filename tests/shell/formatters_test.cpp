/*
 * Checks the exact text in which money, phone numbers, dates and weights are shown, and the
 * reading of typed amounts and percentages, mostly with tables of inputs and expected results. The
 * money and phone functions take no currency or country; they work from a process-wide current
 * one, so a row sets it through the fixture before it calls them. Dates are built as wall-clock
 * times in the machine's zone and formatted in that same zone, so their rows hold wherever the
 * tests run. Functions whose text depends on the present are handed a ManualClock set for the row.
 */
#include "shell/formatters.h"
#include "shell/percent_input.h"

#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

using namespace vp::shell;
using vp::ManualClock;
using vp::sql::DateTime;

namespace {

// The two ends of the amount range. kMin has no positive counterpart in 64 bits, so formatting
// that simply negates a negative amount would overflow on it.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
// Durations in milliseconds, the unit of DateTime::ms and of ManualClock.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

// Leaves the process-wide currency and country as each test found them.
class Formatters : public ::testing::Test {
protected:
    // Checks the lookup before using its result, so that a mistyped code cannot run a row against
    // some other currency. A fatal assertion leaves only this function: the calling loop goes on
    // with the currency set before.
    static void useCurrency(const char* code)
    {
        ASSERT_EQ(findCurrency(code).code, code);
        setCurrentCurrency(findCurrency(code));
    }
    // Works as useCurrency does. The phone table also passes XX, which must therefore be found as
    // a country that carries the code XX.
    static void useCountry(const char* code)
    {
        ASSERT_EQ(findCountry(code).code, code);
        setCurrentCountry(findCountry(code));
    }

private:
    // A member rather than a call at the end of each test, so it is destroyed after the body even
    // when a fatal assertion ends the body early.
    vp::test::KeepCurrencyAndCountry keep_;
};

// The instant of a wall-clock time in the machine's zone.
DateTime local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
{
    // Reads the fields in the machine's zone and keeps the result as milliseconds since the epoch.
    // The hour defaults to noon, which keeps tests that care only about the day well away from
    // midnight.
    return DateTime::fromMs(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toMSecsSinceEpoch());
}

} // namespace

// ---- money ------------------------------------------------------------------------------------

TEST_F(Formatters, MoneyExamples)
{
    struct Case {
        const char* currency;
        std::int64_t amount;
        const char* text;
    };
    // Amounts count the smallest unit the currency is shown with: 150000 in NGN is ₦150,000, as
    // that currency has no decimals here, while 150050 in GHS is 1,500.50. The minus sign goes
    // before the symbol, and hundredths are padded to two digits, so 5 in USD gives $0.05.
    const Case cases[] = {
        {"NGN", 150000, "₦150,000"},
        {"NGN", -2500, "-₦2,500"},
        {"GHS", 150050, "GH₵ 1,500.50"},
        {"USD", 5, "$0.05"},
        {"KES", 1500, "KSh 1,500"},
        {"ZAR", 1999, "R19.99"},
        {"NGN", 0, "₦0"},
        {"USD", 0, "$0.00"},
        {"USD", -1, "-$0.01"},
        {"GHS", -150050, "-GH₵ 1,500.50"},
        {"GBP", 1200, "£12.00"},
        {"JPY", 1200, "¥1,200"},
        {"ZMW", 500, "K5.00"},
        {"UGX", 20000, "USh 20,000"},
        {"RWF", 500, "FRw 500"},
        {"TZS", 7000, "TSh 7,000"},
        {"NGN", 123456789, "₦123,456,789"},
        {"EUR", 123456789, "€1,234,567.89"},
        // Grouping boundaries.
        {"NGN", 999, "₦999"},
        {"NGN", 1000, "₦1,000"},
        {"NGN", 100000, "₦100,000"},
        {"NGN", 1000000, "₦1,000,000"},
        {"USD", 99999, "$999.99"},
        {"USD", 100000, "$1,000.00"},
        {"USD", 10, "$0.10"},
        // Beyond a double's exact range the hundredths must still be right.
        {"NGN", kMax, "₦9,223,372,036,854,775,807"},
        {"NGN", kMin, "-₦9,223,372,036,854,775,808"},
        {"USD", kMax, "$92,233,720,368,547,758.07"},
        {"USD", kMin, "-$92,233,720,368,547,758.08"},
        {"USD", 9007199254740993, "$90,071,992,547,409.93"},
    };
    for (const auto& c : cases) {
        // Names the row in the failure message, since the rows all fail on the same line.
        SCOPED_TRACE(std::string(c.currency) + " " + std::to_string(c.amount));
        useCurrency(c.currency);
        EXPECT_EQ(formatMoney(c.amount), c.text);
    }
}

TEST_F(Formatters, MoneyInEveryCurrency)
{
    // One-character symbols are never followed by a blank, longer ones always are.
    struct Case {
        const char* currency;
        const char* text;
    };
    const Case cases[] = {
        {"NGN", "₦123,456"},       {"GHS", "GH₵ 1,234.56"}, {"USD", "$1,234.56"},
        {"GBP", "£1,234.56"},      {"EUR", "€1,234.56"},    {"JPY", "¥123,456"},
        {"CNY", "¥1,234.56"},      {"INR", "₹123,456"},     {"CAD", "$1,234.56"},
        {"AUD", "$1,234.56"},      {"KES", "KSh 123,456"},  {"UGX", "USh 123,456"},
        {"TZS", "TSh 123,456"},    {"RWF", "FRw 123,456"},  {"ZMW", "K1,234.56"},
        {"ZAR", "R1,234.56"},
    };
    // Ties the table to the list of currencies: one added there without a row here fails the test
    // instead of going unchecked.
    ASSERT_EQ(std::size(cases), currencies().size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currency);
        useCurrency(c.currency);
        // The same amount for each currency shows whether it has decimals: 123,456 without them,
        // 1,234.56 with two.
        EXPECT_EQ(formatMoney(123456), c.text);
        // A negative amount must be the positive text with a minus in front, so the sign cannot
        // end up between symbol and digits.
        EXPECT_EQ(formatMoney(-123456), std::string("-") + c.text);
    }
}

// ---- typed amounts ----------------------------------------------------------------------------

TEST_F(Formatters, ParseAmountInput)
{
    struct Case {
        const char* currency;
        const char* text;
        // Empty for text that is no amount. That differs from zero: "0" gives 0 and "" gives
        // nothing.
        std::optional<std::int64_t> amount;
    };
    // The symbol may stand once, before or after the digits and in either letter case, but must be
    // whole, so KS is refused for KSh. For USD, 1.005 is 100.5 hundredths and rounds to 101; as a
    // double it lies just below 1.005 and would give 100. At the top, 92233720368547758.074 still
    // rounds down to kMax, while .075 rounds up to one more than fits.
    const Case cases[] = {
        // Whole-unit currency: blanks, grouping commas and the sign are dropped.
        {"NGN", "₦ 2,500", 2500},
        {"NGN", "2,500₦", 2500},
        {"NGN", "2 500", 2500},
        {"NGN", "2\u00a0500", 2500},
        {"NGN", "1,500", 1500},
        {"NGN", "  1500  ", 1500},
        // Anything else makes the text no amount, never its digits.
        {"NGN", "1500.50", std::nullopt},
        {"NGN", "12.5", std::nullopt},
        {"NGN", "-50", std::nullopt},
        {"NGN", "-100", std::nullopt},
        {"NGN", "(100)", std::nullopt},
        {"NGN", "1e5", std::nullopt},
        {"NGN", "100abc", std::nullopt},
        {"NGN", "1O0O", std::nullopt},
        {"NGN", "VP:0001-1", std::nullopt},
        {"NGN", "=100", std::nullopt},
        {"NGN", "₦₦100", std::nullopt},
        {"NGN", "₦100₦", std::nullopt},
        {"NGN", "$100", std::nullopt},
        {"NGN", "1\n500", std::nullopt},
        {"NGN", "007", 7},
        {"NGN", "0", 0},
        {"NGN", "", std::nullopt},
        {"NGN", "₦ ,.", std::nullopt},
        {"NGN", "9223372036854775807", kMax},
        {"NGN", "9223372036854775808", std::nullopt},
        {"NGN", "99999999999999999999", std::nullopt},
        {"KES", "KSh 1 500", 1500},
        {"KES", "ksh1,500", 1500},
        {"KES", "1500 KSh", 1500},
        {"KES", "KS 1500", std::nullopt},
        // Currency with decimals: read as an exact decimal, times 100, halves away from zero.
        {"USD", "0.125", 13},
        {"USD", "0.005", 1},
        {"USD", "0.0049999", 0},
        {"USD", "0.0050000001", 1},
        {"USD", "1.005", 101},
        {"USD", "2.675", 268},
        {"USD", "1,500.50", 150050},
        {"USD", "$12", 1200},
        {"USD", "-50", std::nullopt},
        {"USD", "1e5", std::nullopt},
        {"USD", "0.125$", 13},
        {"USD", "12.", 1200},
        {"USD", ".5", 50},
        {"USD", "0.10", 10},
        {"USD", "000000000000000000000001.5", 150},
        {"GHS", "GH₵ 1,500.50", 150050},
        {"USD", "1.2.3", std::nullopt},
        {"USD", "..", std::nullopt},
        {"USD", ".", std::nullopt},
        {"USD", "", std::nullopt},
        {"USD", "abc", std::nullopt},
        // The largest amount that fits, and the first that does not (also by rounding up).
        {"USD", "92233720368547758.07", kMax},
        {"USD", "92233720368547758.074", kMax},
        {"USD", "92233720368547758.075", std::nullopt},
        {"USD", "92233720368547758.08", std::nullopt},
        {"USD", "100000000000000000000", std::nullopt},
    };
    for (const auto& c : cases) {
        // The text is quoted so that leading, trailing and missing characters can be seen in the
        // message.
        SCOPED_TRACE(std::string(c.currency) + " \"" + c.text + "\"");
        useCurrency(c.currency);
        EXPECT_EQ(parseAmountInput(c.text), c.amount);
    }
}

TEST_F(Formatters, ParsePercentInputTakesAWholeNumberOrNothing)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> percent;
    };
    // Blanks may stand between the digits, and one percent sign on either side of them. Grouping
    // commas are refused here, unlike in amounts: 1,000 gives nothing. There is no upper limit of
    // 100, as kMax is accepted, so a caller that needs one has to check it.
    const Case cases[] = {
        {"10", 10},
        {" 1 0 % ", 10},
        {"%50", 50},
        {"0", 0},
        {"9223372036854775807", kMax},
        {"9223372036854775808", std::nullopt},
        {"1O", std::nullopt},
        {"-5", std::nullopt},
        {"12.5", std::nullopt},
        {"1,000", std::nullopt},
        {"%10%", std::nullopt},
        {"VP:0001-1", std::nullopt},
        {"%", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(parsePercentInput(c.text), c.percent);
    }
}

TEST_F(Formatters, AmountInputText)
{
    struct Case {
        const char* currency;
        std::int64_t amount;
        const char* text;
    };
    // Text meant for an input field has neither symbol nor grouping. Decimals are left out when
    // the hundredths are zero and otherwise have two digits: 150000 in USD gives 1500, and 10
    // gives 0.10. Negative amounts are written too, although parseAmountInput refuses a minus
    // sign, so those texts do not read back.
    const Case cases[] = {
        {"USD", 150050, "1500.50"},
        {"USD", 150000, "1500"},
        {"USD", 5, "0.05"},
        {"USD", 10, "0.10"},
        {"USD", 100, "1"},
        {"USD", 0, "0"},
        {"USD", -5, "-0.05"},
        {"USD", -150000, "-1500"},
        {"USD", kMin, "-92233720368547758.08"},
        {"NGN", 150000, "150000"},
        {"NGN", 150050, "150050"},
        {"NGN", -2500, "-2500"},
        {"NGN", kMin, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.currency) + " " + std::to_string(c.amount));
        useCurrency(c.currency);
        EXPECT_EQ(amountInputText(c.amount), c.text);
    }
}

TEST_F(Formatters, AmountInputTextReadsBackInEveryCurrency)
{
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; a detour through
    // double would return a neighbour. The list has no negative amounts, because they would not
    // read back.
    std::vector<std::int64_t> amounts = {kMax, kMax - 1, 9007199254740993, 123456789012345,
                                         999999999, 150050, 150000};
    // With two decimals this covers each pair of hundredths together with the whole parts 0 to
    // 199.
    for (std::int64_t a = 0; a <= 20000; ++a)
        amounts.push_back(a);
    // Adds 4, 22, 148 and so on, to reach the longer lengths with varied digits. The bound keeps a
    // * 7 within range, and a * 3 + 1 with it.
    for (std::int64_t a = 1; a < kMax / 7; a *= 7)
        amounts.push_back(a * 3 + 1);

    for (const auto& currency : currencies()) {
        // Declared inside the loop, so one currency's override is destroyed before the next one is
        // built.
        CurrencyOverride in(currency);
        int failures = 0;
        for (std::int64_t a : amounts) {
            const std::string text = amountInputText(a);
            // The counter goes up only on a mismatch, and five are reported per currency;
            // otherwise one fault could print a line for each of more than 20,000 amounts.
            if (parseAmountInput(text) != std::optional<std::int64_t>(a) && ++failures <= 5)
                ADD_FAILURE() << currency.code << ": " << a << " -> \"" << text << "\"";
        }
    }
}

// ---- phone numbers ------------------------------------------------------------------------------

TEST_F(Formatters, PhoneNumbers)
{
    struct Case {
        const char* country;
        const char* stored;
        const char* text;
    };
    // Stored numbers hold the dialling code and the national digits, with no plus. For NG,
    // 2348031234567 loses 234, gains the trunk zero and becomes 08031234567, grouped 4-3-4 as 0803
    // 123 4567. Ten digits are grouped 3-3-4 and eight 3-3-2. A number with another code or a
    // wrong length keeps its digits and gets a plus, and fewer than seven digits come back as
    // stored.
    const Case cases[] = {
        {"NG", "2348000000000", "0800 000 0000"},
        {"NG", "2348031234567", "0803 123 4567"},
        {"NG", "234803123456", "+234803123456"}, // national part one digit short
        {"NG", "23480312345678", "+23480312345678"}, // one digit long
        {"NG", "447700900123", "+447700900123"},  // a foreign number
        {"NG", "1234567", "+1234567"},
        {"NG", "123456", "123456"}, // shorter than 7: unchanged
        {"NG", "23480", "23480"},
        {"NG", "", ""},
        {"GB", "447700900123", "0770 090 0123"},
        {"US", "12125550123", "(212) 555-0123"},
        {"CA", "14165550123", "(416) 555-0123"},
        {"US", "1212555012", "+1212555012"},
        {"US", "2348031234567", "+2348031234567"},
        // Germany takes 7 to 11 digits; eleven plus the trunk zero make four groups of three.
        {"DE", "4915112345678", "015 112 345 678"},
        {"DE", "491511234567", "0151 123 4567"},
        {"DE", "49301234567", "030 123 4567"},
        {"DE", "491234567", "012 345 67"},
        {"DE", "49123456", "+49123456"},
        {"IE", "353851234567", "085 123 4567"},
        {"IE", "3531234567", "012 345 67"},
        // Without a trunk zero the national part is grouped as it is.
        {"IT", "39123456", "123 456"},
        {"IT", "393001234567", "300 123 4567"},
        {"IT", "3931234567890", "3123 456 7890"},
        {"ES", "34600000000", "600 000 000"},
        {"FR", "33612345678", "061 234 5678"},
        {"CN", "8613000000000", "013 000 000 000"},
        {"JP", "819012345678", "0901 234 5678"},
        // No dialling code: every number is foreign.
        {"XX", "447700900123", "+447700900123"},
        {"XX", "12345", "12345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.country) + " " + c.stored);
        useCountry(c.country);
        EXPECT_EQ(formatPhone(c.stored), c.text);
    }
}

TEST_F(Formatters, PhoneExamplesOfGroupedCountriesShowAsThemselves)
{
    // The stored form of an example: dialling code, then its digits without the trunk zero.
    for (const char* code : {"NG", "GH", "ZA", "US", "CA"}) {
        SCOPED_TRACE(code);
        useCountry(code);
        const Country& country = currentCountry();
        std::string digits;
        // The stored form has digits only, so the blanks and punctuation of the shown example are
        // dropped.
        for (char ch : country.example)
            if (ch >= '0' && ch <= '9')
                digits += ch;
        if (country.trunkZero) {
            // Guards the erase: if the example did not start with a zero, a digit that belongs to
            // the number would be removed.
            ASSERT_EQ(digits.front(), '0');
            digits.erase(0, 1);
        }
        // Formatting has to put back both the zero and the grouping, so an example that disagrees
        // with the country's own rules fails here.
        EXPECT_EQ(formatPhone(country.dialCode + digits), country.example);
    }
}

// ---- dates --------------------------------------------------------------------------------------

TEST_F(Formatters, DateTimeAroundMidnightAndNoon)
{
    struct Case {
        DateTime t;
        const char* text;
    };
    // Hour 0 must read as 12 AM and hour 12 as 12 PM. Seconds are cut rather than rounded, so
    // 23:59:59 stays 11:59 PM. The days from 3 to 9 February 2025 take in all seven weekday names,
    // and the year is not part of this format.
    const Case cases[] = {
        {local(2025, 2, 3, 16, 5), "Mon 3 Feb, 4:05 PM"},
        {local(2025, 2, 3, 12, 0), "Mon 3 Feb, 12:00 PM"},
        {local(2025, 2, 3, 11, 59), "Mon 3 Feb, 11:59 AM"},
        {local(2025, 2, 4, 0, 5), "Tue 4 Feb, 12:05 AM"},
        {local(2025, 2, 4, 0, 0), "Tue 4 Feb, 12:00 AM"},
        {local(2025, 2, 3, 23, 59, 59), "Mon 3 Feb, 11:59 PM"},
        {local(2025, 2, 5, 1, 0), "Wed 5 Feb, 1:00 AM"},
        {local(2025, 2, 6, 13, 30), "Thu 6 Feb, 1:30 PM"},
        {local(2025, 2, 7, 9, 9), "Fri 7 Feb, 9:09 AM"},
        {local(2025, 2, 8, 10, 0), "Sat 8 Feb, 10:00 AM"},
        {local(2025, 2, 9, 22, 45), "Sun 9 Feb, 10:45 PM"},
        {local(2024, 2, 29, 7, 0), "Thu 29 Feb, 7:00 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDateTime(c.t), c.text);
}

TEST_F(Formatters, DatesUseTheLocalZone)
{
    // The expected texts hold in one zone only, so the test is skipped elsewhere. The null check
    // must come first, as a std::string cannot be built from a null pointer.
    if (std::getenv("TZ") == nullptr || std::string(std::getenv("TZ")) != "Africa/Lagos")
        GTEST_SKIP() << "needs TZ=Africa/Lagos (UTC+1 all year)";
    // 2024-12-31 23:30 UTC is already 1 January 00:30 in Lagos.
    const auto utc = DateTime::fromMs(QDateTime(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC).toMSecsSinceEpoch());
    // The hour's shift changes weekday, day and month here, and the year below, so text made from
    // the UTC fields would differ in each.
    EXPECT_EQ(formatDateTime(utc), "Wed 1 Jan, 12:30 AM");
    EXPECT_EQ(formatLongDate(utc), "1 Jan 2025");
}

TEST_F(Formatters, LongDateAndEveryMonth)
{
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Noon on the 15th is far from either end of the month, so a failure points to the month's
    // name.
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(formatLongDate(local(2024, m, 15)), std::string("15 ") + months[m - 1] + " 2024");
    // The first minute and the last second of a day belong to that day, and the day number has no
    // leading zero.
    EXPECT_EQ(formatLongDate(local(2024, 2, 3, 0, 0)), "3 Feb 2024");
    EXPECT_EQ(formatLongDate(local(2024, 12, 31, 23, 59, 59)), "31 Dec 2024");
}

TEST_F(Formatters, DateShowsTheYearOnlyOutsideTheClocksYear)
{
    struct Case {
        const char* label;
        DateTime now;
        DateTime t;
        const char* text;
    };
    // What counts is the calendar year, not the distance in time. 31 December 23:59 seen 90
    // seconds later already shows 2024, while 1 January seen on 31 December of the same year shows
    // none.
    const Case cases[] = {
        {"same year", local(2025, 6, 1), local(2025, 2, 3), "3 Feb"},
        {"earlier year", local(2025, 6, 1), local(2024, 2, 3), "3 Feb 2024"},
        {"later year", local(2025, 6, 1), local(2026, 2, 3), "3 Feb 2026"},
        {"new year's day, last evening", local(2025, 1, 1, 0, 0, 30), local(2024, 12, 31, 23, 59), "31 Dec 2024"},
        {"new year's day, first minute", local(2025, 1, 1, 0, 0, 30), local(2025, 1, 1, 0, 0), "1 Jan"},
        {"new year's eve, last second", local(2024, 12, 31, 23, 59, 59), local(2024, 1, 1, 0, 0), "1 Jan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The clock stands still at the row's present, so the result does not depend on the day
        // the tests run.
        const ManualClock clock(c.now.ms);
        EXPECT_EQ(formatDate(c.t, clock), c.text);
    }
}

TEST_F(Formatters, TimeAgoBoundaries)
{
    // The moment stays fixed and the clock moves, so the rows past a day can share one expected
    // date.
    const DateTime moment = local(2025, 2, 3, 16, 5);
    struct Case {
        std::int64_t elapsed;
        const char* text;
    };
    // Whole minutes and hours are cut, not rounded: one millisecond short of two hours is still 1
    // h ago. A moment that lies ahead of the clock reads as just now. From exactly 24 hours the
    // date takes over, and even after 400 days it shows no year.
    const Case cases[] = {
        {-30 * kSecond, "just now"},
        {-2 * kHour, "just now"},
        {0, "just now"},
        {kMinute - 1, "just now"},
        {kMinute, "1 min ago"},
        {59 * kMinute + 59 * kSecond, "59 min ago"},
        {kHour, "1 h ago"},
        {2 * kHour - 1, "1 h ago"},
        {23 * kHour + 59 * kMinute + 59 * kSecond, "23 h ago"},
        {24 * kHour, "Mon 3 Feb, 4:05 PM"},
        {400 * 24 * kHour, "Mon 3 Feb, 4:05 PM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        const ManualClock clock(moment.ms + c.elapsed);
        EXPECT_EQ(formatTimeAgo(moment, clock), c.text);
    }
}

// ---- weights, blanks, wording ---------------------------------------------------------------------

TEST_F(Formatters, Weight)
{
    struct Case {
        double kg;
        const char* text;
    };
    // At most two decimals are kept and trailing zeros dropped, so 9.999 becomes 10. The sum 0.1 +
    // 0.2 is slightly more than 0.3 as a double, which must not show. -0.001 rounds to zero and
    // loses its minus sign, and 1e20 is written out instead of with an exponent.
    const Case cases[] = {
        {2.5, "2.5 kg"},
        {3, "3 kg"},
        {1.25, "1.25 kg"},
        {0, "0 kg"},
        {100, "100 kg"},
        {0.5, "0.5 kg"},
        {10.1, "10.1 kg"},
        {0.1 + 0.2, "0.3 kg"},
        {1.994, "1.99 kg"},
        {1.995, "2 kg"},
        {9.999, "10 kg"},
        {99.996, "100 kg"},
        {0.001, "0 kg"},
        {1.0049, "1 kg"},
        // Halves round away from zero on the number as written, not on its binary neighbour.
        {1.005, "1.01 kg"},
        {2.675, "2.68 kg"},
        {0.125, "0.13 kg"},
        {-1.5, "-1.5 kg"},
        {-0.125, "-0.13 kg"},
        {-0.001, "0 kg"},
        {1e6, "1000000 kg"},
        {1e20, "100000000000000000000 kg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kg);
        EXPECT_EQ(formatWeight(c.kg), c.text);
    }
}

TEST_F(Formatters, BlankToNullAndIsNotBlank)
{
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> result;
    };
    // Absent and blank text both give nothing. Other text is trimmed at its ends only, so the two
    // blanks inside Ada  Obi stay. The Unicode spaces count as blanks as well, while é, also more
    // than one byte long, must not be cut.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" \t\r\n ", std::nullopt},
        {"\u00a0\u3000\u2003", std::nullopt}, // no-break, ideographic and em spaces
        {"  Ada Obi  ", "Ada Obi"},
        {"\tAda\n", "Ada"},
        {"\u00a0Ada\u00a0", "Ada"},
        {"Ada  Obi", "Ada  Obi"},
        {" ₦ ", "₦"},
        {"é", "é"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(blankToNull(c.text), c.result);
        if (c.text) {
            // Ties the two functions together: text is not blank exactly when blankToNull returns
            // something. isNotBlank gets the text itself, so the row without one is left out.
            EXPECT_EQ(isNotBlank(*c.text), c.result.has_value());
        }
    }
}

TEST_F(Formatters, DesktopWording)
{
    struct Case {
        const char* touch;
        const char* mouse;
    };
    // Whole words are replaced and a capital first letter is kept. Letters, digits and underscores
    // join a word, so tapped, tap_x and tap2 stay, and so does TAP. An é does not join it, which
    // is why éTapé turns into éClické.
    const Case cases[] = {
        {"Long-press a tag, then tap Save", "Click and hold a tag, then click Save"},
        {"Tap Save again", "Click Save again"},
        {"Keep tapping.", "Keep clicking."},
        {"Tapping opens it", "Clicking opens it"},
        {"tap, tap (tap) \"tap\"", "click, click (click) \"click\""},
        {"long-press or Long-press", "click and hold or Click and hold"},
        {"Taps, tapped, tape, tappings, retap, tap_x, tap2", "Taps, tapped, tape, tappings, retap, tap_x, tap2"},
        {"TAP Tap", "TAP Click"},
        {"tap", "click"},
        {"éTapé", "éClické"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopWording(c.touch), c.mouse);
}
