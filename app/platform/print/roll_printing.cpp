/*
 * Prepares PDFs for a printer and sends them without a dialog. For roll paper, the pages are
 * rasterised at one pixel per dot, reduced to black and white, stacked into one long picture and
 * wrapped in a one-page PDF. Without a roll the PDF stays as it is and only its first page is
 * measured for the sheet. printPdfDirect does this work on the thread pool, then returns to the
 * application's thread to hand over the job.
 */
#include "platform/print/roll_printing.h"

#include "platform/print/bit_picture_pdf.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vp {

namespace {

// Runs `work` on the thread pool; the future carries its result or its exception.
template <class T, class F>
QFuture<T> offUiThread(F work)
{
    // QPromise can be moved but not copied; the shared pointer lets a copyable task hold it and
    // keeps it alive until the task ends.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached after a result and after an exception alike; continuations on the future wait
        // for this.
        promise->finish();
    });
    return future;
}

} // namespace

std::optional<RollPaper> rollPaperFromName(std::string_view name)
{
    if (name == "roll58")
        return RollPaper::roll58;
    if (name == "roll80")
        return RollPaper::roll80;
    return std::nullopt;
}

int rollDots(RollPaper paper)
{
    return paper == RollPaper::roll58 ? 384 : 576;
}

double rollPageWidthMm(RollPaper paper)
{
    return paper == RollPaper::roll58 ? 57.0 : 80.0;
}

double rollRasterDpi(RollPaper paper)
{
    // Chosen so that a page of the nominal width needs no scaling: 57 mm is about 161.6 points,
    // which at this resolution gives 384 pixels, one for each dot.
    return rollDots(paper) / (rollPageWidthMm(paper) / 25.4);
}

BitImage bitImageFromPixels(const QByteArray& rgba, int width, int height, int dotsAcross)
{
    if (width < 0 || height < 0 || dotsAcross < 0)
        throw std::invalid_argument("A picture's size and dots across cannot be negative");
    // The cast comes first so the product is computed in qsizetype and not in int.
    if (rgba.size() < static_cast<qsizetype>(width) * height * 4)
        throw std::invalid_argument("The picture has fewer pixels than its size says");
    BitImage image;
    image.width = dotsAcross;
    image.rows.reserve(static_cast<std::size_t>(height));
    const auto* bytes = reinterpret_cast<const unsigned char*>(rgba.constData());
    // The picture is cropped or padded, not scaled: on 384 dots, a 400-pixel row loses its last 16
    // pixels, and a 300-pixel row leaves 84 dots white.
    const int columns = std::min(width, dotsAcross);
    for (int y = 0; y < height; ++y) {
        std::vector<bool> row(static_cast<std::size_t>(dotsAcross), false);
        // The row start is counted in the picture's full width, not in the columns used, so pixels
        // cropped from one row do not slip into the next.
        const unsigned char* pixel = bytes + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < columns; ++x, pixel += 4) {
            // Colours turn black or white by brightness: pure green has luma 149 and prints black,
            // yellow has 225 and stays white.
            const int luma = (299 * pixel[0] + 587 * pixel[1] + 114 * pixel[2]) / 1000;
            row[static_cast<std::size_t>(x)] = pixel[3] >= 128 && luma < 160;
        }
        image.rows.push_back(std::move(row));
    }
    // Paper is paid for by the centimetre: the white below the last line is not printed.
    while (!image.rows.empty() && std::find(image.rows.back().begin(), image.rows.back().end(), true) ==
                                      image.rows.back().end())
        image.rows.pop_back();
    return image;
}

