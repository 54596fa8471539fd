/*
 * Lays a column of blocks out on a sheet or a roll and writes it as a PDF. ColumnMeasure turns the
 * blocks into pieces, each a height and a function that paints it later at a given place.
 * writeColumnPdf measures first, then places the pieces on pages, then fixes the page size and
 * only then paints, because a roll's length is known only after measuring. Blocks and formats are
 * in points, pieces and placements in device units. Measuring uses the PDF writer itself as the
 * device, so the sizes match what is painted.
 */
#include "documents/document_layout.h"

#include "documents/document_theme.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vp::documents {

// A format without a height is a roll: its page becomes as long as the content. No format here
// sets a bottom margin of its own, so the top margin is used at both ends.
PageFormat pageFormat(Paper paper)
{
    const double rollEnds = 5 * kPointsPerMm;
    switch (paper) {
    case Paper::a4:
        return PageFormat{595.28, 841.89, 48, 48, 11, std::nullopt};
    case Paper::roll58:
        return PageFormat{57 * kPointsPerMm, std::nullopt, 6, rollEnds, 7.5, std::nullopt};
    case Paper::roll80:
        // The 80 mm roll shares the return after the switch, which also gives a paper value
        // outside the enum a usable format.
        break;
    }
    return PageFormat{80 * kPointsPerMm, std::nullopt, 8, rollEnds, 8.5, std::nullopt};
}

// Sizes are offsets from the format's base: on A4 with base 11, small text is 10, large 13 and a
// title 15. An item note is as small as small text but bold, see isBoldStyle.
double textSize(TextStyle style, double baseSize)
{
    switch (style) {
    case TextStyle::small:
    case TextStyle::itemNote:
        return baseSize - 1;
    case TextStyle::normal:
    case TextStyle::bold:
        return baseSize;
    case TextStyle::large:
        return baseSize + 2;
    case TextStyle::title:
        return baseSize + 4;
    }
    return baseSize;
}

bool isBoldStyle(TextStyle style)
{
    return style == TextStyle::bold || style == TextStyle::large || style == TextStyle::title ||
           style == TextStyle::itemNote;
}

void Column::text(std::string text, TextStyle style, Align align)
{
    blocks.emplace_back(TextBlock{std::move(text), style, align, std::nullopt});
}

// The look decides size, weight and colour here. The normal style only fills the field, since the
// font choice does not read the style when a look is set.
void Column::text(std::string text, const TextLook& look, Align align)
{
    blocks.emplace_back(TextBlock{std::move(text), TextStyle::normal, align, look});
}

// A plain row has no looks of its own, one point of padding above and below, and a label that
// wraps instead of being shortened.
void Column::row(std::string label, std::string value, TextStyle style)
{
    blocks.emplace_back(RowBlock{std::move(label), std::move(value), style, std::nullopt, std::nullopt, 1, false});
}

void Column::dashedRule() { blocks.emplace_back(RuleBlock{true, 0}); }
void Column::solidRule() { blocks.emplace_back(RuleBlock{false, 0}); }
void Column::space(double points) { blocks.emplace_back(SpaceBlock{points}); }
void Column::picture(QImage picture, double maxHeight) { blocks.emplace_back(PictureBlock{std::move(picture), maxHeight, Align::centre}); }

// Gives nothing for empty bytes, for a format Qt cannot read, for an unknown or empty size and for
// a failed decode, so a caller that gets a picture has one with pixels.
std::optional<QImage> documentPicture(const QByteArray& bytes, int maxSide)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // QBuffer wants a pointer to a byte array it could change, so it gets a copy, which shares its
    // data with the original until written to.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // The size is set before reading so that a large picture is delivered already reduced: 2000 by
    // 1000 with a limit of 500 becomes 500 by 250. A very flat one, 4000 by 1 with a limit of
    // 1000, would round to a height of 0, which expandedTo lifts to 1.
    if (size.width() > maxSide || size.height() > maxSide)
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

namespace {

// Device units per point: the writer works at 1200 dots per inch so that every length and
// glyph position keeps its fraction of a point.
constexpr int kDpi = 1200;
// 1200 / 72 gives about 16.67 units for a point, so the A4 width of 595.28 points is about 9921
// units.
constexpr double kUnit = kDpi / 72.0;

constexpr double kRowGap = 6;      // between a row's label and its value
constexpr double kRuleSpace = 4;   // above and below a dashed rule
constexpr double kRuleBand = 1;    // the band a dashed rule sits in
constexpr double kRuleWidth = 0.5; // every rule's thickness
constexpr double kDash = 3;        // dash and gap of a dashed rule
constexpr double kFooterGap = 8;   // between the content and a page's footer

// One piece of the column on a page; a page break never falls inside it.
struct Piece {
    using Paint = std::function<void(QPainter&, double left, double top)>;
    Piece(double height, bool isSpace, Paint paint, bool keepWithNext = false, int header = -1)
        : height(height), isSpace(isSpace), paint(std::move(paint)), keepWithNext(keepWithNext), header(header)
    {
    }

