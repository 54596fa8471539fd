#include "shell/formatters.h"
#include "shell/percent_input.h"

#include "shell/country_currency.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace vp::shell {

namespace {

// Every currency with decimals stores hundredths; the table holds no other minor unit.
constexpr std::uint64_t kMinorPerMajor = 100;

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Characters as a reader counts them: "₦" is one, "GH₵" three.
std::size_t codePointCount(std::string_view s)
{
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return !isContinuationByte(c); }));
}

// The byte offset just after the first `count` characters (or the end).
std::size_t byteOffsetOf(std::string_view s, std::size_t count)
{
    std::size_t i = 0;
    while (i < s.size() && count > 0) {
        ++i;
        while (i < s.size() && isContinuationByte(s[i]))
            ++i;
        --count;
    }
    return i;
}

// Magnitude of a signed amount, safe for the most negative value.
std::uint64_t magnitude(std::int64_t v)
{
    return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

void appendDigits(std::string& out, std::uint64_t v)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// "1,234,567": thousands grouped by commas, as the English number format writes them.
void appendGrouped(std::string& out, std::uint64_t v)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    const auto n = static_cast<int>(res.ptr - buf);
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += buf[i];
    }
}

void appendTwoDigits(std::string& out, unsigned v)
{
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

// value = value * 10 + digit, false on overflow.
bool pushDigit(std::int64_t& value, char digit)
{
    return !__builtin_mul_overflow(value, 10, &value) && !__builtin_add_overflow(value, digit - '0', &value);
}

// Reads "<int>.<frac>" (either side may be empty, not both) exactly as a decimal, times 100,
// rounded to the nearest whole number with halves away from zero. Done on the digits rather than
// through a double, where 1.005 is really 1.00499... and would come out as 100 instead of 101.
std::optional<std::int64_t> hundredthsOf(std::string_view intPart, std::string_view fracPart)
{
    std::int64_t value = 0;
    for (char c : intPart)
        if (!pushDigit(value, c))
            return std::nullopt;
    for (std::size_t i = 0; i < 2; ++i)
        if (!pushDigit(value, i < fracPart.size() ? fracPart[i] : '0'))
            return std::nullopt;
    // The amount is never negative, so away from zero means up: whatever follows the second
    // decimal is at least a half exactly when its first digit is 5 or more.
    if (fracPart.size() > 2 && fracPart[2] >= '5' && __builtin_add_overflow(value, 1, &value))
        return std::nullopt;
    return value;
}

// White space as trimming removes it: ASCII controls 9-13 and blank, and the Unicode spaces
// (no-break space, the en/em spaces, line and paragraph separators, ideographic space, BOM).
bool isWhiteSpace(char32_t cp)
{
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// The code point starting at s[i] and its length in bytes. Malformed bytes count as one
// character that is not white space.
char32_t decodeAt(std::string_view s, std::size_t i, std::size_t& len)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        len = 1;
        return 0xFFFD;
    }
    char32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        if (!isContinuationByte(s[i + k])) {
            len = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    len = n;
    return cp;
}

std::string_view trimmed(std::string_view s)
{
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t len = 0;
        if (!isWhiteSpace(decodeAt(s, begin, len)))
            break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && isContinuationByte(s[start]) && end - start < 4)
            --start;
        std::size_t len = 0;
        if (!isWhiteSpace(decodeAt(s, start, len)) || start + len != end)
            break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

void replaceAll(std::string& s, std::string_view from, std::string_view to)
{
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// A word character as the regular-expression \b sees it (ASCII letters, digits, underscore).
bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(c) || c == '_';
}

// ---- dates --------------------------------------------------------------------------------

// Written out here rather than taken from a locale, so the machine's language never shows.
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

struct LocalParts {
    int year;
    int month;     // 1..12
    int day;       // 1..31
    int dayOfWeek; // 1 = Monday .. 7 = Sunday
    int hour;      // 0..23
    int minute;
};

LocalParts localParts(std::int64_t ms)
{
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const QDate d = dt.date();
    const QTime t = dt.time();
    return {d.year(), d.month(), d.day(), d.dayOfWeek(), t.hour(), t.minute()};
}

// "d MMM": the day without a leading zero and the short month name.
void appendDayMonth(std::string& out, const LocalParts& p)
{
    out += std::to_string(p.day);
    out += ' ';
    out += kMonths[static_cast<std::size_t>(p.month - 1)];
}

// "yyyy": at least four digits.
void appendYear(std::string& out, int year)
{
    std::string digits = std::to_string(year < 0 ? -year : year);
    if (year < 0)
        out += '-';
    if (digits.size() < 4)
        out.append(4 - digits.size(), '0');
    out += digits;
}

// Adds one to the decimal number held in digits ("0999" -> "1000"); a carry out of the first
// digit is put in front.
void incrementDecimal(std::string& digits)
{
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

std::string formatMoney(std::int64_t amount)
{
    const Currency& currency = currentCurrency();
    std::string out;
    out.reserve(currency.symbol.size() + 32);
    if (amount < 0)
        out += '-';
    out += currency.symbol;
    if (codePointCount(currency.symbol) >= 2)
        out += ' ';
    const std::uint64_t m = magnitude(amount);
    if (currency.decimals != 0) {
        // Whole units and hundredths apart, so even amounts beyond a double's 53 bits are exact.
        appendGrouped(out, m / kMinorPerMajor);
        out += '.';
        appendTwoDigits(out, static_cast<unsigned>(m % kMinorPerMajor));
    } else {
        appendGrouped(out, m);
    }
    return out;
}

namespace {

// Whether `text` starts with `prefix`, ASCII letters compared without case ("ksh" for "KSh").
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (prefix.empty() || text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::int64_t> parseAmountInput(std::string_view text)
{
    const Currency& currency = currentCurrency();
    std::string_view rest = trimmed(text);
    // The currency's own sign may stand before or after the number, once.
    if (startsWithNoCase(rest, currency.symbol))
        rest.remove_prefix(currency.symbol.size());
    else if (rest.size() >= currency.symbol.size() &&
             startsWithNoCase(rest.substr(rest.size() - currency.symbol.size()), currency.symbol))
        rest.remove_suffix(currency.symbol.size());

    // Only digits, blanks, grouping commas and (with decimals) one point: a letter, a minus, a
    // bracket or a scanned tag makes the whole text no amount rather than the digits inside it.
    std::string kept;
    kept.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size();) {
        std::size_t len = 0;
        const char32_t cp = decodeAt(rest, i, len);
        if (cp < 0x80 && (isAsciiDigit(static_cast<char>(cp)) || cp == '.'))
            kept += static_cast<char>(cp);
        else if (cp != ',' && !(isWhiteSpace(cp) && cp != '\n' && cp != '\r'))
            return std::nullopt;
        i += len;
    }

    const auto point = kept.find('.');
    if (point != std::string::npos && (currency.decimals == 0 || kept.find('.', point + 1) != std::string::npos))
        return std::nullopt;
    if (currency.decimals == 0) {
        if (kept.empty())
            return std::nullopt;
        std::int64_t value = 0;
        for (char c : kept)
            if (!pushDigit(value, c))
                return std::nullopt;
        return value;
    }
    const std::string_view all = kept;
    const std::string_view intPart = all.substr(0, std::min(point, all.size()));
    const std::string_view fracPart = point == std::string::npos ? std::string_view{} : all.substr(point + 1);
    // "12." and ".5" are numbers; "" and "." are not.
    if (intPart.empty() && fracPart.empty())
        return std::nullopt;
    return hundredthsOf(intPart, fracPart);
}

std::optional<std::int64_t> parsePercentInput(std::string_view text)
{
    std::string_view rest = trimmed(text);
    if (!rest.empty() && rest.front() == '%')
        rest.remove_prefix(1);
    else if (!rest.empty() && rest.back() == '%')
        rest.remove_suffix(1);
    std::int64_t value = 0;
    bool any = false;
    for (std::size_t i = 0; i < rest.size();) {
        std::size_t len = 0;
        const char32_t cp = decodeAt(rest, i, len);
        if (cp < 0x80 && isAsciiDigit(static_cast<char>(cp))) {
            if (!pushDigit(value, static_cast<char>(cp)))
                return std::nullopt;
            any = true;
        } else if (!(isWhiteSpace(cp) && cp != '\n' && cp != '\r')) {
            return std::nullopt;
        }
        i += len;
    }
    if (!any)
        return std::nullopt;
    return value;
}

std::string amountInputText(std::int64_t amount)
{
    if (currentCurrency().decimals == 0)
        return std::to_string(amount);
    const std::uint64_t m = magnitude(amount);
    std::string out;
    if (amount < 0)
        out += '-';
    appendDigits(out, m / kMinorPerMajor);
    if (const auto minor = static_cast<unsigned>(m % kMinorPerMajor); minor != 0) {
        out += '.';
        appendTwoDigits(out, minor);
    }
    return out;
}

std::string formatPhone(std::string_view stored)
{
    const Country& country = currentCountry();
    const auto notRecognised = [&] {
        if (codePointCount(stored) < 7)
            return std::string(stored);
        std::string out = "+";
        out += stored;
        return out;
    };
    if (country.dialCode.empty() || !stored.starts_with(country.dialCode))
        return notRecognised();
    const std::string_view national = stored.substr(country.dialCode.size());
    const auto nationalLength = static_cast<int>(codePointCount(national));
    if (std::find(country.nationalLengths.begin(), country.nationalLengths.end(), nationalLength) ==
        country.nationalLengths.end())
        return notRecognised();

    // Splits `text` into groups of the given character counts; the last group takes the rest.
    const auto grouped = [](std::string_view text, std::initializer_list<std::size_t> sizes,
                            std::initializer_list<std::string_view> separators) {
        std::string out;
        auto sep = separators.begin();
        for (std::size_t size : sizes) {
            const std::size_t cut = byteOffsetOf(text, size);
            out += text.substr(0, cut);
            text.remove_prefix(cut);
            out += *sep++;
        }
        out += text;
        return out;
    };

    // North American numbers: "(212) 555-0123".
    if (country.dialCode == "1")
        return "(" + grouped(national, {3, 3}, {") ", "-"});

    std::string local;
    if (country.trunkZero)
        local += '0';
    local += national;
    const std::size_t length = codePointCount(local);
    if (length == 11)
        return grouped(local, {4, 3}, {" ", " "});
    if (length == 10)
        return grouped(local, {3, 3}, {" ", " "});
    std::string out;
    std::string_view rest = local;
    while (!rest.empty()) {
        if (!out.empty())
            out += ' ';
        const std::size_t cut = byteOffsetOf(rest, 3);
        out += rest.substr(0, cut);
        rest.remove_prefix(cut);
    }
    return out;
}

std::string formatDate(sql::DateTime t, const Clock& clock)
{
    const LocalParts p = localParts(t.ms);
    if (p.year == localParts(clock.nowMs()).year) {
        std::string out;
        appendDayMonth(out, p);
        return out;
    }
    return formatLongDate(t);
}

std::string formatLongDate(sql::DateTime t)
{
    const LocalParts p = localParts(t.ms);
    std::string out;
    appendDayMonth(out, p);
    out += ' ';
    appendYear(out, p.year);
    return out;
}

std::string formatDateTime(sql::DateTime t)
{
    const LocalParts p = localParts(t.ms);
    std::string out = kWeekdays[static_cast<std::size_t>(p.dayOfWeek - 1)];
    out += ' ';
    appendDayMonth(out, p);
    out += ", ";
    const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    out += std::to_string(hour12);
    out += ':';
    appendTwoDigits(out, static_cast<unsigned>(p.minute));
    out += p.hour < 12 ? " AM" : " PM";
    return out;
}

std::string formatTimeAgo(sql::DateTime t, const Clock& clock)
{
    std::int64_t elapsed = 0;
    if (__builtin_sub_overflow(clock.nowMs(), t.ms, &elapsed))
        return t.ms > 0 ? "just now" : formatDateTime(t);
    // Truncated toward zero, so anything less than a whole minute (and any moment ahead of the
    // clock) is "just now".
    const std::int64_t minutes = elapsed / 60'000;
    if (minutes < 1)
        return "just now";
    if (minutes < 60)
        return std::to_string(minutes) + " min ago";
    const std::int64_t hours = elapsed / 3'600'000;
    if (hours > 23)
        return formatDateTime(t);
    return std::to_string(hours) + " h ago";
}

std::string formatWeight(double kilograms)
{
    if (std::isnan(kilograms))
        return "NaN kg";
    if (std::isinf(kilograms))
        return kilograms < 0 ? "-Infinity kg" : "Infinity kg";

    // Rounded to two decimals, halves away from zero, on the shortest decimal that reads back as
    // this double, i.e. the number as it was typed or stored: 1.005 gives 1.01 and 2.675 gives
    // 2.68. Rounding the double's exact binary value instead would give 1.00 and 2.67, because
    // those doubles lie just below the half.
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(kilograms), std::chars_format::fixed);
    const std::string_view shortest(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto point = shortest.find('.');
    const std::string_view intPart = shortest.substr(0, std::min(point, shortest.size()));
    const std::string_view fracPart = point == std::string_view::npos ? std::string_view{} : shortest.substr(point + 1);

    std::string digits(intPart);
    for (std::size_t i = 0; i < 2; ++i)
        digits += i < fracPart.size() ? fracPart[i] : '0';
    if (fracPart.size() > 2 && fracPart[2] >= '5')
        incrementDecimal(digits);

    std::string whole = digits.substr(0, digits.size() - 2);
    std::string fraction = digits.substr(digits.size() - 2);
    // Trailing zeros of the decimals go, and the point with them when none are left; zeros
    // before the point stay (100 kg).
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    std::string out;
    // A weight that rounds to zero shows as 0 kg, never -0 kg.
    if (kilograms < 0 && (whole.find_first_not_of('0') != std::string::npos || !fraction.empty()))
        out += '-';
    out += whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    out += " kg";
    return out;
}

std::optional<std::string> blankToNull(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const std::string_view t = trimmed(*text);
    if (t.empty())
        return std::nullopt;
    return std::string(t);
}

bool isNotBlank(std::string_view text) { return !trimmed(text).empty(); }

std::string desktopWording(std::string_view text)
{
    std::string s(text);
    replaceAll(s, "Long-press", "Click and hold");
    replaceAll(s, "long-press", "click and hold");

    // The whole words Tap, tap, Tapping and tapping; Taps, tapped and tape are other words.
    std::string out;
    out.reserve(s.size() + 16);
    const std::string_view v = s;
    const auto wordEndsAt = [&](std::size_t i) { return i >= v.size() || !isWordChar(v[i]); };
    std::size_t i = 0;
    while (i < v.size()) {
        const char c = v[i];
        if ((c == 'T' || c == 't') && (i == 0 || !isWordChar(v[i - 1])) && v.substr(i + 1, 2) == "ap") {
            const bool ing = v.substr(i + 3, 4) == "ping" && wordEndsAt(i + 7);
            if (ing || wordEndsAt(i + 3)) {
                out += c == 'T' ? "Click" : "click";
                if (ing)
                    out += "ing";
                i += ing ? 7 : 3;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::string joinTexts(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace vp::shell
