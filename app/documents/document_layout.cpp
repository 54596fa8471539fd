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

PageFormat pageFormat(Paper paper)
{
    const double rollEnds = 5 * kPointsPerMm;
    switch (paper) {
    case Paper::a4:
        return PageFormat{595.28, 841.89, 48, 48, 11};
    case Paper::roll58:
        return PageFormat{57 * kPointsPerMm, std::nullopt, 6, rollEnds, 7.5};
    case Paper::roll80:
        break;
    }
    return PageFormat{80 * kPointsPerMm, std::nullopt, 8, rollEnds, 8.5};
}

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
    blocks.emplace_back(TextBlock{std::move(text), style, align});
}

void Column::row(std::string label, std::string value, TextStyle style)
{
    blocks.emplace_back(RowBlock{std::move(label), std::move(value), style});
}

void Column::dashedRule() { blocks.emplace_back(RuleBlock{true}); }
void Column::solidRule() { blocks.emplace_back(RuleBlock{false}); }
void Column::space(double points) { blocks.emplace_back(SpaceBlock{points}); }
void Column::picture(QImage picture, double maxHeight) { blocks.emplace_back(PictureBlock{std::move(picture), maxHeight}); }

std::optional<QImage> documentPicture(const QByteArray& bytes, int maxSide)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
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
constexpr double kUnit = kDpi / 72.0;

constexpr double kRowPad = 1;      // above and below a row
constexpr double kRowGap = 6;      // between a row's label and its value
constexpr double kRuleSpace = 4;   // above and below a dashed rule
constexpr double kRuleBand = 1;    // the band a dashed rule sits in
constexpr double kRuleWidth = 0.5; // every rule's thickness
constexpr double kDash = 3;        // dash and gap of a dashed rule

// One piece of the column on a page; a page break never falls inside it.
struct Piece {
    double height = 0; // device units
    bool isSpace = false;
    std::function<void(QPainter&, double left, double top)> paint;
};

QString displayText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // Line breaks in a user's text start a new line of the same block.
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

enum class LineAlign { left, centre, right };

struct Laid {
    std::shared_ptr<QTextLayout> layout;
    double height = 0;
    double widest = 0;
};

Laid layOut(const QString& text, const QFont& font, double width, QPaintDevice* device)
{
    Laid out;
    out.layout = std::make_shared<QTextLayout>(text, font, device);
    QTextOption option;
    // A word too long for the width breaks anywhere rather than spill past the margin.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    out.layout->setTextOption(option);
    out.layout->setCacheEnabled(true);
    out.layout->beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, y));
        y += line.height();
        out.widest = std::max(out.widest, line.naturalTextWidth());
    }
    out.layout->endLayout();
    if (out.layout->lineCount() == 0)
        y = QFontMetricsF(font, device).height();
    out.height = y;
    return out;
}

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

void drawLaid(QPainter& p, const Laid& laid, LineAlign align, double x, double y, double box)
{
    for (int i = 0; i < laid.layout->lineCount(); ++i) {
        const QTextLine line = laid.layout->lineAt(i);
        line.draw(&p, QPointF(x + alignedX(align, box, line.naturalTextWidth()), y));
    }
}

class ColumnMeasure {
public:
    ColumnMeasure(const DocumentTheme& theme, const PageFormat& format, QPaintDevice* device)
        : theme_(theme), format_(format), device_(device),
          width_((format.width - 2 * format.sideMargin) * kUnit),
          pageContent_(format.height ? (*format.height - 2 * format.topMargin) * kUnit : 0)
    {
    }

    std::vector<Piece> measure(const Column& column)
    {
        for (const auto& block : column.blocks)
            std::visit([this](const auto& b) { add(b); }, block);
        return std::move(pieces_);
    }

private:
    QFont font(TextStyle style) const { return theme_.font(textSize(style, format_.baseSize), isBoldStyle(style)); }

