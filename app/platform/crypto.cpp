/*
 * Hashes data, derives keys, converts bytes to and from text, compares secrets and draws random
 * bytes. Hashing and key derivation are left to OpenSSL, while hexadecimal and Base64 are worked
 * out here. Both Base64 variants share one encoder and one strict decoder and differ only in the
 * alphabet passed in. No function keeps state between calls, so they can be used in any order.
 */
#include "platform/crypto.h"

#include "platform/uuid.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace vp::crypto {

namespace {

constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// A plain char may be signed; the unsigned view keeps bytes above 127 from turning negative when
// encode() shifts and joins them.
const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Every three bytes form a 24-bit number, cut into four 6-bit indexes into the alphabet: "Man" is
// 0x4D616E, which gives 19, 22, 5 and 46, so "TWFu".
std::string encode(std::string_view in, const char* alphabet)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((in.size() + 2) / 3 * 4);
    const auto* b = bytesOf(in);
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (std::uint32_t{b[i + 1]} << 8) | b[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = in.size() - i;
    // A single leftover byte fills two characters, the second ending in four zero bits: "M"
    // becomes "TQ==".
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t{b[i]} << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (std::uint32_t{b[i + 1]} << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> decode(std::string_view in, const char* alphabet)
{
    // Unpadded text is refused for both alphabets; empty text passes and decodes to an empty
    // string.
    if (in.size() % 4 != 0)
        return std::nullopt;
    // Maps a character to its 6-bit value. Everything outside the alphabet stays -1, "=" included,
    // so padding anywhere but at the end fails the lookup below.
    std::array<int, 256> value;
    value.fill(-1);
    for (int k = 0; k < 64; ++k)
        value[static_cast<unsigned char>(alphabet[k])] = k;

    std::size_t padding = 0;
    if (!in.empty() && in.back() == '=')
        padding = in.size() >= 2 && in[in.size() - 2] == '=' ? 2 : 1;

    std::string out;
    out.reserve(in.size() / 4 * 3);
    for (std::size_t i = 0; i < in.size(); i += 4) {
        const bool last = i + 4 == in.size();
        const std::size_t pad = last ? padding : 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int d = 0;
            if (k < 4 - pad) {
                d = value[static_cast<unsigned char>(in[i + k])];
                if (d < 0)
                    return std::nullopt;
            }
            // Padding places add zero bits, so the bytes stay at the same shifts. "TQ==" ends as
            // 0x4D0000 and yields one byte; "TR==" ends as 0x4D1000 and is refused.
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        // Bits below the last whole byte must be zero, so every byte string has one encoding.
        if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0))
            return std::nullopt;
        out += static_cast<char>((v >> 16) & 0xFF);
        if (pad < 2)
            out += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1)
            out += static_cast<char>(v & 0xFF);
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string sha256(std::string_view data)
{
    std::string out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(bytesOf(data), data.size(), reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

std::string sha256Hex(std::string_view data) { return toHex(sha256(data)); }

std::string pbkdf2HmacSha256(std::string_view password, std::string_view salt, int iterations, std::size_t length)
{
    if (iterations < 1)
        throw std::invalid_argument("PBKDF2 needs at least one iteration");
    // OpenSSL writes straight into this buffer, so it needs its full length before the call.
    std::string out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytesOf(salt),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(length),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 key derivation failed");
    return out;
}

std::string toHex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Taken as unsigned so that b >> 4 stays within 0 to 15; a negative value would index outside
    // the digits.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::optional<std::string> fromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        // Checked before the two halves are joined, as -1 would otherwise end up inside a byte
        // that looks valid.
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>((hi << 4) | lo);
    }
    return out;
}

std::string base64Encode(std::string_view bytes) { return encode(bytes, kStandardAlphabet); }
std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, kUrlAlphabet); }
std::optional<std::string> base64Decode(std::string_view text) { return decode(text, kStandardAlphabet); }
std::optional<std::string> base64UrlDecode(std::string_view text) { return decode(text, kUrlAlphabet); }

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // CRYPTO_memcmp reads all the bytes whatever it finds, while an ordinary comparison may stop
    // at the first difference. Two empty texts are settled beforehand, since their data pointers
    // may be null.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomBytes(std::size_t n)
{
    std::string out(n, '\0');
    // A request for zero bytes never reaches the random source, so it succeeds even when that
    // source is unavailable.
    if (n > 0)
        secureRandomBytes(reinterpret_cast<unsigned char*>(out.data()), n);
    return out;
}

} // namespace vp::crypto
