/*
 * Streams files through zlib in fixed-size pieces, compressing in one loop and decompressing in
 * another. Both gunzipInto and gzipContentLength run on inflateFile and differ only in the sink
 * they pass, one writing the data and the other counting it, so both detect damage in the same
 * way. Damage is reported as DamagedGzip, while file and set-up failures are plain runtime errors.
 */
#include "backoffice/gzip_files.h"

#include "backoffice/durable_files.h"

#include <QFile>

#include <zlib.h>

#include <functional>
#include <memory>
#include <vector>

namespace vp::backoffice {

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr int kLevel = 6;
constexpr int kWindowBits = 15;
// 15 + 16 = 31 makes zlib write and expect the gzip format, whose trailer lets inflate verify the
// check sum and length by itself.
constexpr int kGzipWrapping = 16; // added to the window bits: gzip header and trailer
constexpr int kMemoryLevel = 8;

std::unique_ptr<QFile> openForReading(const std::string& path)
{
    auto file = std::make_unique<QFile>(QString::fromStdString(path));
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read " + path + ": " + file->errorString().toStdString());
    return file;
}

std::unique_ptr<QFile> openForWriting(const std::string& path)
{
    auto file = std::make_unique<QFile>(QString::fromStdString(path));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Could not write " + path + ": " + file->errorString().toStdString());
    return file;
}

void writeAll(QFile& file, const char* data, std::size_t size)
{
    // zlib may take in a whole piece and give nothing out yet, so an empty round is normal.
    if (size == 0)
        return;
    if (file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
        throw std::runtime_error("Could not write " + file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
}

// Reads the gzip stream through, handing each piece of data to `sink`.
void inflateFile(const std::string& source, const std::function<void(const char*, std::size_t)>& sink)
{
    auto in = openForReading(source);
    // Zeroed because zlib reads the allocator fields during initialisation; null there selects its
    // default allocators.
    z_stream z{};
    if (inflateInit2(&z, kWindowBits + kGzipWrapping) != Z_OK)
        throw std::runtime_error("Could not start decompressing " + source);
    // Created only after initialisation succeeded; it frees zlib's state on every way out,
    // including an exception from the sink.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
    std::vector<char> input(kChunk), output(kChunk);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const qint64 got = in->read(input.data(), static_cast<qint64>(input.size()));
        if (got < 0)
            throw std::runtime_error("Could not read " + source + ": " + in->errorString().toStdString());
        // The loop is still waiting for the stream's end mark here, so running out of file means a
        // cut stream. An empty file lands here on its first pass.
        if (got == 0)
            throw DamagedGzip(source + " ends before its compressed data does");
        z.next_in = reinterpret_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(got);
        // Inflate until it needs more input, so output it holds back is never lost.
        do {
            // If one piece of input expands to 600,000 bytes, the rounds deliver 262,144, 262,144
            // and 75,712; the last leaves room in the buffer, which ends the inner loop.
            z.next_out = reinterpret_cast<Bytef*>(output.data());
            z.avail_out = static_cast<uInt>(output.size());
            status = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible, as when the previous round
            // filled the output exactly and used up the input. The outer loop then reads more.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                throw DamagedGzip(source + " is damaged: " + (z.msg ? z.msg : "bad compressed data"));
            sink(output.data(), output.size() - z.avail_out);
        } while (z.avail_out == 0 && status != Z_STREAM_END);
    }
}

} // namespace

bool isGzip(std::string_view bytes)
{
    // Where plain char is signed, the byte 0x8B reads as -117 and would never equal 139, hence the
    // casts.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

std::string firstBytes(const std::string& path, std::size_t count)
{
    auto in = openForReading(path);
    const QByteArray bytes = in->read(static_cast<qint64>(count));
    return bytes.toStdString();
}

void gzipInto(const std::string& source, const std::string& target)
{
    auto in = openForReading(source);
    auto out = openForWriting(target);
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, kWindowBits + kGzipWrapping, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("Could not start compressing " + source);
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, deflateEnd);
    std::vector<char> input(kChunk), output(kChunk);
    int flush = Z_NO_FLUSH;
    do {
        const qint64 got = in->read(input.data(), static_cast<qint64>(input.size()));
        if (got < 0)
            throw std::runtime_error("Could not read " + source + ": " + in->errorString().toStdString());
        // The last piece must be compressed with Z_FINISH or the trailer is never written. An
        // empty source still makes one pass with zero bytes and gives a valid gzip file holding no
        // data.
        flush = in->atEnd() || got == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(got);
        // Spare room in the output means deflate has consumed its whole input, and only then may
        // the outer loop overwrite the input buffer.
        do {
            z.next_out = reinterpret_cast<Bytef*>(output.data());
            z.avail_out = static_cast<uInt>(output.size());
            // Other codes are not failures: Z_BUF_ERROR can follow a round that filled the output
            // exactly.
            if (deflate(&z, flush) == Z_STREAM_ERROR)
                throw std::runtime_error("Could not compress " + source);
            writeAll(*out, output.data(), output.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    flushToDisk(*out);
    out->close();
}

void gunzipInto(const std::string& source, const std::string& target)
{
    // The target is created or emptied before the source is opened, so even an unreadable source
    // leaves an empty target behind. The two paths must name different files.
    auto out = openForWriting(target);
    inflateFile(source, [&](const char* data, std::size_t size) { writeAll(*out, data, size); });
    flushToDisk(*out);
    out->close();
}

std::int64_t gzipContentLength(const std::string& path)
{
    std::int64_t length = 0;
    // Counts the decoded bytes instead of using the trailer's length field, which holds the size
    // modulo 2^32: 5 GiB of data would read there as 1 GiB.
    inflateFile(path, [&](const char*, std::size_t size) { length += static_cast<std::int64_t>(size); });
    return length;
}

} // namespace vp::backoffice