BitImage joinBitImages(const std::vector<BitImage>& images)
{
    BitImage joined;
    // The width for no pictures must be above zero, because bitImageToPdf refuses a width of 0.
    joined.width = images.empty() ? 8 : images.front().width;
    const std::vector<bool> gap(static_cast<std::size_t>(joined.width), false);
    for (const auto& image : images) {
        for (const auto& row : image.rows) {
            // A row of another width is fitted to the first picture's.
            std::vector<bool> fitted = row;
            fitted.resize(static_cast<std::size_t>(joined.width), false);
            joined.rows.push_back(std::move(fitted));
        }
        // The gap also follows the last picture, and one whose rows were all trimmed away.
        // Pictures of 100 and 50 rows give 100 + 48 + 50 + 48 = 246.
        joined.rows.insert(joined.rows.end(), kPageGapRows, gap);
    }
    return joined;
}

PrintablePdf bitImageToPdf(const BitImage& image)
{
    if (image.width <= 0)
        throw std::invalid_argument("A picture with no dots across cannot be printed");
    const int rows = static_cast<int>(image.rows.size());
    // Rows of another width are fitted to the picture's.
    std::vector<std::vector<bool>> fitted = image.rows;
    // This has to come before bitPicturePdf, which throws on a row of another width.
    for (auto& row : fitted)
        row.resize(static_cast<std::size_t>(image.width), false);

    PrintablePdf result;
    // The page in points to a millionth, so a row more than a whole point still lands on paper;
    // a picture with no rows (a document of no pages) gives the blank sliver of its 0.02 dots.
    result.pdf = bitPicturePdf(image.width, fitted, (image.width + 0.02) * 72.0 / 203.0, (rows + 0.02) * 72.0 / 203.0);
    result.format.unit = PageFormat::Unit::millimetre;
    result.format.width = static_cast<double>(image.width) / kDotsPerMm;
    // Rounded up so the sheet is not shorter than the picture: 246 rows are 30.75 mm, so the sheet
    // is 31 mm.
    result.format.height = std::ceil(static_cast<double>(rows) / kDotsPerMm);
    return result;
}

PrintablePdf rasterizeForRollPrinter(Printing& printing, const QByteArray& pdf, RollPaper paper)
{
    const int dots = rollDots(paper);
    std::vector<BitImage> pages;
    // The callback fills a local list that is read right after the call, so rasterize must have
    // delivered every page by the time it returns.
    printing.rasterize(pdf, rollRasterDpi(paper), RasterPages::all, [&](RasterPage page) {
        pages.push_back(bitImageFromPixels(page.rgba, page.width, page.height, dots));
    });
    return bitImageToPdf(joinBitImages(pages));
}

QFuture<bool> printPdfDirect(std::shared_ptr<Printing> printing, QByteArray pdf, std::string printerId,
                             std::string jobName, std::optional<RollPaper> roll)
{
    // Reported through the future, like the later failures, so a caller handles them in one place.
    if (!printing)
        return QtFuture::makeExceptionalFuture<bool>(
            std::make_exception_ptr(std::invalid_argument("Printing needs the printing service")));
    // The task holds its own copies of the service pointer and the PDF, so both outlive the
    // caller's while the worker runs.
    auto prepared = offUiThread<PrintablePdf>([printing, pdf, roll]() {
        if (roll)
            return rasterizeForRollPrinter(*printing, pdf, *roll);
        // A sheet the size of the first page, read at 72 dpi so a pixel is a point.
        PrintablePdf same;
        same.pdf = pdf;
        printing->rasterize(pdf, 72.0, RasterPages::firstOnly, [&](RasterPage page) {
            same.format.unit = PageFormat::Unit::point;
            same.format.width = page.width;
            same.format.height = page.height;
        });
        // The width is set only when a page arrives, so this test depends on a fresh PageFormat
        // having no positive width.
        if (same.format.width <= 0)
            throw std::runtime_error("The PDF has no page to print");
        return same;
    });
    // The application object as context moves the continuation to its thread. If preparing failed,
    // the continuation is skipped and the exception passes on; unwrap then turns the nested future
    // into the printer's own answer.
    return prepared
        .then(QCoreApplication::instance(),
              [printing, printerId, jobName](PrintablePdf job) {
                  return printing->printDirect(printerId, printerId, jobName, job.format, job.pdf);
              })
        .unwrap();
}

} // namespace vp
