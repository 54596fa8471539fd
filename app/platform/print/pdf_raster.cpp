/*
 * Turns PDF bytes into page pictures through Qt PDF. renderPdfPages loads the document, works out
 * the pixel size of a page, renders it and passes it to the callback before going on to the next.
 * rasterizePdf runs on top of it with smoothing left on and repacks each picture as plain RGBA
 * bytes, so page choice, sizes and errors are decided in one place.
 */
#include "platform/print/pdf_raster.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vp {

void renderPdfPages(const QByteArray& pdf, double dotsPerInch, RasterPages pages, bool aliased,
                    const std::function<void(const QImage&, QSizeF pagePoints)>& eachPage)
{
    // NaN fails the first test and infinity the second; either would make the pixel sizes below
    // meaningless.
    if (!(dotsPerInch > 0) || !std::isfinite(dotsPerInch))
        throw std::invalid_argument("A page is rasterised at a resolution above zero");
    // The document reads from the buffer while it renders, so both live to the end.
    QByteArray bytes = pdf;
    // Declared before the document, so it is destroyed after it. QBuffer keeps a pointer to the
    // bytes and not a copy.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    // Loading from a device returns no result, so success is read from the status and the error
    // afterwards.
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.error() != QPdfDocument::Error::None)
        throw std::runtime_error("The PDF could not be read");
    // A document without pages gives 0 in both cases, so the callback is not called and nothing is
    // thrown here.
    const int count = pages == RasterPages::firstOnly ? std::min(1, document.pageCount()) : document.pageCount();
    QPdfDocumentRenderOptions options;
    if (aliased)
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::ImageAliased |
                               QPdfDocumentRenderOptions::RenderFlag::TextAliased |
                               QPdfDocumentRenderOptions::RenderFlag::PathAliased);
    for (int i = 0; i < count; ++i) {
        const QSizeF points = document.pagePointSize(i);
        // A point is 1/72 inch: 595 points at 203 dpi are 1677.6, so 1678 pixels. A page thinner
        // than half a pixel still gets one, since an empty size could not be rendered.
        const QSize size(std::max(1, static_cast<int>(std::lround(points.width() * dotsPerInch / 72.0))),
                         std::max(1, static_cast<int>(std::lround(points.height() * dotsPerInch / 72.0))));
        const QImage image = document.render(i, size, options);
        if (image.isNull())
            throw std::runtime_error("Page " + std::to_string(i + 1) + " of the PDF could not be rendered");
        eachPage(image, points);
    }
}

void rasterizePdf(const QByteArray& pdf, double dotsPerInch, RasterPages pages,
                  const std::function<void(RasterPage)>& eachPage)
{
    renderPdfPages(pdf, dotsPerInch, pages, false, [&](const QImage& rendered, QSizeF) {
        // Pages come on white: a transparent pixel would read as white anyway, and the bytes
        // are straight (not premultiplied) R, G, B, A.
        const QImage image = rendered.convertToFormat(QImage::Format_RGBA8888);
        RasterPage page;
        page.width = image.width();
        page.height = image.height();
        const qsizetype rowBytes = static_cast<qsizetype>(page.width) * 4;
        page.rgba.resize(rowBytes * page.height);
        // Copied row by row, so the result stays tightly packed whatever the spacing of the
        // picture's scan lines.
        for (int y = 0; y < page.height; ++y)
            std::memcpy(page.rgba.data() + rowBytes * y, image.constScanLine(y), static_cast<std::size_t>(rowBytes));
        eachPage(std::move(page));
    });
}

} // namespace vp
