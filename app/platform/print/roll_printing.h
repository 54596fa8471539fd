#pragma once

// The print path of the thermal roll printers: a page becomes a 1-bit picture exactly as wide as
// the printer's row of dots, sent as a one-page PDF at 8 dots per millimetre.

#include "platform/printing.h"

#include <QByteArray>
#include <QFuture>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

enum class RollPaper { roll58, roll80 };

// "roll58" and "roll80"; none for any other paper name ("a4", "", "roll80 ").
std::optional<RollPaper> rollPaperFromName(std::string_view name);
// The printer's dots across: 384 on 58 mm paper, 576 on 80 mm.
int rollDots(RollPaper paper);
// The width of the document page that lands on those dots: 57 mm or 80 mm.
double rollPageWidthMm(RollPaper paper);
// Dots across divided by the page width in inches: about 171.1 and 182.9 dpi.
double rollRasterDpi(RollPaper paper);

// Roll printers print 8 dots per millimetre.
inline constexpr int kDotsPerMm = 8;
// The white paper after each page: 6 mm.
inline constexpr int kPageGapRows = 48;

// A 1-bit picture: `width` dots a row, rows from the top, true = black.
struct BitImage {
    int width = 0;
    std::vector<std::vector<bool>> rows;

    bool operator==(const BitImage&) const = default;
};

// The dots of an RGBA picture (bytes R, G, B, A, row after row) on a printer `dotsAcross`
// dots wide. A dot is black when the pixel's alpha is at least 128 and its luma
// (299 R + 587 G + 114 B) / 1000 is below 160; columns the picture lacks stay white, pixels
// beyond the dots are dropped, and white rows at the bottom are cut (a white page keeps none).
// Throws std::invalid_argument when the bytes are fewer than width × height × 4.
BitImage bitImageFromPixels(const QByteArray& rgba, int width, int height, int dotsAcross);

// The pictures one under the other, each followed by kPageGapRows white rows; as wide as the
// first (8 dots for none).
BitImage joinBitImages(const std::vector<BitImage>& images);

// PDF bytes with the sheet they are printed on.
struct PrintablePdf {
    PageFormat format;
    QByteArray pdf;
};

// A one-page PDF of the picture filling a page of exactly (width + 0.02) × 72 / 203 by
// (rows + 0.02) × 72 / 203 points, with the printer's sheet: width / 8 mm by rows / 8 mm
// rounded up, no margins. A picture with no rows gives that page blank (0 mm of sheet); one with
// no width throws std::invalid_argument.
PrintablePdf bitImageToPdf(const BitImage& image);

// Every page of the PDF rasterised to the roll's dots, joined and made into one page. Runs on
// the calling thread (keep it off the UI thread); failures of the rasteriser pass on.
PrintablePdf rasterizeForRollPrinter(Printing& printing, const QByteArray& pdf, RollPaper paper);

// Sends the PDF straight to the printer (no dialog): on roll paper as its rasterised picture,
// otherwise as it is on a sheet the size of its first page. Rasterising runs off the UI
// thread; the job is handed to the printer on the UI thread. Completes with the printer's
// answer; failures propagate.
QFuture<bool> printPdfDirect(std::shared_ptr<Printing> printing, QByteArray pdf, std::string printerId,
                             std::string jobName, std::optional<RollPaper> roll);

} // namespace vp