    double height = 0; // device units
    bool isSpace = false;
    std::function<void(QPainter&, double left, double top)> paint;
    // A table's header row: it goes to a new page with the row after it.
    bool keepWithNext = false;
    // The index of the header row repeated above this piece when it starts a page; -1 for none.
    int header = -1;
};

QString displayText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // Removing the carriage returns first leaves a single break for a CRLF pair. QTextLayout
    // starts a new line at the line separator character, not at a plain newline, hence the
    // replacement below.
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // Line breaks in a user's text start a new line of the same block.
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

enum class LineAlign { left, centre, right };

LineAlign lineAlign(Align align)
{
    switch (align) {
    case Align::left:
        return LineAlign::left;
    case Align::centre:
        return LineAlign::centre;
    case Align::right:
        return LineAlign::right;
    }
    return LineAlign::left;
}

// A text broken into lines, with its total height and the width of its widest line. The layout is
// shared because the paint functions are copied along with their captures, while a QTextLayout
// cannot be copied; it lives as long as a piece still needs it.
struct Laid {
    std::shared_ptr<QTextLayout> layout;
    double height = 0;
    double widest = 0;
};

// Breaks a text into lines no wider than `width` and stacks them from 0 downwards. Passing a huge
// width, as the callers do with 1e9, measures the text without wrapping.
Laid layOut(const QString& text, const QFont& font, double width, QPaintDevice* device,
           Qt::LayoutDirection direction = Qt::LayoutDirectionAuto)
{
    Laid out;
    out.layout = std::make_shared<QTextLayout>(text, font, device);
    QTextOption option;
    option.setTextDirection(direction);
    // A word too long for the width breaks anywhere rather than spill past the margin.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Lines are laid out from the absolute left even in right-to-left text, because alignedX
    // shifts them when they are drawn; aligning here as well would move them twice.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    out.layout->setTextOption(option);
    // Keeps the shaped text after endLayout, since the same layout is drawn later.
    out.layout->setCacheEnabled(true);
    out.layout->beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid())
            break;
        // A narrow column can work out to a width of 0 or less, so a line gets at least one unit.
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, y));
        y += line.height();
        out.widest = std::max(out.widest, line.naturalTextWidth());
    }
    out.layout->endLayout();
    // With no line at all the height falls back to that of the font, so the block still takes up
    // one line.
    if (out.layout->lineCount() == 0)
        y = QFontMetricsF(font, device).height();
    out.height = y;
    return out;
}

// In a box of 100 a line of 40 starts at 30 when centred and at 60 when right-aligned. A line
// wider than its box starts at 0 in each case, so it never sticks out to the left.
double alignedX(LineAlign align, double box, double lineWidth)
{
    switch (align) {
    case LineAlign::left:
        return 0;
    case LineAlign::centre:
        return std::max(0.0, (box - lineWidth) / 2);
    case LineAlign::right:
        return std::max(0.0, box - lineWidth);
    }
    return 0;
}

// The longest start of the text that fits the width with "…" after it, read left to right so
// the ellipsis stands at the end whatever script the text starts in; the text itself when it
// fits. One line: line breaks become blanks.
QString elidedAtEnd(QString text, const QFont& font, double width, QPaintDevice* device)
{
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    // Measured left to right like the final drawing, so the width tested here is the width that is
    // painted.
    const auto fits = [&](const QString& t) { return layOut(t, font, 1e9, device, Qt::LeftToRight).widest <= width; };
    if (fits(text))
        return text;
    const QString ellipsis(QChar(0x2026));
    qsizetype low = 0;
    qsizetype high = text.size();
    // Binary search for the longest prefix that fits. Rounding `mid` up is what ends the loop:
    // with low 3 and high 4, rounding down would test 3 again and again. If no prefix fits, low
    // stays 0 and the ellipsis stands alone.
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(text.left(mid) + ellipsis))
            low = mid;
        else
            high = mid - 1;
    }
    // Never half of a character that takes two code units.
    if (low > 0 && text.at(low - 1).isHighSurrogate())
        --low;
    // Trimming keeps a blank at the cut from standing between the last word and the ellipsis.
    return text.left(low).trimmed() + ellipsis;
}

