#pragma once

#include "platform/clock.h"
#include "platform/sql/sql_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one way the program shows amounts, phone numbers, dates and weights, and reads typed
// amounts. Output is fixed US English whatever the machine's locale. The money and phone
// helpers read currentCurrency() / currentCountry() at every call and keep no copy, so a change
// of the shop's currency or country shows in the next text formatted.
namespace vp::shell {

// "₦150,000", "-₦2,500", "GH₵ 1,500.50", "$0.05": sign, symbol, a blank only after symbols of
// two or more characters, then the grouped number (two decimals when the currency has them).
std::string formatMoney(std::int64_t amount);

// Reads what was typed into an amount field as stored units. The text may hold digits, blanks,
// grouping commas, the currency's sign once before or after the number and, in a currency with
// decimals, one point. None for anything else ("-100", "(100)", "1e5", "1O0O", a scanned tag,
// "12.5" where the currency has no decimals), when no digits are left, or when the amount does
// not fit in 64 bits; so the result is never negative.
std::optional<std::int64_t> parseAmountInput(std::string_view text);

// The text to put into an amount field for editing: plain digits, no grouping, "1500.50",
// "1500" (a final ".00" dropped), "0.05". parseAmountInput reads it back to the same amount.
std::string amountInputText(std::int64_t amount);

// A stored international number shown the way the shop's country writes it ("0800 000 0000",
// "(212) 555-0123"); numbers from elsewhere as "+" and the digits, short texts unchanged.
std::string formatPhone(std::string_view stored);

// Dates in the machine's local time zone.
// "3 Feb" when the year is the clock's current local year, else "3 Feb 2024".
std::string formatDate(sql::DateTime t, const Clock& clock);
// "3 Feb 2024".
std::string formatLongDate(sql::DateTime t);
// "Mon 3 Feb, 4:05 PM".
std::string formatDateTime(sql::DateTime t);
// "just now" (also for moments ahead of the clock), "5 min ago", "3 h ago", and from 24 hours
// on the date and time.
std::string formatTimeAgo(sql::DateTime t, const Clock& clock);

// "2.5 kg", "3 kg", "1.25 kg": at most two decimals, trailing zeros dropped.
std::string formatWeight(double kilograms);

// The text trimmed of white space at both ends, or none when nothing is left.
std::optional<std::string> blankToNull(const std::optional<std::string>& text);
// True when the text holds something other than white space.
bool isNotBlank(std::string_view text);

// The parts one after another with the separator between them; empty for no parts.
std::string joinTexts(const std::vector<std::string>& parts, std::string_view separator);

// Touch wording turned into mouse wording: "Long-press" becomes "Click and hold", the whole
// words tap/Tap/tapping/Tapping become click/Click/clicking/Clicking.
std::string desktopWording(std::string_view text);

} // namespace vp::shell
