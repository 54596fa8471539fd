#pragma once

#include "platform/printing.h"

#include <QByteArray>
#include <QImage>

#include <functional>

namespace vp {

// Renders PDF pages with Qt PDF, in order, handing each to `eachPage` before the next is
// rendered: a page is as many pixels as its size in points at the resolution, rounded. Throws
// std::runtime_error for bytes that are no readable PDF; an exception from `eachPage` stops the
// pages and passes on. Safe to run off the UI thread.
void rasterizePdf(const QByteArray& pdf, double dotsPerInch, RasterPages pages,
                  const std::function<void(RasterPage)>& eachPage);

// The same pages as pictures, for painting, with the size of each page in points. `aliased`
// draws without smoothing: a page for a printer of dots then keeps pure black and white.
void renderPdfPages(const QByteArray& pdf, double dotsPerInch, RasterPages pages, bool aliased,
                    const std::function<void(const QImage&, QSizeF pagePoints)>& eachPage);

} // namespace vp