// Draws in a colour and leaves the painter's pen as it was.
class PenColour {
public:
    PenColour(QPainter& p, const QColor& colour) : p_(p), before_(p.pen())
    {
        p.setPen(colour);
    }
    ~PenColour() { p_.setPen(before_); }
    PenColour(const PenColour&) = delete;
    PenColour& operator=(const PenColour&) = delete;

private:
    QPainter& p_;
    QPen before_;
};

void drawLaid(QPainter& p, const Laid& laid, LineAlign align, double x, double y, double box,
              const QColor& colour = Qt::black)
{
    PenColour pen(p, colour);
    for (int i = 0; i < laid.layout->lineCount(); ++i) {
        const QTextLine line = laid.layout->lineAt(i);
        // The same `y` is passed for each line, because draw adds the position the line got in
        // layOut; only the horizontal shift is worked out per line.
        line.draw(&p, QPointF(x + alignedX(align, box, line.naturalTextWidth()), y));
    }
}

// A piece made of others stacked from the top, drawn at an offset.
Piece stacked(const std::vector<Piece>& pieces, double dx)
{
    // The result holds copies of the pieces, so it does not depend on the vector it was made from.
    // It counts as one ordinary piece: space and header marks of its parts are not carried over,
    // and a page break cannot fall between them.
    double height = 0;
    for (const auto& piece : pieces)
        height += piece.height;
    return Piece{height, false, [pieces, dx](QPainter& p, double left, double top) {
                     double y = top;
                     for (const auto& piece : pieces) {
                         if (piece.paint)
                             piece.paint(p, left + dx, y);
                         y += piece.height;
                     }
                 }};
}

// Measures one column for a given width. The theme and the format are kept by reference and have
// to outlive the object, but the pieces do not refer back to it and can be painted after it is
// gone.
class ColumnMeasure {
public:
    // Takes the content area from the page: on A4 with margins of 48 that is 499.28 by 745.89
    // points. A roll has no height and passes 0, which stands for no limit in the block methods.
    ColumnMeasure(const DocumentTheme& theme, const PageFormat& format, QPaintDevice* device)
        : ColumnMeasure(theme, format, device, (format.width - 2 * format.sideMargin) * kUnit,
                        format.height ? (*format.height - format.topMargin - format.bottomMargin.value_or(format.topMargin)) * kUnit
                                      : 0)
    {
    }
    // The content of a narrower part of the page (a side of a split), in device units.
    ColumnMeasure(const DocumentTheme& theme, const PageFormat& format, QPaintDevice* device, double width,
                  double pageContent)
        : theme_(theme), format_(format), device_(device), width_(width), pageContent_(pageContent)
    {
    }

    std::vector<Piece> measure(const Column& column)
    {
        // Overload resolution picks the `add` for the block's type; each one appends its pieces to
        // `pieces_` in reading order.
        for (const auto& block : column.blocks)
            std::visit([this](const auto& b) { add(b); }, block);
        // Moves the pieces out, so an object serves for one column and the callers make a new one
        // each time.
        return std::move(pieces_);
    }

    // The width the column's widest line takes when nothing wraps, in device units.
    double naturalWidth(const Column& column) const
    {
        double widest = 0;
        // Only text and rows have a width here. Other blocks adapt to the width they are given and
        // add nothing, so a column of pictures alone gives 0.
        for (const auto& block : column.blocks) {
            if (const auto* t = std::get_if<TextBlock>(&block)) {
                widest = std::max(widest, layOut(displayText(t->text), font(t->style, t->look), 1e9, device_).widest);
            } else if (const auto* r = std::get_if<RowBlock>(&block)) {
                widest = std::max(widest, layOut(displayText(r->label), font(r->style, r->labelLook), 1e9, device_).widest +
                                              kRowGap * kUnit +
                                              layOut(displayText(r->value), font(r->style, r->valueLook), 1e9, device_).widest);
            }
        }
        return widest;
    }

private:
    QFont font(TextStyle style, const std::optional<TextLook>& look = std::nullopt) const
    {
        // A look replaces the style completely, including its boldness; without one the style is
        // sized from the format's base.
        if (look)
            return theme_.font(look->size, look->bold);
        return theme_.font(textSize(style, format_.baseSize), isBoldStyle(style));
    }
    static QColor colour(const std::optional<TextLook>& look) { return look ? look->colour : QColor(Qt::black); }

