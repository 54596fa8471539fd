/*
 * Builds the identifier as 16 bytes, time first and random after, then writes them as hexadecimal
 * text.
 */
#include "platform/uuid.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace vp {

void secureRandomBytes(unsigned char* out, std::size_t n)
{
    if (RAND_bytes(out, static_cast<int>(n)) != 1)
        throw std::runtime_error("The secure random source is not available");
}

std::string uuidV7(std::int64_t unixMs)
{
    unsigned char b[16];
    const auto ms = static_cast<std::uint64_t>(unixMs);
    // Highest byte first (shifts 40 down to 0), so later times sort later as text.
    for (int i = 0; i < 6; ++i)
        b[i] = static_cast<unsigned char>(ms >> (8 * (5 - i)));
    secureRandomBytes(b + 6, 10);
    // Must follow the random fill: 0xAB becomes 0x7B, keeping four random bits.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x70);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);

    static constexpr char hex[] = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s += '-';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 0x0F];
    }
    return s;
}

} // namespace vp