    // Each line of a text is a piece of its own, so a long text flows on to the next page.
    void addLines(const QString& text, TextStyle style, LineAlign align)
    {
        const Laid laid = layOut(text, font(style), width_, device_);
        const double box = width_;
        if (laid.layout->lineCount() == 0) {
            pieces_.push_back(Piece{laid.height, false, {}});
            return;
        }
        for (int i = 0; i < laid.layout->lineCount(); ++i) {
            const QTextLine line = laid.layout->lineAt(i);
            const double lineTop = line.y();
            pieces_.push_back(Piece{line.height(), false, [laid, i, lineTop, align, box](QPainter& p, double left, double top) {
                                        const QTextLine l = laid.layout->lineAt(i);
                                        l.draw(&p, QPointF(left + alignedX(align, box, l.naturalTextWidth()), top - lineTop));
                                    }});
        }
    }

    void add(const TextBlock& b)
    {
        addLines(displayText(b.text), b.style, b.align == Align::centre ? LineAlign::centre : LineAlign::left);
    }

    void add(const RowBlock& b)
    {
        const QFont f = font(b.style);
        const QString label = displayText(b.label);
        const QString value = displayText(b.value);
        const double gap = kRowGap * kUnit;
        const double valueNatural = layOut(value, f, 1e9, device_).widest;
        const double labelNatural = layOut(label, f, 1e9, device_).widest;
        // The label keeps what it needs, up to nearly half the width; the value takes the rest
        // and wraps only when even that is too little.
        const double labelMin = std::min(labelNatural, width_ * 0.45);
        const double valueBox = std::max(1.0, std::min(valueNatural, width_ - gap - labelMin));
        const double labelBox = std::max(1.0, width_ - gap - valueBox);
        const Laid l = layOut(label, f, labelBox, device_);
        const Laid v = layOut(value, f, valueBox, device_);
        const double inner = std::max(l.height, v.height);
        const double pad = kRowPad * kUnit;
        const double height = inner + 2 * pad;
        if (pageContent_ > 0 && height > pageContent_) {
            // Taller than a whole sheet: the label's lines, then the value's, so that the rest
            // continues on the next page instead of being cut.
            addLines(label, b.style, LineAlign::left);
            addLines(value, b.style, LineAlign::right);
            return;
        }
        const double width = width_;
        pieces_.push_back(Piece{height, false, [l, v, inner, pad, labelBox, valueBox, width](QPainter& p, double left, double top) {
                                    drawLaid(p, l, LineAlign::left, left, top + pad + (inner - l.height) / 2, labelBox);
                                    drawLaid(p, v, LineAlign::right, left + width - valueBox,
                                             top + pad + (inner - v.height) / 2, valueBox);
                                }});
    }

    void add(const RuleBlock& b)
    {
        const double width = width_;
        if (!b.dashed) {
            pieces_.push_back(Piece{kRuleWidth * kUnit, false, [width](QPainter& p, double left, double top) {
                                        p.fillRect(QRectF(left, top, width, kRuleWidth * kUnit), Qt::black);
                                    }});
            return;
        }
        const double height = (2 * kRuleSpace + kRuleBand) * kUnit;
        pieces_.push_back(Piece{height, false, [width](QPainter& p, double left, double top) {
                                    QPen pen(Qt::black);
                                    pen.setWidthF(kRuleWidth * kUnit);
                                    pen.setCapStyle(Qt::FlatCap);
                                    pen.setDashPattern({kDash / kRuleWidth, kDash / kRuleWidth});
                                    p.save();
                                    p.setPen(pen);
                                    const double y = top + (kRuleSpace + kRuleBand / 2) * kUnit;
                                    p.drawLine(QPointF(left, y), QPointF(left + width, y));
                                    p.restore();
                                }});
    }

    void add(const SpaceBlock& b) { pieces_.push_back(Piece{b.height * kUnit, true, {}}); }