    // Each line of a text is a piece of its own, so a long text flows on to the next page.
    void addLines(const QString& text, const QFont& f, LineAlign align, const QColor& colour = Qt::black)
    {
        const Laid laid = layOut(text, f, width_, device_);
        // Copied to a local so that the paint function captures the value instead of `this`; the
        // measuring object is usually a temporary that is gone before painting starts. The other
        // block methods do the same.
        const double box = width_;
        if (laid.layout->lineCount() == 0) {
            pieces_.push_back(Piece{laid.height, false, {}});
            return;
        }
        for (int i = 0; i < laid.layout->lineCount(); ++i) {
            const QTextLine line = laid.layout->lineAt(i);
            const double lineTop = line.y();
            pieces_.push_back(Piece{line.height(), false, [laid, i, lineTop, align, box, colour](QPainter& p, double left, double top) {
                                        PenColour pen(p, colour);
                                        const QTextLine l = laid.layout->lineAt(i);
                                        // draw adds the line's own position within the whole text,
                                        // so it is taken off here. A line at 400 painted at `top`
                                        // is drawn from top - 400 and lands on `top`.
                                        l.draw(&p, QPointF(left + alignedX(align, box, l.naturalTextWidth()), top - lineTop));
                                    }});
        }
    }

    void add(const TextBlock& b) { addLines(displayText(b.text), font(b.style, b.look), lineAlign(b.align), colour(b.look)); }

    void add(const RowBlock& b)
    {
        const QFont lf = font(b.style, b.labelLook);
        const QFont vf = font(b.style, b.valueLook);
        QString label = displayText(b.label);
        const QString value = displayText(b.value);
        const double gap = kRowGap * kUnit;
        const double valueNatural = layOut(value, vf, 1e9, device_).widest;
        const double labelNatural = layOut(label, lf, 1e9, device_).widest;
        // The label keeps what it needs, up to nearly half the width; the value takes the rest
        // and wraps only when even that is too little.
        const double labelMin = std::min(labelNatural, width_ * 0.45);
        // With a width of 200, a gap of 6, a label of 120 and a value of 50, the label is assured
        // 90, the value gets its 50 and the label then takes the remaining 144. A value of 150
        // would be held to 104 and wrap, leaving the label 90.
        const double valueBox = std::max(1.0, std::min(valueNatural, width_ - gap - labelMin));
        const double labelBox = std::max(1.0, width_ - gap - valueBox);
        // Shortened only now, because the label's box depends on the value's width.
        if (b.elideLabel)
            label = elidedAtEnd(label, lf, labelBox, device_);
        const Laid l = layOut(label, lf, labelBox, device_, b.elideLabel ? Qt::LeftToRight : Qt::LayoutDirectionAuto);
        const Laid v = layOut(value, vf, valueBox, device_);
        // The taller side sets the row's height, and the shorter one is centred against it when
        // painted.
        const double inner = std::max(l.height, v.height);
        const double pad = b.pad * kUnit;
        const double height = inner + 2 * pad;
        const QColor labelColour = colour(b.labelLook);
        const QColor valueColour = colour(b.valueLook);
        // On a roll `pageContent_` is 0, so a row there stays in one piece whatever its height.
        if (pageContent_ > 0 && height > pageContent_) {
            // Taller than a whole sheet: the label's lines, then the value's, so that the rest
            // continues on the next page instead of being cut.
            addLines(label, lf, LineAlign::left, labelColour);
            addLines(value, vf, LineAlign::right, valueColour);
            return;
        }
        const double width = width_;
        pieces_.push_back(Piece{height, false, [l, v, inner, pad, labelBox, valueBox, width, labelColour, valueColour](QPainter& p, double left, double top) {
                                    drawLaid(p, l, LineAlign::left, left, top + pad + (inner - l.height) / 2, labelBox, labelColour);
                                    drawLaid(p, v, LineAlign::right, left + width - valueBox,
                                             top + pad + (inner - v.height) / 2, valueBox, valueColour);
                                }});
    }

    void add(const RuleBlock& b)
    {
        const double width = width_;
        if (!b.dashed) {
            // A band of 0 still takes the rule's own thickness of half a point; in a larger band
            // the rule lies in the middle.
            const double band = std::max(b.band, kRuleWidth) * kUnit;
            pieces_.push_back(Piece{band, false, [width, band](QPainter& p, double left, double top) {
                                        const double y = top + (band - kRuleWidth * kUnit) / 2;
                                        p.fillRect(QRectF(left, y, width, kRuleWidth * kUnit), Qt::black);
                                    }});
            return;
        }
        // Half a point of rule in a piece 9 points high, with the line at 4.5 points.
        const double height = (2 * kRuleSpace + kRuleBand) * kUnit;
        pieces_.push_back(Piece{height, false, [width](QPainter& p, double left, double top) {
                                    QPen pen(Qt::black);
                                    pen.setWidthF(kRuleWidth * kUnit);
                                    // Flat ends keep the dashes at their length; square ones would
                                    // add half the pen's width on either side and narrow the gaps.
                                    pen.setCapStyle(Qt::FlatCap);
                                    // Qt counts a dash pattern in pen widths, so 3 / 0.5 gives 6
                                    // widths, which are 3 points for the dash and for the gap.
                                    pen.setDashPattern({kDash / kRuleWidth, kDash / kRuleWidth});
                                    p.save();
                                    p.setPen(pen);
                                    const double y = top + (kRuleSpace + kRuleBand / 2) * kUnit;
                                    p.drawLine(QPointF(left, y), QPointF(left + width, y));
                                    p.restore();
                                }});
    }

