/*
 * Hashes the text and cuts the digest's leading digits into UUID groups, setting no version or
 * variant bits.
 */
#include "customers/derived_id.h"

#include "platform/crypto.h"

namespace vp::customers {

std::string derivedId(std::string_view utf8Text)
{
    const std::string hex = crypto::sha256Hex(utf8Text);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

} // namespace vp::customers
