#pragma once

// Sealed records: a text that carries one document encrypted with AES-256-GCM under a 32-byte
// key and bound, through the GCM associated data, to the place it belongs to (a table name, a
// "/" and a row key; or a fixed word). An envelope copied to another place does not open.
//
// The sealed bytes are the 12-byte nonce, the ciphertext (as long as the plaintext) and the
// 16-byte tag, written as Base64url without "=" padding.

#include <stdexcept>
#include <string>
#include <string_view>

namespace vp::crypto {

inline constexpr std::size_t kEnvelopeKeyBytes = 32;
inline constexpr std::size_t kEnvelopeNonceBytes = 12;
inline constexpr std::size_t kEnvelopeTagBytes = 16;

// An envelope that cannot be opened: malformed, too short, sealed under another key or another
// associated data, tampered with, or not UTF-8 inside. The message never holds key material.
class EnvelopeError : public std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Seals the plaintext with a fresh random nonce. Throws std::invalid_argument for a key that is
// not 32 bytes (the cipher never sees it) and std::runtime_error when the cipher fails.
std::string encryptRecord(std::string_view key, std::string_view plaintext, std::string_view associatedData);
// Opens an envelope. Throws std::invalid_argument for a key that is not 32 bytes and
// EnvelopeError when the envelope does not open ("Less than minimum length (12 + 16)" for
// fewer than 28 bytes).
std::string decryptRecord(std::string_view key, std::string_view envelope, std::string_view associatedData);

// Base64url with every "=" removed.
std::string encodeBase64UrlNoPad(std::string_view bytes);
// Base64url with or without its padding; characters of the standard alphabet ("+", "/") are
// read as their URL counterparts. Throws EnvelopeError for text that is not Base64.
std::string decodeBase64Url(std::string_view text);

} // namespace vp::crypto
