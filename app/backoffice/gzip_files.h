#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// Compressing a file into a gzip file and back, streamed from file to file in small pieces so a
// database of any size never sits in memory whole.
namespace vp::backoffice {

// The file is not gzip data, or its stream is cut short or damaged.
class DamagedGzip : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the bytes start with the gzip signature 0x1F 0x8B.
bool isGzip(std::string_view bytes);
// The first `count` bytes of the file (fewer when it is shorter). Throws std::runtime_error
// when it cannot be read.
std::string firstBytes(const std::string& path, std::size_t count);

// Compresses `source` into `target` (deflate, level 6, window bits 15, memory level 8, default
// strategy, gzip wrapping) and flushes it to the disk. Throws std::runtime_error naming the
// file that failed; `target` may then hold part of the data and is the caller's to remove.
void gzipInto(const std::string& source, const std::string& target);

// Decompresses the gzip file `source` into `target` and flushes it to the disk. Throws
// DamagedGzip when the stream is not whole and sound (its length and check sum included),
// std::runtime_error when a file cannot be read or written (a full disk). `target` is the
// caller's to remove on failure.
void gunzipInto(const std::string& source, const std::string& target);

// The length of the data the gzip file holds, read through to its end and checked. Throws
// DamagedGzip for a stream that is cut or damaged.
std::int64_t gzipContentLength(const std::string& path);

} // namespace vp::backoffice
