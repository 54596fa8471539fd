/*
 * Turns garment tags into lists of marks placed in points, and paints such lists at any scale.
 * What differs between tags goes into a TagFace, what the tags of an order share into
 * TagSheetFacts; tagPageBody and a4TagGrid lay both out as a full or a compact body. A body too
 * tall for its label is laid out again with smaller texts, then with a smaller symbol. Text marks
 * keep the QTextLayout they were measured with, so painting draws the measured lines and never
 * breaks a text anew.
 */
#include "documents/tag_layout.h"

#include "documents/document_layout.h"
#include "documents/document_theme.h"
#include "pricing/service_tag_code.h"
#include "shell/formatters.h"
#include "shell/speeds.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cmath>

namespace vp::documents {

// ---- texts ----------------------------------------------------------------------------------

std::string tagItemLabel(const orders::GarmentTag& tag)
{
    if (!tag.item.weightKg)
        return tag.item.itemName;
    return tag.item.itemName + " (" + shell::formatWeight(*tag.item.weightKg) + ")";
}

std::string tagServiceCode(const orders::GarmentTag& tag, const TagSettings& settings)
{
    // A code from the settings wins. A line without a service id, or with one the settings do not
    // list, gets a code derived from the service's name.
    if (tag.item.serviceId) {
        const auto it = settings.serviceCodes.find(*tag.item.serviceId);
        if (it != settings.serviceCodes.end())
            return it->second;
    }
    return pricing::serviceTagCode(tag.item.serviceName, std::nullopt);
}

std::optional<std::string> tagSpeedLabel(const orders::GarmentTag& tag, const orders::OrderDetails& details)
{
    const auto label = shell::lineSpeedLabel(tag.item, details.order, details.items);
    if (!label)
        return std::nullopt;
    // Upper-cased through QString, so letters outside ASCII change as well.
    return QString::fromStdString(*label).toUpper().toStdString();
}

std::string tagPieceText(const orders::GarmentTag& tag)
{
    return std::to_string(tag.piece) + "/" + std::to_string(tag.pieces);
}

// Uses the local day: Wednesday the 5th of March reads "Wed 05 Mar". An invalid date gives an
// empty text, which the bodies take as a sign to leave the line out.
std::string tagReadyByText(sql::DateTime due)
{
    // Written out here: a tag reads the same whatever language the machine speaks.
    static constexpr std::array<const char*, 7> weekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = QDateTime::fromMSecsSinceEpoch(due.ms, Qt::LocalTime).date();
    if (!d.isValid())
        return "";
    // Qt counts weekdays from 1 for Monday to 7 for Sunday and months from 1, hence the minus 1
    // here and below.
    std::string out = weekdays[static_cast<std::size_t>(d.dayOfWeek() - 1)];
    out += ' ';
    if (d.day() < 10)
        out += '0';
    out += std::to_string(d.day());
    out += ' ';
    out += months[static_cast<std::size_t>(d.month() - 1)];
    return out;
}

TagFace tagFace(const orders::GarmentTag& tag, const orders::OrderDetails& details, const TagSettings& settings)
{
    TagFace face;
    face.code = tag.code;
    face.piece = tagPieceText(tag);
    face.item = tagItemLabel(tag);
    face.serviceCode = tagServiceCode(tag, settings);
    face.speed = tagSpeedLabel(tag, details);
    // Missing notes become an empty text, so the bodies need a single test for both cases.
    face.notes = tag.item.notes.value_or("");
    return face;
}

TagSheetFacts tagSheetFacts(const orders::OrderDetails& details, const DocumentSettings& documentSettings,
                            const TagSettings& tagSettings)
{
    TagSheetFacts facts;
    facts.orderNumber = details.order.number;
    facts.customerName = details.customer.name;
    facts.shopName = documentSettings.shopName;
    // Made once for the sheet and used by all of its tags. The picture stays unset when logos are
    // switched off or there is none, and the bodies then give it no room.
    if (tagSettings.printLogo && documentSettings.logo)
        facts.logo = documentPicture(*documentSettings.logo);
    facts.readyBy = tagReadyByText(details.order.dueAt);
    facts.settings = tagSettings;
    return facts;
}

// ---- scale ----------------------------------------------------------------------------------

TagScale fullTagScale(double width)
{
    // The first value scales the texts, the second is the side of the symbol. At 48 mm wide they
    // are 1 and 24 mm; at 58 mm the text scale is about 1.21, while the side stops at its limit of
    // 26 mm.
    return {std::clamp(width / (48 * kPointsPerMm), 0.75, 1.45),
            std::clamp(width / 2, 14 * kPointsPerMm, 26 * kPointsPerMm)};
}

TagScale compactTagScale(double width, double height)
{
    // The 5 mm taken off the height leave room for the code printed under the symbol. A body of 60
    // by 25 mm gets text scale 1 and a side of 20 mm, the least of 20, 25.2 and 24.
    return {std::clamp(width / (60 * kPointsPerMm), 0.70, 1.00),
            std::min({height - 5 * kPointsPerMm, 0.42 * width, 24 * kPointsPerMm})};
}

// Without a symbol the texts are 12 % larger, using some of the room it leaves.
double fullTagTextFactor(TagCode code) { return code == TagCode::none ? 1.12 : 1.0; }

TagPageShape tagPageShape(TagSize size)
{
    // On A4 the body is what remains of a cell once the padding is taken off both sides.
    if (size == TagSize::a4)
        return {TagBody::compact, kA4TagCellWidthMm * kPointsPerMm - 2 * kA4TagCellPadding,
                kA4TagCellHeightMm * kPointsPerMm - 2 * kA4TagCellPadding, false};
    const double margin = tagMarginMm(size);
    const double width = (tagWidthMm(size) - 2 * margin) * kPointsPerMm;
    const std::optional<double> height = tagHeightMm(size);
    // A size without a height lets the body grow as long as its content and ends it with a cut
    // line.
    if (!height)
        return {TagBody::full, width, std::nullopt, true};
    const double inner = (*height - 2 * margin) * kPointsPerMm;
    // The height of the whole label decides, margins included: 35 mm is still compact, anything
    // higher is full.
    return {*height <= 35 ? TagBody::compact : TagBody::full, width, inner, false};
}

// ---- the drawing ----------------------------------------------------------------------------

void TagDrawing::add(const TagDrawing& other, QPointF at)
{
    // Each mark is copied before it is moved, so `other` keeps its positions and can be placed
    // again. The width and height of this drawing stay as they are; callers set them.
    for (TagMark mark : other.marks) {
        std::visit(
            [at](auto& m) {
                // Text and symbol marks name their rectangle differently; the rest share the name
                // `rect`. A new kind of mark needs a `rect` or a branch here and in tagMarkRect,
                // or neither compiles.
                if constexpr (std::is_same_v<std::decay_t<decltype(m)>, TagTextMark>)
                    m.box.translate(at);
                else if constexpr (std::is_same_v<std::decay_t<decltype(m)>, TagSymbolMark>)
                    m.area.translate(at);
                else
                    m.rect.translate(at);
            },
            mark);
        marks.push_back(std::move(mark));
    }
}

// The rectangle is in points within the drawing, before any origin or scale of the painter.
QRectF tagMarkRect(const TagMark& mark)
{
    return std::visit(
        [](const auto& m) -> QRectF {
            if constexpr (std::is_same_v<std::decay_t<decltype(m)>, TagTextMark>)
                return m.box;
            else if constexpr (std::is_same_v<std::decay_t<decltype(m)>, TagSymbolMark>)
                return m.area;
            else
                return m.rect;
        },
        mark);
}

namespace {

// Text is measured at the PDF writer's resolution, so every glyph position keeps its fraction
// of a point.
constexpr int kDpi = 1200;
// Device units in a point, about 16.67. Lengths are multiplied by it on the way into Qt's text
// layout and divided by it on the way out.
constexpr double kUnit = kDpi / 72.0;
// The length in points of a dash and of the gap after it.
constexpr double kDash = 3;

QPaintDevice* metricDevice()
{
    // One image per thread, so layouts running on different threads share no device. Its single
    // pixel is never drawn on; just its resolution matters.
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        // Qt wants dots per metre: 1200 / 0.0254 rounds to 47244.
        const int dotsPerMetre = static_cast<int>(std::lround(kDpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return &device;
}

// A text for a block of several lines: its own line breaks start new lines.
QString multiLine(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // With the carriage returns gone, "\r\n" counts as one break, not two.
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // QTextLayout starts a new line at a line separator but not at "\n".
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

// A text for a single line: its line breaks are blanks, so more of it fits on the line.
QString oneLine(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // Removed rather than turned into a blank, so "\r\n" leaves one blank instead of two.
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

enum class LineAlign { left, centre, right };

// A text laid out in a width: its first `maxLines` lines (all for 0) as marks from y = 0.
struct Laid {
    // Boxes are in points, with y counted from the top of this text; whoever places the text moves
    // them.
    std::vector<TagTextMark> lines;
    double height = 0;
    double widest = 0;
};

// Measures in device units and returns points. Text beyond `maxLines` is dropped without an
// ellipsis.
Laid layText(const QString& text, double size, bool bold, double width, int maxLines, LineAlign align = LineAlign::left,
             bool white = false)
{
    Laid out;
    // Blank text takes no height at all, so an empty value leaves no empty line in a body.
    if (text.trimmed().isEmpty())
        return out;
    const QFont font = loadDocumentTheme().font(size, bold);
    auto layout = std::make_shared<QTextLayout>(text, font, metricDevice());
    QTextOption option;
    // A word too long for the width breaks anywhere rather than run past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Qt always sets the lines at the left; `align` is applied further down to the boxes, which
    // alone decide where a line is painted.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout, since the marks draw from this layout later.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0;
    while (maxLines == 0 || layout->lineCount() < maxLines) {
        QTextLine line = layout->createLine();
        // An invalid line means the text is used up, which is what ends the loop when `maxLines`
        // is 0.
        if (!line.isValid())
            break;
        // At least one point wide, so a width of zero or less still gives lines.
        line.setLineWidth(std::max(width, 1.0) * kUnit);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    const std::shared_ptr<const QTextLayout> shared = layout;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        // Capped at the width, so a box never reports more room than the text was given.
        const double natural = std::min(line.naturalTextWidth() / kUnit, width);
        double x = 0;
        if (align == LineAlign::centre)
            x = std::max(0.0, (width - natural) / 2);
        else if (align == LineAlign::right)
            x = std::max(0.0, width - natural);
        TagTextMark mark;
        mark.box = QRectF(x, line.y() / kUnit, natural, line.height() / kUnit);
        mark.text = text.mid(line.textStart(), line.textLength());
        mark.size = size;
        mark.bold = bold;
        mark.white = white;
        // The lines of one text share one layout, which lives as long as any of their marks;
        // `line` tells which of its lines a mark draws.
        mark.layout = shared;
        mark.line = i;
        out.lines.push_back(std::move(mark));
        out.widest = std::max(out.widest, natural);
    }
    out.height = y / kUnit;
    return out;
}

// A column of marks filled from the top.
class Stack {
public:
    // The width holds for the whole column, while y_ is where the next part goes and grows with
    // each part.
    explicit Stack(double width) { drawing_.width = width; }

    void space(double points) { y_ += points; }

    void text(const QString& text, double size, bool bold, int maxLines, LineAlign align = LineAlign::left)
    {
        const Laid laid = layText(text, size, bold, drawing_.width, maxLines, align);
        for (const auto& line : laid.lines) {
            TagTextMark m = line;
            m.box.translate(0, y_);
            drawing_.marks.emplace_back(std::move(m));
        }
        y_ += laid.height;
    }

    void place(const TagDrawing& part, double x)
    {
        drawing_.add(part, QPointF(x, y_));
        y_ += part.height;
    }

    // A part wider than the column starts at its left edge instead of sticking out on both sides.
    void centre(const TagDrawing& part) { place(part, std::max(0.0, (drawing_.width - part.width) / 2)); }

    // The picture fitted into a height and the width, keeping its shape.
    void picture(const QImage& picture, double maxHeight, LineAlign align)
    {
        if (picture.isNull())
            return;
        // A picture of 400 by 100 in a column 100 wide with a height limit of 20 becomes 80 by 20
        // and, centred, starts at x 10.
        const QSizeF size = QSizeF(picture.width(), picture.height())
                                .scaled(QSizeF(drawing_.width, maxHeight), Qt::KeepAspectRatio);
        const double x = align == LineAlign::centre ? (drawing_.width - size.width()) / 2 : 0;
        drawing_.marks.emplace_back(TagPictureMark{QRectF(QPointF(x, y_), size), picture});
        y_ += size.height();
    }

    // Moves the drawing out, so the stack must not be used afterwards. The height is set here
    // because it is known only once the last part is in.
    TagDrawing done()
    {
        drawing_.height = y_;
        return std::move(drawing_);
    }

private:
    TagDrawing drawing_;
    double y_ = 0;
};

// A text on one line, made smaller until it fits the width, placed in it as `align` says. It is
// laid out without a width of its own, so a text exactly as wide as the space never loses its
// last character to a second line.
Laid shrunkLine(const QString& text, double size, bool bold, double width, LineAlign align)
{
    double scale = 1;
    Laid laid = layText(text, size, bold, 1e6, 1);
    for (int attempt = 0; attempt < 8 && laid.widest > width + 1e-6; ++attempt) {
        // Aims half a percent below the width, since glyph widths need not shrink in exact step
        // with the font size. A text 120 wide in a space of 100 is scaled by 0.829 and comes out
        // near 99.5. One step never goes below a fifth.
        scale *= std::max(0.2, width / laid.widest * 0.995);
        laid = layText(text, size * scale, bold, 1e6, 1);
    }
    for (TagTextMark& m : laid.lines) {
        double x = 0;
        if (align == LineAlign::centre)
            x = (width - m.box.width()) / 2;
        else if (align == LineAlign::right)
            x = width - m.box.width();
        // A line still too wide after the last attempt starts at the left edge.
        m.box.moveLeft(std::max(0.0, x));
    }
    return laid;
}

// The number of a compact tag and its piece: one line, made smaller as a whole until it fits.
TagDrawing shrinkingNumberRow(const std::string& number, double numberSize, const std::string& piece,
                              double pieceSize, double gap, double width)
{
    double scale = 1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const Laid n = layText(oneLine(number), numberSize * scale, true, 1e6, 1);
        const Laid p = layText(oneLine(piece), pieceSize * scale, true, 1e6, 1);
        // The gap shrinks with the texts, so the row keeps its proportions.
        const double total = n.widest + gap * scale + p.widest;
        // The eighth attempt is taken even if it is still too wide, so the loop always returns a
        // row.
        if (total > width + 1e-6 && attempt < 7) {
            scale *= std::max(0.2, width / total * 0.995);
            continue;
        }
        TagDrawing row;
        row.width = std::min(total, width);
        row.height = std::max(n.height, p.height);
        for (TagTextMark m : n.lines) {
            // The shorter text is moved down so both end at the same bottom: with heights 20 and
            // 12 the piece goes down by 8.
            m.box.translate(0, row.height - n.height);
            row.marks.emplace_back(std::move(m));
        }
        for (TagTextMark m : p.lines) {
            m.box.translate(n.widest + gap * scale, row.height - p.height);
            row.marks.emplace_back(std::move(m));
        }
        return row;
    }
    return {};
}

// The number of a full tag takes the width the piece leaves; the piece sits at the right.
TagDrawing fullNumberRow(const std::string& number, double numberSize, const std::string& piece, double pieceSize,
                         double width)
{
    const double gap = 4;
    // The piece is laid out first because the number gets what it leaves. It shrinks to half the
    // width at most, so the number keeps nearly the other half.
    const Laid p = shrunkLine(oneLine(piece), pieceSize, true, width / 2, LineAlign::left);
    const double pieceWidth = p.widest;
    // No line limit: a long number wraps and is never cut.
    const Laid n = layText(oneLine(number), numberSize, true, std::max(1.0, width - pieceWidth - gap), 0);
    TagDrawing row;
    row.width = width;
    row.height = std::max(n.height, p.height);
    for (TagTextMark m : n.lines) {
        m.box.translate(0, row.height - n.height);
        row.marks.emplace_back(std::move(m));
    }
    for (TagTextMark m : p.lines) {
        // Placed at the bottom, so beside a number of several lines the piece stands level with
        // the last one.
        m.box.translate(width - pieceWidth, row.height - p.height);
        row.marks.emplace_back(std::move(m));
    }
    return row;
}

// The service box and, for a line with a speed, its inverted box, centred on one row; made
// smaller as a whole when a long short code would not fit.
TagDrawing boxRow(const TagFace& face, double serviceSize, double speedSize, double width)
{
    double scale = 1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const TagDrawing service = tagBox(face.serviceCode, serviceSize * scale);
        std::optional<TagDrawing> speed;
        if (face.speed)
            speed = tagBox(*face.speed, speedSize * scale, true);
        const double gap = 4 * scale;
        const double total = service.width + (speed ? gap + speed->width : 0);
        // tagBox keeps its padding and border at any text size, so a single step may fall short
        // and the row is measured again. The eighth attempt is accepted as it is.
        if (total > width + 1e-6 && attempt < 7) {
            scale *= std::max(0.2, width / total * 0.995);
            continue;
        }
        TagDrawing row;
        row.width = std::min(total, width);
        row.height = std::max(service.height, speed ? speed->height : 0.0);
        // Both boxes are centred on the height of the taller one.
        row.add(service, QPointF(0, (row.height - service.height) / 2));
        if (speed)
            row.add(*speed, QPointF(service.width + gap, (row.height - speed->height) / 2));
        return row;
    }
    return {};
}

TagDrawing symbolDrawing(const TagSymbolMark& mark)
{
    TagDrawing d;
    d.width = mark.area.width();
    d.height = mark.area.height();
    d.marks.emplace_back(mark);
    return d;
}

// How much smaller than its rules a body is laid out, so that it fits its label: the texts
// first, and the symbol only once the texts are as small as they may get.
struct Fit {
    // Factors applied on top of the body's TagScale; 1 leaves a size as the scale gives it.
    double text = 1;
    double symbol = 1;
};

// The full body with its texts and its symbol made smaller by `fit`.
TagDrawing fullBody(const TagFace& face, const TagSheetFacts& facts, double width, Fit fit)
{
    const TagSettings& s = facts.settings;
    const TagScale scale = fullTagScale(width);
    // `u` sizes the logo and `t` the texts, which also take the larger factor of a tag without a
    // symbol. The spaces between the parts are fixed and do not shrink.
    const double u = scale.u * fit.text;
    const double f = fullTagTextFactor(s.code);
    const double t = u * f;
    Stack stack(width);
    if (facts.logo)
        stack.picture(*facts.logo, 8 * kPointsPerMm * u, LineAlign::centre);
    if (s.printShopName)
        stack.text(oneLine(facts.shopName), 7 * t, false, 1, LineAlign::centre);
    stack.place(fullNumberRow(facts.orderNumber, 28 * t, face.piece, 15 * t, width), 0);
    // With a symbol the code below it is small print on one line. Without one the code is the sole
    // way to identify the tag, so it is larger, bold and may wrap over as many lines as it needs.
    if (const auto symbol = tagCodeBarcode(face, s.code, scale.codeSide * fit.symbol)) {
        stack.space(2);
        stack.centre(symbolDrawing(*symbol));
        stack.text(oneLine(face.code), 7 * t, false, 1, LineAlign::centre);
    } else {
        stack.text(oneLine("Tag " + face.code), 10 * t, true, 0);
    }
    stack.space(3);
    stack.centre(boxRow(face, 10 * t, 9 * t, width));
    stack.space(2);
    if (s.printCustomerName)
        stack.text(oneLine(facts.customerName), 10 * t, true, 1);
    stack.text(multiLine(face.item), 11 * t, true, 2);
    if (s.printNotes && !face.notes.empty())
        stack.text(multiLine(face.notes), 8 * t, false, 2);
    if (s.printReadyBy && !facts.readyBy.empty()) {
        stack.space(2);
        stack.text(oneLine(facts.readyBy), 12 * t, true, 1);
    }
    return stack.done();
}

// Puts the symbol at the left and the facts in a column beside it; without a symbol the column
// starts at the left edge and takes the full width.
TagDrawing compactBody(const TagFace& face, const TagSheetFacts& facts, double width, double height, Fit fit)
{
    const TagSettings& s = facts.settings;
    const TagScale scale = compactTagScale(width, height);
    const double u = scale.u * fit.text;
    TagDrawing body;
    body.width = width;
    double factsLeft = 0;
    double symbolHeight = 0;
    if (const auto symbol = tagCodeBarcode(face, s.code, scale.codeSide * fit.symbol)) {
        // The code under the symbol, centred on the symbol's axis.
        const double side = symbol->area.width();
        // The code shrinks to the symbol's side, so a long one does not run into the facts.
        const Laid code = shrunkLine(oneLine(face.code), 6 * u, false, side, LineAlign::centre);
        TagDrawing centred = symbolDrawing(*symbol);
        for (TagTextMark m : code.lines) {
            m.box.translate(0, side);
            centred.marks.emplace_back(std::move(m));
        }
        centred.height = side + code.height;
        body.add(centred, QPointF(0, 0));
        symbolHeight = centred.height;
        // The gap shrinks with the symbol, so making the symbol smaller also widens the facts
        // column.
        factsLeft = centred.width + 1.5 * kPointsPerMm * fit.symbol;
    }
    const double factsWidth = std::max(1.0, width - factsLeft);
    Stack column(factsWidth);
    // There is room for one heading: a printed shop name takes the place of the logo, whereas the
    // full body can show both.
    if (facts.logo && !s.printShopName)
        column.picture(*facts.logo, 4 * kPointsPerMm * u, LineAlign::left);
    else if (s.printShopName)
        column.text(oneLine(facts.shopName), 6 * u, false, 1);
    column.place(shrinkingNumberRow(facts.orderNumber, 16 * u, face.piece, 10 * u, 2 * kPointsPerMm * u, factsWidth),
                 0);
    // Needed just without a symbol, since the code otherwise stands under it.
    if (s.code == TagCode::none)
        column.text(oneLine("Tag " + face.code), 7 * u, true, 1);
    // Here the speed follows the service code as plain text after a dot, not in an inverted box,
    // which saves height.
    column.text(oneLine(face.serviceCode + (face.speed ? " \u00b7 " + *face.speed : std::string())), 7.5 * u, true, 1);
    if (s.printCustomerName)
        column.text(oneLine(facts.customerName), 7.5 * u, true, 1);
    // Item and notes share one line, so when it is too long the notes are the first to be cut.
    column.text(oneLine(face.item + (s.printNotes && !face.notes.empty() ? " \u00b7 " + face.notes : std::string())),
                7 * u, false, 1);
    if (s.printReadyBy && !facts.readyBy.empty())
        column.text(oneLine(facts.readyBy), 7.5 * u, true, 1);
    const TagDrawing factsColumn = column.done();
    body.add(factsColumn, QPointF(factsLeft, 0));
    // The taller side decides, so `fitted` goes on shrinking while either the symbol or the facts
    // stick out.
    body.height = std::max(symbolHeight, factsColumn.height);
    return body;
}

// Lays out with `make(fit)` and makes it smaller until it is no taller than `height`: the texts
// down to 60 % of their size, then the symbol too. The symbol is what must scan, so it keeps
// its size as long as the texts can give way.
template <class Make>
TagDrawing fitted(Make make, std::optional<double> height)
{
    constexpr double smallestText = 0.6;
    TagDrawing d = make(Fit{});
    if (!height)
        return d;
    Fit fit;
    for (int attempt = 0; attempt < 16 && d.height > *height + 1e-6; ++attempt) {
        // Aims one percent below the height. A body 100 high for a label of 80 gives 0.792 as the
        // new text factor; if it then still measures 90, the next factor is about 0.697. Below 0.6
        // the texts stop and later steps shrink the symbol.
        const double ratio = std::max(0.3, *height / d.height * 0.99);
        if (fit.text > smallestText + 1e-9)
            fit.text = std::max(smallestText, fit.text * ratio);
        else
            fit.symbol *= ratio;
        // Laid out afresh instead of scaled, because smaller text may wrap into fewer lines and
        // lose more height than the factor says.
        d = make(fit);
    }
    return d;
}

} // namespace

// ---- painting -------------------------------------------------------------------------------

void paintTagDrawing(QPainter& painter, const TagDrawing& drawing, QPointF origin, double unitsPerPoint)
{
    // Moves a rectangle by the origin, which is in points too, and only then scales it to painter
    // units.
    const auto at = [&](const QRectF& r) {
        return QRectF((origin.x() + r.x()) * unitsPerPoint, (origin.y() + r.y()) * unitsPerPoint,
                      r.width() * unitsPerPoint, r.height() * unitsPerPoint);
    };
    // Fills and boxes first, so white text lands on its black box.
    for (const TagMark& mark : drawing.marks) {
        if (const auto* box = std::get_if<TagBoxMark>(&mark)) {
            const QRectF r = at(box->rect);
            const double border = box->border * unitsPerPoint;
            painter.save();
            if (box->filled)
                painter.fillRect(r, Qt::black);
            QPen pen(Qt::black);
            pen.setWidthF(border);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // A pen draws half its width on either side of the path. Moved in by half the border,
            // the stroke stays within the box's measured size.
            painter.drawRect(r.adjusted(border / 2, border / 2, -border / 2, -border / 2));
            painter.restore();
        } else if (const auto* dash = std::get_if<TagDashMark>(&mark)) {
            const QRectF r = at(dash->rect);
            QPen pen(dash->colour);
            pen.setWidthF(dash->thickness * unitsPerPoint);
            // Other caps would lengthen the dashes and eat into the gaps.
            pen.setCapStyle(Qt::FlatCap);
            // Qt counts dash patterns in pen widths: 3 points at a thickness of 0.5 are 6 widths.
            pen.setDashPattern({kDash / dash->thickness, kDash / dash->thickness});
            painter.save();
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            if (dash->outline)
                painter.drawRect(r);
            else
                painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
            painter.restore();
        } else if (const auto* symbol = std::get_if<TagSymbolMark>(&mark)) {
            paintTagSymbol(painter, symbol->symbol, at(symbol->area));
        } else if (const auto* picture = std::get_if<TagPictureMark>(&mark)) {
            painter.drawImage(at(picture->rect), picture->picture);
        }
    }
    for (const TagMark& mark : drawing.marks) {
        const auto* text = std::get_if<TagTextMark>(&mark);
        // A text mark without a layout has nothing to draw from and is passed over.
        if (!text || !text->layout)
            continue;
        const QTextLine line = text->layout->lineAt(text->line);
        // The layout is in 1200 dpi units, so it is scaled to the painter's; a painter working at
        // 1200 dpi itself gets a scale of 1.
        const double scale = unitsPerPoint / kUnit;
        painter.save();
        painter.setPen(text->white ? Qt::white : Qt::black);
        painter.translate((origin.x() + text->box.x()) * unitsPerPoint, (origin.y() + text->box.y()) * unitsPerPoint);
        painter.scale(scale, scale);
        // Takes back the line's place within its layout, because the translation has already moved
        // to its box. Without this the second line of a text would be shifted down twice.
        line.draw(&painter, QPointF(-line.x(), -line.y()));
        painter.restore();
    }
}

// ---- layouts --------------------------------------------------------------------------------

TagDrawing tagBox(const std::string& text, double size, bool inverted)
{
    constexpr double border = 0.8;
    constexpr double padX = 3;
    constexpr double padY = 1;
    const Laid laid = layText(oneLine(text), size, true, 1e6, 1, LineAlign::left, inverted);
    TagDrawing box;
    box.width = laid.widest + 2 * (padX + border);
    // The font's own height is the least the box gets, so an empty text still gives a box as high
    // as its neighbours.
    box.height = std::max(laid.height, QFontMetricsF(loadDocumentTheme().font(size, true), metricDevice()).height() / kUnit) +
                 2 * (padY + border);
    box.marks.emplace_back(TagBoxMark{QRectF(0, 0, box.width, box.height), border, inverted});
    for (TagTextMark m : laid.lines) {
        m.box.translate(border + padX, border + padY);
        box.marks.emplace_back(std::move(m));
    }
    return box;
}

std::optional<TagSymbolMark> tagCodeBarcode(const TagFace& face, TagCode code, double side)
{
    // TagCode::none gives no symbol, which is how the bodies learn to print the code as text
    // instead.
    auto symbol = tagSymbol(face.code, code);
    if (!symbol)
        return std::nullopt;
    // The area is square even for a symbol wider than high; paintTagSymbol centres the modules in
    // it.
    return TagSymbolMark{QRectF(0, 0, side, side), std::move(*symbol)};
}

TagDrawing fullTagLayout(const TagFace& face, const TagSheetFacts& facts, double width)
{
    // Laid out at full size and not fitted to any height, so the drawing's height is whatever the
    // content needs.
    return fullBody(face, facts, width, Fit{});
}

TagDrawing compactTagLayout(const TagFace& face, const TagSheetFacts& facts, double width, double height)
{
    // The height serves twice: it sets the starting sizes within compactBody and is the limit that
    // `fitted` shrinks to.
    return fitted([&](Fit fit) { return compactBody(face, facts, width, height, fit); }, height);
}

TagDrawing tagPageBody(const TagFace& face, const TagSheetFacts& facts)
{
    const TagPageShape shape = tagPageShape(facts.settings.size);
    // tagPageShape gives a compact body just together with a height, so the 0 is never used.
    if (shape.body == TagBody::compact)
        return compactTagLayout(face, facts, shape.width, shape.height.value_or(0));
    // Without a height `fitted` returns the first layout, so nothing shrinks on a page that can
    // grow.
    const TagDrawing body =
        fitted([&](Fit fit) { return fullBody(face, facts, shape.width, fit); }, shape.height);
    if (!shape.cutLine)
        return body;
    Stack stack(shape.width);
    stack.place(body, 0);
    stack.space(3 * kPointsPerMm);
    TagDrawing cut;
    cut.width = shape.width;
    cut.height = 1;
    // The line runs through the middle of this rectangle, one point high.
    cut.marks.emplace_back(TagDashMark{QRectF(0, 0, shape.width, 1), 0.5, Qt::black, false});
    stack.place(cut, 0);
    return stack.done();
}

std::vector<TagDrawing> a4TagGrid(const std::vector<TagFace>& faces, const TagSheetFacts& facts)
{
    const double cellWidth = kA4TagCellWidthMm * kPointsPerMm;
    const double cellHeight = kA4TagCellHeightMm * kPointsPerMm;
    const double contentWidth = kA4TagPageWidth - 2 * kA4TagSideMarginMm * kPointsPerMm;
    const double contentHeight = kA4TagPageHeight - 2 * kA4TagEndMarginMm * kPointsPerMm;
    // The tiny addition keeps a quotient such as 2.9999999999 from losing a column that fits
    // exactly. At least one cell is placed across and down, which also keeps the divisions below
    // from dividing by zero.
    const int across = std::max(1, static_cast<int>(std::floor(contentWidth / cellWidth + 1e-9)));
    const int down = std::max(1, static_cast<int>(std::floor(contentHeight / cellHeight + 1e-9)));
    const double innerWidth = cellWidth - 2 * kA4TagCellPadding;
    const double innerHeight = cellHeight - 2 * kA4TagCellPadding;
    const QColor grey(117, 117, 117);

    std::vector<TagDrawing> pages;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        // With 3 cells across and 7 down, say, the face at index 25 comes to place 4 of the second
        // page: column 1, row 1, both from 0.
        const int onPage = static_cast<int>(i % static_cast<std::size_t>(across * down));
        if (onPage == 0) {
            pages.emplace_back();
            // The page covers the area inside the margins, so its marks start at 0 and whoever
            // paints it adds the margins as the origin.
            pages.back().width = contentWidth;
            pages.back().height = contentHeight;
        }
        const QPointF cell((onPage % across) * cellWidth, (onPage / across) * cellHeight);
        TagDrawing& page = pages.back();
        // The outline follows the full cell, so neighbouring cells share an edge; the tag itself
        // is set in by the padding.
        page.marks.emplace_back(TagDashMark{QRectF(cell, QSizeF(cellWidth, cellHeight)), 0.4, grey, true});
        page.add(compactTagLayout(faces[i], facts, innerWidth, innerHeight),
                 cell + QPointF(kA4TagCellPadding, kA4TagCellPadding));
    }
    return pages;
}

} // namespace vp::documents
