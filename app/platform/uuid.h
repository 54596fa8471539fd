#pragma once

#include <cstdint>
#include <string>

namespace vp {

// A time-ordered UUID of version 7 in its 36-character lower-case text form: the first 48 bits
// are the given Unix milliseconds, the remaining 74 bits come from a secure random source.
std::string uuidV7(std::int64_t unixMs);

// Fills a buffer from the operating system's secure random source. Throws when it cannot.
void secureRandomBytes(unsigned char* out, std::size_t n);

} // namespace vp
