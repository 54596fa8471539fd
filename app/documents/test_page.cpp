/*
 * Lays out a one-page PDF for trying a roll printer, built from a list of blocks that each know
 * their height at a given width and how to paint themselves. The blocks are measured first,
 * because the page takes its height from their sum, and are then painted from top to bottom in the
 * same order with the heights kept from measuring.
 */
#include "documents/test_page.h"

#include "documents/document_theme.h"
#include "documents/tag_barcode.h"
#include "shell/formatters.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <functional>
#include <stdexcept>
#include <vector>

namespace vp::documents {

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so 80 mm becomes about 226.8 pt. The margins and
// block sizes below are in points.
constexpr double kMmToPt = 72.0 / 25.4;
constexpr double kSideMargin = 6;
constexpr double kTopMargin = 6;
constexpr double kBottomMargin = 10;
constexpr double kQrSide = 60;

QFont documentFont(double points, bool bold)
{
    return loadDocumentTheme().font(points, bold);
}

// One block of the page: its height for the content width, and how it paints at a top edge.
struct PagePart {
    std::function<double(double width)> height;
    std::function<void(QPainter&, const QRectF&)> paint;
};

// Gaps are blocks that paint nothing, so they count towards the page height like the rest.
PagePart space(double points)
{
    return {[points](double) { return points; }, [](QPainter&, const QRectF&) {}};
}

// Centred text that wraps (inside words too) rather than run past the margins.
PagePart centredText(QString text, QFont font)
{
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere;
    return {[text, font, flags](double width) {
                // An empty shop name still takes the height of one line.
                if (text.isEmpty())
                    return QFontMetricsF(font).height();
                // The height of 1e6 leaves the width as the only limit. Measuring must use the
                // same font and flags as painting, or the lines could break differently and run
                // into the next block.
                return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), flags, text).height();
            },
            [text, font, flags](QPainter& p, const QRectF& box) {
                p.setFont(font);
                p.setPen(Qt::black);
                p.drawText(box, flags, text);
            }};
}

PagePart bar(double points)
{
    return {[points](double) { return points; },
            [](QPainter& p, const QRectF& box) { p.fillRect(box, Qt::black); }};
}

// The same symbol a garment tag carries, so the test proves the printer draws tags' detail.
PagePart qrCode(const std::string& tagCode)
{
    const auto symbol = tagSymbol(tagCode, TagCode::qr);
    if (!symbol)
        throw std::runtime_error("The test page's QR code could not be made");
    // The symbol is copied into the closure, because it is painted after this function has
    // returned.
    return {[](double) { return kQrSide; },
            [symbol = *symbol](QPainter& p, const QRectF& box) {
                // Centred in the content width: on an 80 mm roll that is about 214.8 pt, so the
                // symbol starts 77.4 pt in from the side margin.
                const QRectF area(box.left() + (box.width() - kQrSide) / 2, box.top(), kQrSide, kQrSide);
                p.fillRect(area, Qt::white);
                paintTagSymbol(p, symbol, area);
            }};
}

} // namespace

std::string testPageShopName(const std::optional<std::string>& storedShopName)
{
    // Only an absent name is replaced; a stored empty one stays empty.
    return storedShopName.value_or("My Laundry");
}

QByteArray buildTestPagePdf(const std::string& shopName, RollPaper paper)
{
    const double pageWidth = rollPageWidthMm(paper) * kMmToPt;
    const double width = pageWidth - 2 * kSideMargin;
    const std::vector<PagePart> blocks{
        centredText(QString::fromStdString(shopName), documentFont(13, true)),
        centredText(QStringLiteral("Printer test \u00b7 ") + (paper == RollPaper::roll58 ? "58mm" : "80mm"),
                    documentFont(9, false)),
        space(6),
        centredText(QString::fromStdString("Total: " + shell::formatMoney(12500)), documentFont(12, true)),
        space(6),
        bar(4),
        space(6),
        qrCode(kTestPageTagCode),
        space(4),
        centredText(QStringLiteral("If this looks right, you are ready."), documentFont(8, false)),
    };
    // The blocks without text add up to 86 pt (6 + 6 + 4 + 6 + 60 + 4); with 16 pt of margins the
    // page is 102 pt plus its text.
    std::vector<double> heights;
    double content = 0;
    for (const auto& block : blocks) {
        heights.push_back(block.height(width));
        content += heights.back();
    }

    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Test page"));
    writer.setCreator(QStringLiteral("Vostrapine"));
    // An endless roll: the page is as tall as what is on it.
    const QSizeF page(pageWidth, kTopMargin + content + kBottomMargin);
    // ExactMatch keeps the size from being swapped for a similar standard one. The page margins
    // are zero because the blocks are placed inside margins of their own.
    writer.setPageLayout(QPageLayout(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    // At 72 dots per inch one painter unit is one point, so the measured heights need no scaling.
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("The test page could not be laid out");
    double top = kTopMargin;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].paint(painter, QRectF(kSideMargin, top, width, heights[i]));
        top += heights[i];
    }
    // Ending the painter writes the rest of the PDF through the buffer, so the bytes are complete
    // only after this.
    if (!painter.end())
        throw std::runtime_error("The test page could not be laid out");
    return pdf;
}

} // namespace vp::documents
