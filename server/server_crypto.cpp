/*
 * Wraps OpenSSL's digest, comparison and random calls and adds two text encoders, as functions
 * that share no state. Input strings carry raw bytes, zero bytes included, and a failing digest or
 * random call becomes a std::runtime_error.
 */
#include "server_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace vp::syncserver {

std::string sha256(std::string_view data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

bool constantTimeEqual(std::string_view a, std::string_view b)
{
    // Different lengths return at once, so the length is not hidden; CRYPTO_memcmp takes one size
    // for both.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string secureRandomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    if (count > 0
        && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("the secure random source failed");
    return bytes;
}

std::string base64UrlNoPad(std::string_view bytes)
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The length rounded up: 1 byte gives 2 characters, 2 give 3, 3 give 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    // char may be signed; without the cast a byte from 0x80 up would spread sign bits over its
    // neighbours.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // Three bytes make 24 bits, read as four 6-bit indexes: "Man" is 0x4D616E and gives "TWFu".
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // The unused low bits stay zero: "M" gives "TQ" and "Ma" gives "TWE".
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const unsigned v = byte(i) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

std::string hexEncode(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto v = static_cast<unsigned char>(c);
        // High half first: 0xAF gives "af".
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

} // namespace vp::syncserver
