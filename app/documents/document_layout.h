#pragma once

// A document as one column of blocks, and the PDF writer that sets such a column on a page.
// The column says what to show; measuring, wrapping and page breaks happen only when it is
// written, against the fonts of the document theme.

#include "documents/document_settings.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vp::documents {

constexpr double kPointsPerMm = 72.0 / 25.4;

// A page and its margins, in points. A roll has no height of its own: its page is as tall as
// what is on it. Text sizes derive from the base size.
struct PageFormat {
    double width = 0;
    std::optional<double> height; // none on a roll
    double sideMargin = 0;
    double topMargin = 0; // also the bottom margin, unless that is given
    double baseSize = 0;
    std::optional<double> bottomMargin;
};

// A4 595.28 × 841.89 pt, margins 48 pt, text 11 pt; an 80 mm roll 226.77 pt wide, sides 8 pt,
// ends 5 mm, text 8.5 pt; a 58 mm roll laid out 57 mm wide, sides 6 pt, ends 5 mm, text 7.5 pt.
PageFormat pageFormat(Paper paper);

enum class TextStyle {
    small,    // base − 1, regular
    normal,   // base, regular
    bold,     // base, bold
    large,    // base + 2, bold
    title,    // base + 4, bold
    itemNote, // base − 1, bold
};

double textSize(TextStyle style, double baseSize);
bool isBoldStyle(TextStyle style);

enum class Align { left, centre, right };

// A text's own size, weight and colour, for a document whose styles are not steps from one
// base size. Where a block has one, it stands in for the block's style.
struct TextLook {
    double size = 10;
    bool bold = false;
    QColor colour = Qt::black;
};

// Text that wraps at word boundaries, and anywhere inside a word too long for the width; line
// breaks in it start new lines.
struct TextBlock {
    std::string text;
    TextStyle style = TextStyle::normal;
    Align align = Align::left;
    std::optional<TextLook> look;
};

// A label taking what the value leaves, the value at the right end, vertically centred, with
// `pad` points above and below. An elided label keeps to one line and ends in "…" where it
// would not fit beside the value.
struct RowBlock {
    std::string label;
    std::string value;
    TextStyle style = TextStyle::normal;
    std::optional<TextLook> labelLook;
    std::optional<TextLook> valueLook;
    double pad = 1;
    bool elideLabel = false;
};

// A 0.5 pt line across the width: dashed 3 pt on, 3 pt off in a band 1 pt high with 4 pt above
// and below; solid with no space of its own, or centred in a band of `band` points.
struct RuleBlock {
    bool dashed = true;
    double band = 0;
};

struct SpaceBlock {
    double height = 0;
};

// A picture scaled to fit a height (and the width), centred unless aligned otherwise.
struct PictureBlock {
    QImage picture;
    double maxHeight = 0;
    Align align = Align::centre;
};

// A small text followed by an optional picture scaled to fit a height, on one line, the two
// aligned at their bottoms.
struct TextWithPictureBlock {
    TextWithPictureBlock() = default;
    TextWithPictureBlock(std::string text, TextStyle style, std::optional<QImage> picture, double pictureHeight,
                         std::optional<TextLook> look = std::nullopt)
        : text(std::move(text)), style(style), picture(std::move(picture)), pictureHeight(pictureHeight),
          look(std::move(look))
    {
    }

    std::string text;
    TextStyle style = TextStyle::small;
    std::optional<QImage> picture;
    double pictureHeight = 0;
    std::optional<TextLook> look;
};

// The look of a table: its text, the fills of the header and totals rows, the rules under each
// row (none above the header, none between columns) and the space inside each cell.
struct TableLook {
    TextLook header{9, true, Qt::black};
    TextLook cell{9, false, Qt::black};
    QColor headerFill = QColor(0xEE, 0xEE, 0xEE);
    QColor totalsFill = QColor(0xF5, 0xF5, 0xF5);
    QColor rule = QColor(0xBD, 0xBD, 0xBD);
    double ruleWidth = 0.4;
    double padX = 5;
    double padY = 4;
};

// A table that may run over several pages: the header row is repeated at the top of every page
// it continues on, texts wrap inside their cells, and a row taller than a page continues on
// the next instead of being cut. A column width of 0 shares what the others leave.
struct TableBlock {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<double> widths;
    std::vector<bool> rightAligned;
    std::optional<std::vector<std::string>> totals; // the last row, on its own fill
    TableLook look;
};

struct Column;

// A frame drawn around one side of a SplitBlock, with space inside it.
struct BoxLook {
    double border = 0.6;
    QColor colour = QColor(0x9E, 0x9E, 0x9E);
    double radius = 4;
    double padX = 10;
    double padY = 6;
};

// Two columns side by side, their tops level: the left one takes the width the right one
// leaves. The right one is `rightWidth` wide, or as wide as its widest line when that is 0.
// Kept on one page, unless taller than a page: then the left's content, then the right's.
struct SplitBlock {
    std::shared_ptr<const Column> left;
    std::shared_ptr<const Column> right;
    double rightWidth = 0;
    double gap = 0;
    std::optional<BoxLook> rightBox;
};

using Block = std::variant<TextBlock, RowBlock, RuleBlock, SpaceBlock, PictureBlock, TextWithPictureBlock,
                           TableBlock, SplitBlock>;

struct Column {
    std::vector<Block> blocks;

    void text(std::string text, TextStyle style = TextStyle::normal, Align align = Align::left);
    void text(std::string text, const TextLook& look, Align align = Align::left);
    void row(std::string label, std::string value, TextStyle style = TextStyle::normal);
    void dashedRule();
    void solidRule();
    void space(double points);
    void picture(QImage picture, double maxHeight);
};

// Metadata of the PDF.
struct PdfInfo {
    QString title;
};

// What stands at the foot of page `page` (from 1) of `pages`.
using PageFooter = std::function<Column(int page, int pages)>;

// The column as PDF bytes with the fonts of loadDocumentTheme embedded. A roll is one page as
// tall as the column; on a sheet, content that does not fit continues on further pages with
// the same margins, so nothing is cut off. A footer, when given, stands above the bottom margin
// of every sheet, and the content ends above it. Any thread; no widgets.
QByteArray writeColumnPdf(const Column& column, const PageFormat& format, const PdfInfo& info,
                          const PageFooter& footer = {});

// A picture from stored bytes for a document to draw, or none when the bytes are no picture.
// Large pictures are read scaled down to at most maxSide pixels on their longer side, so a
// picture from another device cannot exhaust memory.
std::optional<QImage> documentPicture(const QByteArray& bytes, int maxSide = 2000);

} // namespace vp::documents