    // The size of a picture fitted into a height and a width, keeping its shape.
    static QSizeF fitted(const QImage& image, double height, double width)
    {
        QSizeF size(image.width(), image.height());
        return size.scaled(QSizeF(width, height), Qt::KeepAspectRatio);
    }

    void add(const PictureBlock& b)
    {
        if (b.picture.isNull())
            return;
        const QSizeF size = fitted(b.picture, b.maxHeight * kUnit, width_);
        const double width = width_;
        const QImage picture = b.picture;
        pieces_.push_back(Piece{size.height(), false, [picture, size, width](QPainter& p, double left, double top) {
                                    p.drawImage(QRectF(QPointF(left + (width - size.width()) / 2, top), size), picture);
                                }});
    }

    void add(const TextWithPictureBlock& b)
    {
        QSizeF pictureSize(0, 0);
        if (b.picture && !b.picture->isNull())
            pictureSize = fitted(*b.picture, b.pictureHeight * kUnit, width_ / 2);
        const Laid t = layOut(displayText(b.text), font(b.style), width_ - pictureSize.width(), device_);
        const double height = std::max(t.height, pictureSize.height());
        const double textBox = width_ - pictureSize.width();
        const std::optional<QImage> picture = b.picture;
        // The text's own width with its trailing blanks, so the picture keeps its distance.
        double lastLine = 0;
        if (t.layout->lineCount() > 0) {
            const QTextLine last = t.layout->lineAt(t.layout->lineCount() - 1);
            lastLine = std::min(textBox, last.naturalTextWidth() + QFontMetricsF(font(b.style), device_).horizontalAdvance(QStringLiteral("  ")));
        }
        pieces_.push_back(Piece{height, false, [t, picture, pictureSize, height, textBox, lastLine](QPainter& p, double left, double top) {
                                    drawLaid(p, t, LineAlign::left, left, top + height - t.height, textBox);
                                    if (picture && !pictureSize.isEmpty())
                                        p.drawImage(QRectF(QPointF(left + lastLine, top + height - pictureSize.height()), pictureSize),
                                                    *picture);
                                }});
    }

    const DocumentTheme& theme_;
    const PageFormat& format_;
    QPaintDevice* device_;
    double width_;
    double pageContent_;
    std::vector<Piece> pieces_;
};

struct Placed {
    const Piece* piece;
    double top;
};

} // namespace

QByteArray writeColumnPdf(const Column& column, const PageFormat& format, const PdfInfo& info)
{
    const DocumentTheme& theme = loadDocumentTheme();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kDpi);
    writer.setTitle(info.title);
    writer.setCreator(QStringLiteral("Vostrapine"));

    const std::vector<Piece> pieces = ColumnMeasure(theme, format, &writer).measure(column);

    const double top = format.topMargin * kUnit;
    std::vector<std::vector<Placed>> pages(1);
    double y = top;
    if (format.height) {
        const double bottom = (*format.height - format.topMargin) * kUnit;
        for (const auto& piece : pieces) {
            if (y + piece.height > bottom + 1e-6 && y > top) {
                pages.emplace_back();
                y = top;
                if (piece.isSpace)
                    continue;
            }
            pages.back().push_back(Placed{&piece, y});
            y += piece.height;
        }
    } else {
        for (const auto& piece : pieces) {
            pages.back().push_back(Placed{&piece, y});
            y += piece.height;
        }
    }
    // The writer keeps page sizes in whole points; rounding a roll up never eats into its
    // bottom margin.
    const double pageHeight = format.height ? *format.height : std::ceil(y / kUnit + format.topMargin);

    const QPageSize size(QSizeF(format.width, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch);
    writer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));

    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error("The PDF could not be started");
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::black);
    const double left = format.sideMargin * kUnit;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        for (const auto& placed : pages[i])
            if (placed.piece->paint)
                placed.piece->paint(painter, left, placed.top);
    }
    painter.end();
    buffer.close();
    return bytes;
}

} // namespace vp::documents
