/*
 * Compares a burst of typed characters with the shape of a scan: kScannerPrefix, then a tag code.
 * One test walks as much of that shape as has been typed and accepts a beginning. The other wants
 * the whole prefix and leaves the code to parseTagCode().
 */
#include "orders/scan_text.h"

#include "orders/tag_codes.h"

#include <cctype>
#include <string>

namespace vp::orders {

namespace {

char upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool hasScannerPrefix(std::string_view typed)
{
    if (typed.size() < kScannerPrefix.size())
        return false;
    for (std::size_t i = 0; i < kScannerPrefix.size(); ++i)
        if (upper(typed[i]) != kScannerPrefix[i])
            return false;
    return true;
}

} // namespace

bool mayBecomeScan(std::string_view typed)
{
    if (typed.empty())
        return false;
    const std::size_t head = std::min(typed.size(), kScannerPrefix.size());
    for (std::size_t i = 0; i < head; ++i)
        if (upper(typed[i]) != kScannerPrefix[i])
            return false;
    // The start of a code: an optional letter, digits, and once there is a digit, "-" and digits.
    const std::string_view code = typed.substr(head);
    // For "vp:a12-" the code part is "a12-": the letter moves i to 1, the digits to 3 and the dash
    // to 4, the end, so it passes. "VP:A-" fails, as no digit comes before the dash.
    std::size_t i = 0;
    if (i < code.size() && upper(code[i]) >= 'A' && upper(code[i]) <= 'Z')
        ++i;
    const std::size_t firstDigit = i;
    while (i < code.size() && isDigit(code[i]))
        ++i;
    if (i == code.size())
        return true;
    if (i == firstDigit || code[i] != '-')
        return false;
    ++i;
    while (i < code.size() && isDigit(code[i]))
        ++i;
    return i == code.size();
}

bool isScan(std::string_view typed)
{
    return hasScannerPrefix(typed) && parseTagCode(typed).has_value();
}

} // namespace vp::orders
