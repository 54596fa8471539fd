#pragma once

// What a price-list file's cells may hold: text a spreadsheet would run as a formula is written
// guarded and read back unguarded, names are cleaned of control characters and kept to a size
// the screens can show, and price cells are read as the counter's amount fields read them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vp::pricing {

// Whether a spreadsheet would run the cell as a formula or command: it begins, after any
// apostrophes, with "=", "+", "-", "@", a tab or a CR.
bool startsLikeFormula(std::string_view cell);

// The cell as it goes into a file: one apostrophe before a cell that startsLikeFormula, which
// spreadsheets show as the text itself instead of running it. Other cells unchanged.
std::string formulaGuarded(std::string_view cell);

// The cell as read from a file: the one apostrophe formulaGuarded put before it taken off again,
// so a name that went out and came back is the same name.
std::string formulaUnguarded(std::string_view cell);

// The longest name or category a file sets, in characters; nothing the item and service
// editors show needs more.
inline constexpr std::size_t kMaxPriceListNameChars = 200;

struct CleanedName {
    std::string text;
    bool controlsLeftOut = false; // control characters were in it
    bool cut = false;             // it was longer than the limit
};

// A name cell trimmed, without control characters (a tab or line break inside it becomes one
// space, so words stay apart; NUL and the rest are left out) and cut to maxChars characters.
CleanedName cleanedName(std::string_view cell, std::size_t maxChars = kMaxPriceListNameChars);

// The largest price a file sets, in minor units: ten thousand million in a currency with cents,
// a million million without. No laundry price comes near it, and it leaves a stored total room
// for millions of such lines and their express surcharge before any sum could overflow.
inline constexpr std::int64_t kMaxPriceListAmount = 1'000'000'000'000;

// A price cell's amount as the counter's fields read typed amounts (digits, blanks, grouping
// commas, the currency's sign, one point with decimals), when it is above 0 and at most
// kMaxPriceListAmount; none otherwise.
std::optional<std::int64_t> priceCellAmount(std::string_view cell);

} // namespace vp::pricing
