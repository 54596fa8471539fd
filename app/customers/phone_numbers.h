#pragma once

// One stored form for every customer phone: the international digits without "+" (the
// dialling code and the national number without its trunk zero, or the digits of a foreign
// number typed with "+" or "00"), so a customer is found again however the number was typed.
// Each function reads the shop's country (shell::currentCountry()) when it runs; a change of
// country applies from the next call on and leaves stored numbers as they are.

#include <optional>
#include <string>
#include <string_view>

namespace vp::customers {

// The stored form of a typed number, or none when the shop's country cannot place it:
// "0803 123 4567" and "+234 (0)803 123 4567" give "2348031234567" in Nigeria, "+44 7700
// 900123" gives "447700900123" everywhere. A number typed with "+" (or "00") that does not fit
// the shop's own lengths is kept as its 8 to 15 digits.
std::optional<std::string> normalisePhone(std::string_view typed);

// None when normalisePhone accepts the text (none counts as empty), else what to show under
// the phone field: "Enter a valid Nigeria number, e.g. 0800 000 0000", or for a country
// without a dialling code "Enter the number with its country code, e.g. +44 7700 900123".
std::optional<std::string> validatePhone(const std::optional<std::string>& typed);

// The digits of a search text as they would appear inside stored numbers: the shop's dialling
// code dropped from a long enough text (more than 5 digits after it), then one trunk zero.
// Possibly empty.
std::string phoneSearchDigits(std::string_view typed);

// True when the text is one or more digits, white space and "+" only: what the customer
// dialog takes for a phone number rather than a name.
bool looksLikePhone(std::string_view typed);

} // namespace vp::customers