    // Marked as space so that paginate can drop it when it would open a new page; there is nothing
    // to paint.
    void add(const SpaceBlock& b) { pieces_.push_back(Piece{b.height * kUnit, true, {}}); }

    // The size of a picture fitted into a height and a width, keeping its shape.
    static QSizeF fitted(const QImage& image, double height, double width)
    {
        // Scales in both directions: into a height of 50 and a width of 400, a picture of 200 by
        // 100 becomes 100 by 50, and so does one of 20 by 10.
        QSizeF size(image.width(), image.height());
        return size.scaled(QSizeF(width, height), Qt::KeepAspectRatio);
    }

    void add(const PictureBlock& b)
    {
        // A missing picture adds no piece at all, so it leaves no gap either.
        if (b.picture.isNull())
            return;
        const QSizeF size = fitted(b.picture, b.maxHeight * kUnit, width_);
        const double dx = alignedX(lineAlign(b.align), width_, size.width());
        const QImage picture = b.picture;
        pieces_.push_back(Piece{size.height(), false, [picture, size, dx](QPainter& p, double left, double top) {
                                    p.drawImage(QRectF(QPointF(left + dx, top), size), picture);
                                }});
    }

    void add(const TextWithPictureBlock& b)
    {
        // The picture gets at most half the width, and the text wraps in what is left. Without a
        // picture its size stays 0 and the text has the whole width.
        QSizeF pictureSize(0, 0);
        if (b.picture && !b.picture->isNull())
            pictureSize = fitted(*b.picture, b.pictureHeight * kUnit, width_ / 2);
        const QFont f = font(b.style, b.look);
        const Laid t = layOut(displayText(b.text), f, width_ - pictureSize.width(), device_);
        const double height = std::max(t.height, pictureSize.height());
        const double textBox = width_ - pictureSize.width();
        const std::optional<QImage> picture = b.picture;
        // The text's own width with its trailing blanks, so the picture keeps its distance.
        double lastLine = 0;
        if (t.layout->lineCount() > 0) {
            const QTextLine last = t.layout->lineAt(t.layout->lineCount() - 1);
            // The picture stands two blanks after the last line's end. The cap at the text's box
            // keeps it on the page: box and picture together are exactly the full width.
            lastLine = std::min(textBox, last.naturalTextWidth() + QFontMetricsF(f, device_).horizontalAdvance(QStringLiteral("  ")));
        }
        const QColor textColour = colour(b.look);
        pieces_.push_back(Piece{height, false, [t, picture, pictureSize, height, textBox, lastLine, textColour](QPainter& p, double left, double top) {
                                    // Text and picture both stand on the bottom edge of the piece,
                                    // whichever of them is taller.
                                    drawLaid(p, t, LineAlign::left, left, top + height - t.height, textBox, textColour);
                                    if (picture && !pictureSize.isEmpty())
                                        p.drawImage(QRectF(QPointF(left + lastLine, top + height - pictureSize.height()), pictureSize),
                                                    *picture);
                                }});
    }

