/*
 * Reads the piece numbers off the end of a tag text and writes such texts. parseTagRange walks
 * backwards over the trimmed text by index and hands each run of digits to readPiece, so whatever
 * stands before the "-" is never looked at.
 */
#include "shell/tag_range.h"


namespace vp::shell {

namespace {

// The result is a view into the caller's text and must not outlive it. Text of blanks alone gives
// an empty view.
std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const auto start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// Expects digits only. "42" goes 0, 4, 4 * 10 + 2 = 42; a number too large for 64 bits gives none
// instead of wrapping round.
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
    // Read from the end, as "-(digits)" or "-(digits) to (digits)" with blanks around "to"
    // allowed: a split of a package reads every tag of its lines, hundreds at a time.
    const std::string_view s = trimmed(text);
    const auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    const auto isBlank = [](char ch) { return std::string_view(" \t\r\n\f\v").find(ch) != std::string_view::npos; };

    std::size_t lastStart = s.size();
    while (lastStart > 0 && isDigit(s[lastStart - 1]))
        --lastStart;
    if (lastStart == s.size())
        return std::nullopt;
    const std::string lastDigits(s.substr(lastStart));

    std::size_t k = lastStart;
    while (k > 0 && isBlank(s[k - 1]))
        --k;
    // In "B0042-4 to 6" the last digits start at 11 and k stops at 10, so "to" is found at 8;
    // firstEnd becomes 7, firstStart 6, and the "-" at 5 makes it (4, 6).
    if (k >= 2 && s.substr(k - 2, 2) == "to") {
        std::size_t firstEnd = k - 2;
        while (firstEnd > 0 && isBlank(s[firstEnd - 1]))
            --firstEnd;
        std::size_t firstStart = firstEnd;
        while (firstStart > 0 && isDigit(s[firstStart - 1]))
            --firstStart;
        if (firstStart < firstEnd && firstStart > 0 && s[firstStart - 1] == '-') {
            const auto first = readPiece(std::string(s.substr(firstStart, firstEnd - firstStart)));
            const auto last = readPiece(lastDigits);
            // A number past the range is not a piece number this program wrote.
            if (!first || !last)
                return std::nullopt;
            return TagRange{*first, *last};
        }
    }
    // A text with "to" but no "-(digits)" before it also lands here and gives none, since the
    // character before its last digits is a blank or the "o".
    if (lastStart == 0 || s[lastStart - 1] != '-')
        return std::nullopt;
    const auto piece = readPiece(lastDigits);
    if (!piece)
        return std::nullopt;
    return TagRange{*piece, *piece};
}

std::string tagRangeText(const std::string& orderNumber, std::int64_t first, std::int64_t last)
{
    std::string text = orderNumber + "-" + std::to_string(first);
    if (last != first)
        text += " to " + std::to_string(last);
    return text;
}

} // namespace vp::shell
