#pragma once

// One garment tag laid out for the PDF writer: what a tag shows, in which order, how large, and
// how the layout follows the tag's size. The result is a drawing of placed marks in points, so
// what prints can be checked (nothing outside its box, each text within its line limit) before
// anything is painted.
//
// Two bodies: the full one for rolls and tall labels (large order number, the symbol in the
// middle, the service code boxed, the express mark inverted) and the compact one for small
// labels and the cells of an A4 sheet (the symbol at the left, the facts in a column beside it).

#include "documents/document_settings.h"
#include "documents/tag_barcode.h"
#include "documents/tag_settings.h"
#include "orders/order_details.h"
#include "orders/tag_codes.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QPainter;
class QTextLayout;

namespace vp::documents {

// ---- the texts of a tag ---------------------------------------------------------------------

// The item's name; for a weighed item the name and its weight: "Duvet (2.5 kg)", "(3 kg)".
std::string tagItemLabel(const orders::GarmentTag& tag);
// The code of the item's service in the price list; for a service no longer there (or an item
// without one) the code made from the service name stored on the item.
std::string tagServiceCode(const orders::GarmentTag& tag, const TagSettings& settings);
// The line's speed in capitals ("EXPRESS"), or none at normal speed. Uses the speeds in force.
std::optional<std::string> tagSpeedLabel(const orders::GarmentTag& tag, const orders::OrderDetails& details);
// "3/7".
std::string tagPieceText(const orders::GarmentTag& tag);
// The ready-by date as "Tue 05 Mar" in local time, in English whatever the machine's language.
std::string tagReadyByText(sql::DateTime due);

// What one printed tag reads.
struct TagFace {
    std::string code;  // 0412-3
    std::string piece; // 3/7
    std::string item;
    std::string serviceCode;
    std::optional<std::string> speed;
    std::string notes; // empty when the item has none
};
TagFace tagFace(const orders::GarmentTag& tag, const orders::OrderDetails& details, const TagSettings& settings);

// What every tag of one sheet reads, prepared once per sheet.
struct TagSheetFacts {
    std::string orderNumber;
    std::string customerName;
    std::string shopName;
    std::optional<QImage> logo; // only when the tags print the logo and the shop has one
    std::string readyBy;
    TagSettings settings;
};
TagSheetFacts tagSheetFacts(const orders::OrderDetails& details, const DocumentSettings& documentSettings,
                            const TagSettings& tagSettings);

// ---- scale ----------------------------------------------------------------------------------

enum class TagBody { full, compact };

// The scale u of a body's texts and the side of its symbol (quiet zone included), in points.
struct TagScale {
    double u = 1;
    double codeSide = 0;
};
// Full body of content width w: u = w / 48 mm within 0.75 … 1.45; side = w / 2 within
// 14 mm … 26 mm.
TagScale fullTagScale(double width);
// Compact body of content w × h: u = w / 60 mm within 0.70 … 1.00; side = the least of
// h − 5 mm, 0.42 w and 24 mm.
TagScale compactTagScale(double width, double height);
// Every text of a full body is this much larger when there is no symbol: 1.12, else 1.
double fullTagTextFactor(TagCode code);

// The body a size's pages use and its content (points); for a4 the body of one cell.
struct TagPageShape {
    TagBody body = TagBody::full;
    double width = 0;
    std::optional<double> height; // none on an endless roll
    bool cutLine = false;         // rolls end each tag with a gap and a dashed cut line
};
TagPageShape tagPageShape(TagSize size);

// ---- the drawing ----------------------------------------------------------------------------

// One line of text; `box` is the line's own box (its natural width).
struct TagTextMark {
    QRectF box;
    QString text;
    double size = 0;
    bool bold = false;
    bool white = false;
    std::shared_ptr<const QTextLayout> layout;
    int line = 0;
};

// A rectangle with a black border of `border` points drawn inside it, filled black or not.
struct TagBoxMark {
    QRectF rect;
    double border = 0.8;
    bool filled = false;
};

// A symbol filling the square `area`.
struct TagSymbolMark {
    QRectF area;
    TagSymbol symbol;
};

struct TagPictureMark {
    QRectF rect;
    QImage picture;
};

// A dashed line across `rect` at its middle (a cut line), or a dashed outline of `rect` (a cell).
struct TagDashMark {
    QRectF rect;
    double thickness = 0.5;
    QColor colour = Qt::black;
    bool outline = false;
};

using TagMark = std::variant<TagTextMark, TagBoxMark, TagSymbolMark, TagPictureMark, TagDashMark>;

// Marks in points from the drawing's top-left corner.
struct TagDrawing {
    double width = 0;
    double height = 0;
    std::vector<TagMark> marks;

    // The other drawing's marks moved by `at`.
    void add(const TagDrawing& other, QPointF at);
};

// Where a mark lies.
QRectF tagMarkRect(const TagMark& mark);

// Paints the drawing with its top-left corner at `origin` (points) on a painter whose device
// works at `unitsPerPoint` units a point.
void paintTagDrawing(QPainter& painter, const TagDrawing& drawing, QPointF origin, double unitsPerPoint);

// ---- the layouts ----------------------------------------------------------------------------

// A short text in bold inside a thin box (3 pt of padding at the sides, 1 pt above and below);
// inverted, the box is filled black and the text is white.
TagDrawing tagBox(const std::string& text, double size, bool inverted = false);

// The tag's symbol with the side given, or none when the tags carry no code.
std::optional<TagSymbolMark> tagCodeBarcode(const TagFace& face, TagCode code, double side);

// The full body for a content width.
TagDrawing fullTagLayout(const TagFace& face, const TagSheetFacts& facts, double width);
// The compact body for a content width and height.
TagDrawing compactTagLayout(const TagFace& face, const TagSheetFacts& facts, double width, double height);

// The content of a tag's own page for every size but a4: compact on the 30 mm labels, full with
// a gap and a cut line on the rolls, full on the tall labels. A body taller than a label is made
// smaller until it fits, so nothing runs off the label.
TagDrawing tagPageBody(const TagFace& face, const TagSheetFacts& facts);

// The cells of an A4 sheet, 63 × 38 mm each with a dashed grey border, three across and seven
// down, left to right and top to bottom; one drawing per page, placed from the top-left corner
// of the page's content.
std::vector<TagDrawing> a4TagGrid(const std::vector<TagFace>& faces, const TagSheetFacts& facts);

// The A4 tag page: its size and margins in points.
inline constexpr double kA4TagPageWidth = 595.28;
inline constexpr double kA4TagPageHeight = 841.89;
inline constexpr double kA4TagSideMarginMm = 7;
inline constexpr double kA4TagEndMarginMm = 9;
inline constexpr double kA4TagCellWidthMm = 63;
inline constexpr double kA4TagCellHeightMm = 38;
inline constexpr double kA4TagCellPadding = 5;

} // namespace vp::documents
