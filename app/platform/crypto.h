#pragma once

// Small wrappers over OpenSSL's libcrypto for the few primitives the program needs. Byte
// buffers are std::string (any bytes, not only text) so callers can hash text directly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vp::crypto {

// The 32-byte SHA-256 digest of the bytes.
std::string sha256(std::string_view data);
// The same digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view data);

// PBKDF2 with HMAC-SHA256: `length` bytes derived from the password and salt. Throws
// std::invalid_argument for an iteration count below 1 and std::runtime_error when OpenSSL
// fails.
std::string pbkdf2HmacSha256(std::string_view password, std::string_view salt, int iterations,
                             std::size_t length = 32);

// Lower-case hexadecimal, two digits per byte.
std::string toHex(std::string_view bytes);
// The bytes of a hexadecimal text (either case); none for an odd length or another character.
std::optional<std::string> fromHex(std::string_view hex);

// Base64 (RFC 4648) with "=" padding: the standard alphabet, and the URL-safe one that uses
// "-" and "_" in place of "+" and "/".
std::string base64Encode(std::string_view bytes);
std::string base64UrlEncode(std::string_view bytes);
// Strict decoding: the length must be a multiple of 4 with correct padding, and every other
// character must belong to the alphabet. None otherwise.
std::optional<std::string> base64Decode(std::string_view text);
std::optional<std::string> base64UrlDecode(std::string_view text);

// Equality whose running time does not depend on where the contents differ. Texts of different
// lengths are unequal at once: only the contents are protected, not the length.
bool constantTimeEquals(std::string_view a, std::string_view b);

// n bytes from the operating system's secure random source. Throws when it is not available.
std::string randomBytes(std::size_t n);

} // namespace vp::crypto
