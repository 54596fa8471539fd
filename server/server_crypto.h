#pragma once

// The few cryptographic helpers the sync server needs, over OpenSSL's libcrypto.

#include <cstddef>
#include <string>
#include <string_view>

namespace vp::syncserver {

// The 32 raw bytes of SHA-256 over the text's bytes.
std::string sha256(std::string_view data);

// Compares two byte strings in time that depends only on their lengths.
bool constantTimeEqual(std::string_view a, std::string_view b);

// Bytes from the operating system's secure random source; throws when it fails.
std::string secureRandomBytes(std::size_t count);

// Base64url (alphabet with "-" and "_") without "=" padding.
std::string base64UrlNoPad(std::string_view bytes);

std::string hexEncode(std::string_view bytes);

} // namespace vp::syncserver
