#include "customers/phone_numbers.h"

#include "shell/country_currency.h"

#include <QString>

#include <algorithm>

namespace vp::customers {

namespace {

// Stored numbers are plain ASCII digits, so only those count; every other character (blanks,
// hyphens, brackets, "+", letters) is dropped.
std::string digitsOf(std::string_view text)
{
    std::string digits;
    for (char ch : text)
        if (ch >= '0' && ch <= '9')
            digits += ch;
    return digits;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}

// A national number in stored form: one trunk zero dropped where the country dials one, and
// the rest only when its length is one the country uses.
std::optional<std::string> nationalForm(const shell::Country& country, std::string_view national)
{
    if (country.trunkZero && !national.empty() && national.front() == '0')
        national.remove_prefix(1);
    const int length = static_cast<int>(national.size());
    if (std::find(country.nationalLengths.begin(), country.nationalLengths.end(), length) ==
        country.nationalLengths.end())
        return std::nullopt;
    return country.dialCode + std::string(national);
}

constexpr std::size_t kMinInternationalDigits = 8;
constexpr std::size_t kMaxInternationalDigits = 15;

} // namespace

std::optional<std::string> normalisePhone(std::string_view typed)
{
    const shell::Country country = shell::currentCountry();
    const std::string trimmed = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size()))
                                    .trimmed()
                                    .toStdString();
    std::string digits = digitsOf(trimmed);
    const bool international = startsWith(trimmed, "+") || startsWith(digits, "00");
    if (startsWith(digits, "00"))
        digits.erase(0, 2);

    const bool hasCode = !country.dialCode.empty();
    if (hasCode && startsWith(digits, country.dialCode)) {
        if (auto stored = nationalForm(country, std::string_view(digits).substr(country.dialCode.size())))
            return stored;
    }
    if (international || (!hasCode && !startsWith(digits, "0"))) {
        if (digits.size() >= kMinInternationalDigits && digits.size() <= kMaxInternationalDigits)
            return digits;
        return std::nullopt;
    }
    if (hasCode)
        return nationalForm(country, digits);
    return std::nullopt;
}

std::optional<std::string> validatePhone(const std::optional<std::string>& typed)
{
    if (normalisePhone(typed.value_or(std::string())))
        return std::nullopt;
    const shell::Country country = shell::currentCountry();
    if (country.dialCode.empty())
        return std::string("Enter the number with its country code, e.g. +44 7700 900123");
    return "Enter a valid " + country.name + " number, e.g. " + country.example;
}

std::string phoneSearchDigits(std::string_view typed)
{
    const shell::Country country = shell::currentCountry();
    std::string digits = digitsOf(typed);
    // A short text such as "2348" is the start of a stored number, not a code to drop.
    if (startsWith(digits, country.dialCode) && digits.size() > country.dialCode.size() + 5)
        digits.erase(0, country.dialCode.size());
    if (country.trunkZero && startsWith(digits, "0"))
        digits.erase(0, 1);
    return digits;
}

bool looksLikePhone(std::string_view typed)
{
    if (typed.empty())
        return false;
    const QString text = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size()));
    return std::all_of(text.begin(), text.end(), [](QChar ch) {
        return (ch >= u'0' && ch <= u'9') || ch.isSpace() || ch == u'+';
    });
}

} // namespace vp::customers
