/*
 * Encodes a tag code as a QR or Data Matrix symbol and paints it. The ZXing matrix is copied into
 * a TagSymbol that holds bare modules and the width of its quiet zone as a number; fitting and
 * painting both add that zone, so they agree on where each module lies.
 */
#include "documents/tag_barcode.h"

#include "orders/tag_codes.h"

#ifndef ZX_USE_UTF8
// Has to stand before the ZXing includes, since a macro affects just the headers read after it.
#define ZX_USE_UTF8 1
#endif
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <stdexcept>

namespace vp::documents {

namespace {

// The writer's scale of 0 to 8: 1 is level L, which keeps the QR symbol smallest.
constexpr int kQrLevelL = 1;
// Four modules of white around a QR symbol and two around Data Matrix: what their standards ask,
// with a module to spare for Data Matrix on thermal paper.
constexpr int kQrQuietZone = 4;
constexpr int kDataMatrixQuietZone = 2;

} // namespace

std::string tagSymbolText(std::string_view tagCode) { return std::string(orders::kScannerPrefix) + std::string(tagCode); }

std::optional<TagSymbol> tagSymbol(std::string_view tagCode, TagCode kind)
{
    if (kind == TagCode::none)
        return std::nullopt;
    const std::string text = tagSymbolText(tagCode);
    ZXing::BitMatrix matrix;
    try {
        if (kind == TagCode::qr)
            matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                         .setEccLevel(kQrLevelL)
                         .setMargin(0)
                         .encode(text, 0, 0);
        else
            matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::DataMatrix).setMargin(0).encode(text, 0, 0);
    } catch (const std::exception& e) {
        // Wrapped so that the message names the tag code that failed.
        throw std::runtime_error("The tag code " + std::string(tagCode) + " could not be made into a symbol: " + e.what());
    }
    // An empty matrix counts as a failure too, so no caller gets a symbol without modules.
    if (matrix.width() <= 0 || matrix.height() <= 0)
        throw std::runtime_error("The tag code " + std::string(tagCode) + " could not be made into a symbol");
    TagSymbol symbol;
    symbol.kind = kind;
    symbol.columns = matrix.width();
    symbol.rows = matrix.height();
    // The matrix was made with margin 0, so the zone is added here as a count: 21 QR modules
    // become 29 across with 4 on both sides.
    symbol.quietZone = kind == TagCode::qr ? kQrQuietZone : kDataMatrixQuietZone;
    symbol.dark.reserve(static_cast<std::size_t>(symbol.columns * symbol.rows));
    // Rows outside, columns inside: the order isDark expects when it reads row * columns + column.
    for (int y = 0; y < symbol.rows; ++y)
        for (int x = 0; x < symbol.columns; ++x)
            symbol.dark.push_back(matrix.get(x, y));
    return symbol;
}

QRectF tagSymbolModulesRect(const TagSymbol& symbol, const QRectF& area)
{
    // The tighter direction sets the module size. A symbol of 22 by 12 outer modules in a 44 by 44
    // area gets modules of 2, is 24 high and starts 10 below the top.
    const double module =
        std::min(area.width() / symbol.outerColumns(), area.height() / symbol.outerRows());
    const double width = module * symbol.outerColumns();
    const double height = module * symbol.outerRows();
    return QRectF(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
}

void paintTagSymbol(QPainter& painter, const TagSymbol& symbol, const QRectF& area)
{
    const QRectF outer = tagSymbolModulesRect(symbol, area);
    const double module = outer.width() / symbol.outerColumns();
    const double left = outer.left() + symbol.quietZone * module;
    const double top = outer.top() + symbol.quietZone * module;
    QPainterPath path;
    // With winding fill, rectangles that overlap slightly through rounding stay black; odd-even
    // fill would turn the overlap white.
    path.setFillRule(Qt::WindingFill);
    // A run of dark modules in a row is one rectangle.
    for (int y = 0; y < symbol.rows; ++y) {
        int x = 0;
        while (x < symbol.columns) {
            if (!symbol.isDark(x, y)) {
                ++x;
                continue;
            }
            // Dark modules 3, 4 and 5 give start 3 and x 6, hence one rectangle three modules
            // wide.
            const int start = x;
            while (x < symbol.columns && symbol.isDark(x, y))
                ++x;
            path.addRect(QRectF(left + start * module, top + y * module, (x - start) * module, module));
        }
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(path);
    painter.restore();
}

} // namespace vp::documents
