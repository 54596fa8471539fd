#pragma once

// Picture file bytes for the tests of picture reading: real ones, and ones whose header claims
// a size the data does not hold.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <stdexcept>

#include <zlib.h>

namespace vp::test {

inline QByteArray encodedPicture(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        throw std::runtime_error(std::string("Could not encode a test picture as ") + format);
    return bytes;
}

// A small PNG whose header (with a matching checksum) claims the size.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::gray);
    QByteArray png = encodedPicture(image, "PNG");
    // The IHDR chunk's data starts at byte 16: width, then height, big-endian.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
        png[20 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
    }
    // The chunk's checksum covers its type and data (bytes 12 to 28).
    const auto crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
    return png;
}

// A small JPEG whose frame header claims the size.
inline QByteArray jpegClaiming(quint16 width, quint16 height)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray jpeg = encodedPicture(image, "JPEG");
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        throw std::runtime_error("The test JPEG has no frame header");
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xff);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xff);
    return jpeg;
}

} // namespace vp::test