    // The widths of a table's columns in device units: the given ones, and what they leave
    // shared by the columns of width 0. Too narrow a page shrinks them all alike.
    std::vector<double> columnWidths(const TableBlock& b, std::size_t count) const
    {
        std::vector<double> widths(count, 0);
        double fixed = 0;
        std::size_t rest = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // A column without an entry in the list counts as one of width 0 and shares the rest.
            // With 500 points and widths 0, 60 and 80, the first column gets 360.
            const double w = i < b.widths.size() ? b.widths[i] * kUnit : 0;
            widths[i] = w;
            if (w > 0)
                fixed += w;
            else
                ++rest;
        }
        if (rest > 0) {
            const double share = std::max(0.0, width_ - fixed) / static_cast<double>(rest);
            for (auto& w : widths)
                if (w <= 0)
                    w = share;
        }
        // Too narrow a page of 100 points with widths 60 and 80 scales them by 100 / 140, to about
        // 43 and 57.
        double total = 0;
        for (double w : widths)
            total += w;
        if (total > width_ && total > 0)
            for (auto& w : widths)
                w *= width_ / total;
        return widths;
    }

    // One row of a table as pieces: one piece when it fits on a page under the header, else
    // a piece per line of its cells so it continues on the next page.
    void addTableRow(const TableBlock& b, const std::vector<std::string>& cells, const std::vector<double>& widths,
                     const TextLook& look, std::optional<QColor> fill, int header, double room)
    {
        const TableLook& t = b.look;
        const QFont f = theme_.font(look.size, look.bold);
        const double padX = t.padX * kUnit;
        const double padY = t.padY * kUnit;
        const double rule = t.ruleWidth * kUnit;
        std::vector<Laid> laid;
        std::vector<double> xs;
        std::vector<LineAlign> aligns;
        double x = 0;
        double inner = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            // A row shorter than the table is filled up with empty cells, so its fill and rule
            // still span the full width.
            const std::string text = i < cells.size() ? cells[i] : std::string();
            laid.push_back(layOut(displayText(text), f, std::max(1.0, widths[i] - 2 * padX), device_));
            xs.push_back(x);
            aligns.push_back(i < b.rightAligned.size() && b.rightAligned[i] ? LineAlign::right : LineAlign::left);
            inner = std::max(inner, laid.back().height);
            x += widths[i];
        }
        const double width = x;
        const QColor ink = look.colour;
        const QColor ruleColour = t.rule;
        const double height = inner + 2 * padY;
        // A `room` of 0 stands for no limit, as for the header row and for tables on a roll.
        if (room <= 0 || height <= room) {
            pieces_.push_back(Piece{height, false, [laid, xs, widths, aligns, fill, width, height, padX, padY, rule, ink, ruleColour](QPainter& p, double left, double top) {
                                        if (fill)
                                            p.fillRect(QRectF(left, top, width, height), *fill);
                                        for (std::size_t i = 0; i < laid.size(); ++i)
                                            drawLaid(p, laid[i], aligns[i], left + xs[i] + padX, top + padY,
                                                     std::max(1.0, widths[i] - 2 * padX), ink);
                                        // The rule is drawn inside the row's bottom edge, so it
                                        // adds nothing to the height and the next row follows
                                        // directly.
                                        p.fillRect(QRectF(left, top + height - rule, width, rule), ruleColour);
                                    }, false, header});
            return;
        }
        // Taller than a page: line k of every cell side by side, one piece per line.
        int lines = 0;
        for (const auto& l : laid)
            lines = std::max(lines, l.layout->lineCount());
        // Cells of 60 and 20 lines give 60 pieces, the last 40 of them with the second cell left
        // empty. The padding goes above the first and below the last piece only, so the pieces
        // join into one row when they share a page.
        for (int k = 0; k < lines; ++k) {
            double lineHeight = 0;
            for (const auto& l : laid)
                if (k < l.layout->lineCount())
                    lineHeight = std::max(lineHeight, l.layout->lineAt(k).height());
            const bool first = k == 0;
            const bool last = k == lines - 1;
            const double above = first ? padY : 0;
            const double below = last ? padY : 0;
            const double sliceHeight = above + lineHeight + below;
            pieces_.push_back(Piece{sliceHeight, false, [laid, xs, widths, aligns, fill, width, sliceHeight, above, last, k, padX, rule, ink, ruleColour](QPainter& p, double left, double top) {
                                        if (fill)
                                            p.fillRect(QRectF(left, top, width, sliceHeight), *fill);
                                        PenColour pen(p, ink);
                                        for (std::size_t i = 0; i < laid.size(); ++i) {
                                            if (k >= laid[i].layout->lineCount())
                                                continue;
                                            const QTextLine line = laid[i].layout->lineAt(k);
                                            const double box = std::max(1.0, widths[i] - 2 * padX);
                                            // Taking off line.y() puts line k at the top of its
                                            // own piece, whatever its place in the cell.
                                            line.draw(&p, QPointF(left + xs[i] + padX + alignedX(aligns[i], box, line.naturalTextWidth()),
                                                                  top + above - line.y()));
                                        }
                                        // The closing rule belongs to the row's end, so a row
                                        // continued on the next page has none at the break.
                                        if (last)
                                            p.fillRect(QRectF(left, top + sliceHeight - rule, width, rule), ruleColour);
                                    }, false, header});
        }
    }

    void add(const TableBlock& b)
    {
        std::size_t count = b.headers.size();
        for (const auto& row : b.rows)
            count = std::max(count, row.size());
        if (count == 0)
            return;
        const auto widths = columnWidths(b, count);
        // Taken before the header row is added, so it is that row's place in `pieces_`; the rows
        // below carry it for repeating the header on a new page.
        const int header = static_cast<int>(pieces_.size());
        // Passing a room of 0 keeps the header in one piece, so back() below is the whole row, and
        // -1 stops it from calling for a header above itself.
        addTableRow(b, b.headers, widths, b.look.header, b.look.headerFill, -1, 0);
        pieces_.back().keepWithNext = true;
        // The room a row has on a page below the repeated header.
        const double room = pageContent_ > 0 ? pageContent_ - pieces_[static_cast<std::size_t>(header)].height : 0;
        for (const auto& row : b.rows)
            addTableRow(b, row, widths, b.look.cell, std::nullopt, header, room);
        if (b.totals)
            addTableRow(b, *b.totals, widths, b.look.cell, b.look.totalsFill, header, room);
    }

    void add(const SplitBlock& b)
    {
        const Column empty;
        const Column& left = b.left ? *b.left : empty;
        const Column& right = b.right ? *b.right : empty;
        const double gap = b.gap * kUnit;
        const double boxPadX = b.rightBox ? b.rightBox->padX * kUnit : 0;
        const double boxPadY = b.rightBox ? b.rightBox->padY * kUnit : 0;
        // A width of 0 asks for the natural one: the right side is measured unwrapped and the
        // box's padding added on both sides.
        double rightOuter = b.rightWidth * kUnit;
        if (rightOuter <= 0)
            rightOuter = ColumnMeasure(theme_, format_, device_, width_, 0).naturalWidth(right) + 2 * boxPadX;
        // The right side takes at most half the width, and the left keeps at least a point.
        rightOuter = std::clamp(rightOuter, 1.0, std::max(1.0, std::min(width_ / 2 + 2 * boxPadX, width_ - gap - kUnit)));
        const double rightInner = std::max(1.0, rightOuter - 2 * boxPadX);
        const double leftWidth = std::max(1.0, width_ - gap - rightOuter);
        auto leftPieces = ColumnMeasure(theme_, format_, device_, leftWidth, pageContent_).measure(left);
        auto rightPieces = ColumnMeasure(theme_, format_, device_, rightInner, pageContent_).measure(right);
        // stacked copies its pieces, so both lists are still whole if the sides turn out too tall
        // to stand next to each other.
        const Piece l = stacked(leftPieces, 0);
        const Piece r = stacked(rightPieces, 0);
        const double rightHeight = r.height + 2 * boxPadY;
        const double height = std::max(l.height, rightHeight);
        if (pageContent_ > 0 && height > pageContent_) {
            // Taller than a sheet: one side after the other, each flowing on.
            for (auto& piece : leftPieces)
                pieces_.push_back(std::move(piece));
            // A piece has no horizontal place of its own, so each is wrapped by stacked to keep
            // the right side's indent.
            for (auto& piece : rightPieces)
                pieces_.push_back(stacked({piece}, width_ - rightOuter + boxPadX));
            return;
        }
        const double rightLeft = width_ - rightOuter;
        const std::optional<BoxLook> box = b.rightBox;
        pieces_.push_back(Piece{height, false, [l, r, rightLeft, rightOuter, rightHeight, boxPadX, boxPadY, box](QPainter& p, double left, double top) {
                                    if (l.paint)
                                        l.paint(p, left, top);
                                    if (box) {
                                        p.save();
                                        QPen pen(box->colour);
                                        pen.setWidthF(box->border * kUnit);
                                        p.setPen(pen);
                                        p.setBrush(Qt::NoBrush);
                                        // A pen draws half its width on either side of the path,
                                        // so the frame is moved in by half a border and stays
                                        // within the right side's area. It is as tall as the right
                                        // side, not as the whole block.
                                        const double inset = box->border * kUnit / 2;
                                        p.drawRoundedRect(QRectF(left + rightLeft + inset, top + inset, rightOuter - 2 * inset,
                                                                 rightHeight - 2 * inset),
                                                          box->radius * kUnit, box->radius * kUnit);
                                        p.restore();
                                    }
                                    if (r.paint)
                                        r.paint(p, left + rightLeft + boxPadX, top + boxPadY);
                                }});
    }

    const DocumentTheme& theme_;
    const PageFormat& format_;
    QPaintDevice* device_;
    double width_;
    // The height of a page's content area in device units, or 0 where nothing limits it.
    double pageContent_;
    std::vector<Piece> pieces_;
};

