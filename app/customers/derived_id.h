#pragma once

#include <string>
#include <string_view>

namespace vp::customers {

// An id in the form of a UUID (8-4-4-4-12 lower-case hexadecimal digits) that every device
// makes alike from the same text: the first 32 hexadecimal digits of the SHA-256 digest of the
// text's UTF-8 bytes. Rows that two devices write independently for the same reason (the two
// halves of one split line, say) meet under one id instead of counting twice after sync.
std::string derivedId(std::string_view utf8Text);

} // namespace vp::customers
