#pragma once

#include <optional>
#include <string>

namespace vp::pricing {

// The code of a service on garment tags: the short code trimmed in capitals when it is not
// blank; else the first character of each word of the name (words split on anything but
// A-Z, a-z and 0-9), in capitals, at most 4; the whole name in capitals when that is empty.
std::string serviceTagCode(const std::string& name, const std::optional<std::string>& shortCode);

} // namespace vp::pricing