// Points into the vector of pieces, which therefore has to stay alive and unchanged until the
// pages are painted.
struct Placed {
    const Piece* piece;
    double top;
};

// The pieces placed on pages from `top` down to `bottom`: a piece that does not fit starts a
// new page, a space at a page's top is dropped, a table's header row goes over with the row
// after it, and a table continued on a new page starts with its header row again.
std::vector<std::vector<Placed>> paginate(const std::vector<Piece>& pieces, double top, double bottom)
{
    // Starts with one page, so even an empty column gives a page to paint.
    std::vector<std::vector<Placed>> pages(1);
    double y = top;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        double need = piece.height;
        // Counts the next row into the header's need: with a bottom of 100, a header of 10 at 85
        // would fit, but with a row of 10 it needs 105, and both go over.
        if (piece.keepWithNext && i + 1 < pieces.size())
            need += pieces[i + 1].height;
        // The test for `y > top` puts a piece taller than a page on an empty page instead of
        // starting yet another one. The tiny allowance keeps rounding from pushing out a piece
        // that just fits.
        if (y + need > bottom + 1e-6 && y > top) {
            pages.emplace_back();
            y = top;
            if (piece.isSpace)
                continue;
            // The header is placed as a second reference to the same piece, so it is painted again
            // without being measured again. Rows further down the page find room and do not repeat
            // it.
            if (piece.header >= 0) {
                const Piece& header = pieces[static_cast<std::size_t>(piece.header)];
                pages.back().push_back(Placed{&header, y});
                y += header.height;
            }
        }
        pages.back().push_back(Placed{&piece, y});
        y += piece.height;
    }
    return pages;
}

} // namespace

