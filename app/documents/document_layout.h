#pragma once

// A document as one column of blocks, and the PDF writer that sets such a column on a page.
// The column says what to show; measuring, wrapping and page breaks happen only when it is
// written, against the fonts of the document theme.

#include "documents/document_settings.h"

#include <QByteArray>
#include <QImage>
#include <QString>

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
    double topMargin = 0; // also the bottom margin
    double baseSize = 0;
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

enum class Align { left, centre };

// Text that wraps at word boundaries, and anywhere inside a word too long for the width; line
// breaks in it start new lines.
struct TextBlock {
    std::string text;
    TextStyle style = TextStyle::normal;
    Align align = Align::left;
};

// A label taking what the value leaves, the value at the right end, vertically centred, with
// 1 pt above and below.
struct RowBlock {
    std::string label;
    std::string value;
    TextStyle style = TextStyle::normal;
};

// A 0.5 pt line across the width: dashed 3 pt on, 3 pt off in a band 1 pt high with 4 pt above
// and below; solid with no space of its own.
struct RuleBlock {
    bool dashed = true;
};

struct SpaceBlock {
    double height = 0;
};

// A picture scaled to fit a height (and the width), centred.
struct PictureBlock {
    QImage picture;
    double maxHeight = 0;
};

// A small text followed by an optional picture scaled to fit a height, on one line, the two
// aligned at their bottoms.
struct TextWithPictureBlock {
    std::string text;
    TextStyle style = TextStyle::small;
    std::optional<QImage> picture;
    double pictureHeight = 0;
};

using Block = std::variant<TextBlock, RowBlock, RuleBlock, SpaceBlock, PictureBlock, TextWithPictureBlock>;

struct Column {
    std::vector<Block> blocks;

    void text(std::string text, TextStyle style = TextStyle::normal, Align align = Align::left);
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

// The column as PDF bytes with the fonts of loadDocumentTheme embedded. A roll is one page as
// tall as the column; on a sheet, content that does not fit continues on further pages with
// the same margins, so nothing is cut off. Any thread; no widgets.
QByteArray writeColumnPdf(const Column& column, const PageFormat& format, const PdfInfo& info);

// A picture from stored bytes for a document to draw, or none when the bytes are no picture.
// Large pictures are read scaled down to at most maxSide pixels on their longer side, so a
// picture from another device cannot exhaust memory.
std::optional<QImage> documentPicture(const QByteArray& bytes, int maxSide = 2000);

} // namespace vp::documents
