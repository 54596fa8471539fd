#pragma once

// Reading a typed percentage, as strictly as parseAmountInput reads a typed amount.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vp::shell {

// Reads what was typed into a percent field as a whole number of percent: digits and blanks,
// with the percent sign once before or after. None for anything else ("-5", "12.5", "1O", a
// scanned tag), when no digits are left, or when it does not fit in 64 bits.
std::optional<std::int64_t> parsePercentInput(std::string_view text);

} // namespace vp::shell
