#pragma once

// The symbol a garment tag carries: what it encodes and its modules, ready to be drawn at any
// size. The white quiet zone a scanner needs is part of the symbol, so whatever is drawn beside
// it never touches a module.

#include "documents/tag_settings.h"

#include <QRectF>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace vp::documents {

struct TagSymbol {
    TagCode kind = TagCode::qr;
    int columns = 0;   // modules across, quiet zone excluded
    int rows = 0;      // modules down; a Data Matrix symbol may be wider than high
    int quietZone = 0; // white modules on every side
    std::vector<bool> dark; // rows × columns, row after row

    bool isDark(int column, int row) const { return dark[static_cast<std::size_t>(row * columns + column)]; }
    // Modules across and down with the quiet zone.
    int outerColumns() const { return columns + 2 * quietZone; }
    int outerRows() const { return rows + 2 * quietZone; }

    friend bool operator==(const TagSymbol&, const TagSymbol&) = default;
};

// What a scanner types from a tag's symbol: "VP:" and the tag code.
std::string tagSymbolText(std::string_view tagCode);

// The symbol of a tag code: QR at error correction level L, or Data Matrix, of tagSymbolText,
// in the smallest size the symbol library chooses; none for TagCode::none. Throws
// std::runtime_error when the text cannot be encoded.
std::optional<TagSymbol> tagSymbol(std::string_view tagCode, TagCode kind);

// The symbol's modules, quiet zone included, fitted into the square `area` (points or any
// unit), centred, modules square. A symbol wider than high keeps the full width.
QRectF tagSymbolModulesRect(const TagSymbol& symbol, const QRectF& area);

// Paints the dark modules in black as one filled path, so neighbouring modules leave no seam
// between them when a page is rasterised.
void paintTagSymbol(QPainter& painter, const TagSymbol& symbol, const QRectF& area);

} // namespace vp::documents
