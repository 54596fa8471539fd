#pragma once

// What a scanner reads from a printed page: its first page as a picture, and the QR code in a
// picture. For the tests that link zxing-cpp.

#include "platform/print/pdf_raster.h"

#include <QByteArray>
#include <QImage>

#include <ZXing/ReadBarcode.h>

#include <optional>
#include <string>
#include <utility>

namespace vp::test {

// What a reader finds in a picture: the QR code's text and error correction level, or none.
inline std::optional<std::pair<std::string, std::string>> readQr(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    const auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    if (!result.isValid())
        return std::nullopt;
    const auto& bytes = result.bytes();
    const auto level = result.ecLevel(); // ASCII ("L", "M", ...)
    return std::make_pair(std::string(bytes.begin(), bytes.end()), std::string(level.begin(), level.end()));
}

// The first page of a PDF rendered at the resolution.
inline QImage firstPage(const QByteArray& pdf, double dpi)
{
    QImage page;
    renderPdfPages(pdf, dpi, RasterPages::firstOnly, false, [&](const QImage& image, QSizeF) { page = image; });
    return page;
}

} // namespace vp::test
