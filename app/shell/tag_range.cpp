#include "shell/tag_range.h"

#include <regex>

namespace vp::shell {

namespace {

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const auto start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

std::optional<std::int64_t> readPiece(const std::string& digits)
{
    std::int64_t n = 0;
    for (char ch : digits)
        if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, ch - '0', &n))
            return std::nullopt;
    return n;
}

} // namespace

std::optional<TagRange> parseTagRange(std::string_view text)
{
    static const std::regex kRange(R"(-(\d+)(?:\s*to\s*(\d+))?$)");
    const std::string s(trimmed(text));
    std::smatch m;
    if (!std::regex_search(s, m, kRange))
        return std::nullopt;
    const auto first = readPiece(m[1].str());
    const auto last = m[2].matched ? readPiece(m[2].str()) : first;
    // A number past the range is not a piece number this program wrote.
    if (!first || !last)
        return std::nullopt;
    return TagRange{*first, *last};
}

std::string tagRangeText(const std::string& orderNumber, std::int64_t first, std::int64_t last)
{
    std::string text = orderNumber + "-" + std::to_string(first);
    if (last != first)
        text += " to " + std::to_string(last);
    return text;
}

} // namespace vp::shell
