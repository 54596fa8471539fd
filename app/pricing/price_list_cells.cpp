/*
 * Turns single cells of a price-list file into values the program can store, and guards text on
 * its way out. formulaGuarded and formulaUnguarded undo each other and rest on the same test,
 * startsLikeFormula, so a change to that test affects both directions. cleanedName works by UTF-8
 * code points, so its limit counts characters and does not split one.
 */
#include "pricing/price_list_cells.h"

#include "shell/formatters.h"

#include <algorithm>

namespace vp::pricing {
namespace {

// The code point at i of UTF-8 text and its length in bytes; a byte that starts no valid
// sequence is taken alone, as itself.
char32_t codePointAt(std::string_view text, std::size_t i, std::size_t& length)
{
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    char32_t cp = b;
    if (b >= 0xC0 && b < 0xE0)
        n = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0)
        n = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF8)
        n = 4, cp = b & 0x07;
    // Each following byte adds six bits: C3 A9 gives 3 × 64 + 41 = 0xE9, "é". A sequence cut short
    // or broken falls back to one byte, so the caller still moves on.
    if (n > 1) {
        if (i + n > text.size()) {
            length = 1;
            return b;
        }
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                length = 1;
                return b;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
    }
    length = n;
    return cp;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Controls that separate words where they stand: tabs, line and page breaks.
bool isBreakingControl(char32_t cp) { return (cp >= 0x09 && cp <= 0x0D) || cp == 0x85; }

bool isAsciiBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }

std::string_view trimmedView(std::string_view text)
{
    while (!text.empty() && isAsciiBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool startsLikeFormula(std::string_view cell)
{
    // Leading apostrophes are skipped so that a name typed as '=x is guarded too, as ''=x. Written
    // unchanged, it would lose its own apostrophe on reading.
    const auto first = cell.find_first_not_of('\'');
    if (first == std::string_view::npos)
        return false;
    switch (cell[first]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

std::string formulaGuarded(std::string_view cell)
{
    if (!startsLikeFormula(cell))
        return std::string(cell);
    std::string out;
    out.reserve(cell.size() + 1);
    out += '\'';
    out += cell;
    return out;
}

std::string formulaUnguarded(std::string_view cell)
{
    // Only an apostrophe the writer could have put there: one before a formula start. A name
    // that merely begins with an apostrophe keeps it.
    if (cell.starts_with('\'') && startsLikeFormula(cell))
        cell.remove_prefix(1);
    return std::string(cell);
}

CleanedName cleanedName(std::string_view cell, std::size_t maxChars)
{
    CleanedName out;
    std::string kept;
    kept.reserve(std::min(cell.size(), maxChars * 4 + 4));
    const std::string_view text = trimmedView(cell);
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t cp = codePointAt(text, i, length);
        if (isControl(cp)) {
            out.controlsLeftOut = true;
            pendingSpace = pendingSpace || isBreakingControl(cp);
        } else {
            // "Bed", CR, LF, "sheet" becomes "Bed sheet", while a NUL there gives "Bedsheet". No
            // space is added at the start or beside one already there.
            if (pendingSpace && !kept.empty() && kept.back() != ' ' && cp != U' ')
                kept += ' ';
            pendingSpace = false;
            kept.append(text.substr(i, length));
        }
        i += length;
    }
    // A space before a trailing control was hidden from the first trim.
    kept = std::string(trimmedView(kept));

    std::size_t chars = 0;
    for (std::size_t i = 0; i < kept.size();) {
        // Tested before the next character is counted, so a name of exactly maxChars is not marked
        // as cut. "Bed sheet" cut to 4 leaves "Bed " and is trimmed to "Bed".
        if (chars == maxChars) {
            out.cut = true;
            kept.resize(i);
            kept = std::string(trimmedView(kept));
            break;
        }
        std::size_t length = 1;
        codePointAt(kept, i, length);
        i += length;
        ++chars;
    }
    out.text = std::move(kept);
    return out;
}

std::optional<std::int64_t> priceCellAmount(std::string_view cell)
{
    const auto amount = shell::parseAmountInput(cell);
    // Zero counts as no price; the upper limit itself is accepted.
    if (!amount || *amount <= 0 || *amount > kMaxPriceListAmount)
        return std::nullopt;
    return amount;
}

} // namespace vp::pricing