QByteArray writeColumnPdf(const Column& column, const PageFormat& format, const PdfInfo& info, const PageFooter& footer)
{
    const DocumentTheme& theme = loadDocumentTheme();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Set before anything is measured, since the text metrics depend on the device's resolution.
    writer.setResolution(kDpi);
    writer.setTitle(info.title);
    writer.setCreator(QStringLiteral("Vostrapine"));

    const double bottomMargin = format.bottomMargin.value_or(format.topMargin);
    // The footer's height, measured once: every page's footer is one line of the same look.
    double footerHeight = 0;
    // Neither an empty footer nor a roll gets here; the height then stays 0, which also turns off
    // the painting below.
    if (footer && format.height) {
        for (const auto& piece : ColumnMeasure(theme, format, &writer).measure(footer(1, 1)))
            footerHeight += piece.height;
    }
    const double footerSpace = footerHeight > 0 ? footerHeight + kFooterGap * kUnit : 0;
    // Measuring must split tall rows against the same room that paginate fills, so the footer's
    // space is added to the bottom margin. On A4 a footer of 12 points takes 20 with its gap, and
    // both then reckon with 841.89 - 48 - 68 = 725.89 points.
    PageFormat contentFormat = format;
    if (format.height)
        contentFormat.bottomMargin = bottomMargin + footerSpace / kUnit;
    const std::vector<Piece> pieces = ColumnMeasure(theme, contentFormat, &writer).measure(column);

    const double top = format.topMargin * kUnit;
    std::vector<std::vector<Placed>> pages;
    double pageHeight = 0;
    if (format.height) {
        pages = paginate(pieces, top, (*format.height - bottomMargin) * kUnit - footerSpace);
        pageHeight = *format.height;
    } else {
        // A roll has no page breaks: the pieces go one below the other on a single page, with no
        // space dropped.
        pages.emplace_back();
        double y = top;
        for (const auto& piece : pieces) {
            pages.back().push_back(Placed{&piece, y});
            y += piece.height;
        }
        // The writer keeps page sizes in whole points; rounding a roll up never eats into its
        // bottom margin.
        pageHeight = std::ceil(y / kUnit + format.topMargin);
    }

    // An exact match keeps Qt from taking a standard paper size that is merely close to this one.
    const QPageSize size(QSizeF(format.width, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch);
    // Has to come before the painter begins, as that opens the first page with the size then in
    // force. The writer's margins are 0 because the placements already contain them.
    writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));

    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("The PDF could not be started");
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::black);
    const double left = format.sideMargin * kUnit;
    const int pageCount = static_cast<int>(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The first page is open once the painter has begun, so a new one is asked for only from
        // the second on.
        if (i > 0)
            writer.newPage();
        for (const auto& placed : pages[i])
            if (placed.piece->paint)
                placed.piece->paint(painter, left, placed.top);
        if (footerHeight > 0) {
            // Counted up from the bottom margin, so the footer stands at the same height on each
            // page however full the page is.
            double y = (pageHeight - bottomMargin) * kUnit - footerHeight;
            // Measured anew for each page because its text depends on the page's number; the space
            // kept for it is the height taken with footer(1, 1).
            for (const auto& piece : ColumnMeasure(theme, format, &writer).measure(footer(static_cast<int>(i) + 1, pageCount))) {
                if (piece.paint)
                    piece.paint(painter, left, y);
                y += piece.height;
            }
        }
    }
    // Ending the painter finishes the document in the buffer, so `bytes` is complete only after
    // this.
    painter.end();
    buffer.close();
    return bytes;
}

} // namespace vp::documents
