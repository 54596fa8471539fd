/*
 * Builds garment tag drawings from fixed sample facts and checks the marks inside them by their
 * data: text, size, rectangle, thickness and colour. The checks go from the short texts of a tag,
 * through the scale chosen for a page size, to the finished page bodies and the A4 grid. Small
 * helpers supply the facts and the face of a tag and pull marks of one kind out of a drawing in
 * the order it holds them. Distances in a drawing are in points, while the expected values are
 * mostly written in millimetres and converted. Tests change their own copies of the facts, and the
 * process-wide locale that one of them replaces is put back at its end.
 */
#include "documents/tag_layout.h"

#include "documents/document_layout.h"
#include "documents/tag_samples.h"
#include "shell/speeds.h"

#include <QBuffer>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

// GoogleTest finds this function by argument-dependent lookup on QString, which is in the global
// namespace. Moved into the unnamed namespace below, it would no longer be found and a failed
// comparison would not print the text readably.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace vp;
using namespace vp::documents;

// Converts to points, the unit of the layout calls. The checks that divide by kPointsPerMm go the
// other way and compare in millimetres.
constexpr double mm(double v) { return v * kPointsPerMm; }

// The code is put together from the piece number, so the default tag is "0012-1", the first and
// only piece of its order.
orders::GarmentTag tagOf(const db::OrderItem& item, std::int64_t piece = 1, std::int64_t pieces = 1)
{
    return orders::GarmentTag{"0012-" + std::to_string(piece), piece, pieces, item};
}

// A line without a weight is the default, since the item label adds the weight in brackets only
// when there is one.
db::OrderItem line(const std::string& name, std::optional<double> weight = std::nullopt)
{
    db::OrderItem item = test::clothesLine(name, "Wash & Iron", 1, 1500, "");
    item.weightKg = weight;
    return item;
}

// The pointers refer to marks inside the drawing, so the drawing must outlive the result. One mark
// is one line of text, so a text wrapped over two lines gives two entries, in drawing order.
std::vector<const TagTextMark*> texts(const TagDrawing& d)
{
    std::vector<const TagTextMark*> out;
    for (const auto& m : d.marks)
        if (const auto* t = std::get_if<TagTextMark>(&m))
            out.push_back(t);
    return out;
}

// Does for a mark type named by the caller what texts() does for text, with the same rule that the
// pointers last only as long as the drawing.
template <class M>
std::vector<const M*> marksOf(const TagDrawing& d)
{
    std::vector<const M*> out;
    for (const auto& m : d.marks)
        if (const auto* x = std::get_if<M>(&m))
            out.push_back(x);
    return out;
}

// The lines of the drawing's text whose first line begins with `start`, with the lines that
// follow it at the same size and weight directly beneath.
QStringList linesStartingWith(const TagDrawing& d, const QString& start)
{
    QStringList out;
    const auto all = texts(d);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // A mark with a line number above 0 continues an earlier text. Skipping it keeps a wrapped
        // line that happens to begin with the same word from being taken for the start of a text.
        if (!all[i]->text.startsWith(start) || all[i]->line != 0)
            continue;
        out << all[i]->text;
        // The lines of one text share one layout object, so the comparison of layouts decides
        // where the text ends. A neighbouring text with a layout of its own ends the run.
        for (std::size_t j = i + 1; j < all.size() && all[j]->layout == all[i]->layout; ++j)
            out << all[j]->text;
        // Only the first matching text is collected, so the size of the result is the line count
        // of one text. It is empty when nothing matches.
        break;
    }
    return out;
}

// Compares whole lines, so a fact that is cut, wrapped or joined to another on its line does not
// count as found. "WI" is not found in a line that reads "WI · EXPRESS", for example.
bool hasText(const TagDrawing& d, const QString& text)
{
    for (const auto* t : texts(d))
        if (t->text.trimmed() == text)
            return true;
    return false;
}

// Leaves the logo unset, so tests that need one add it themselves. The size and code kind reach
// the layout only through the settings, which is why some tests replace the settings alone and
// keep the other facts.
TagSheetFacts factsFor(TagSize size, TagCode code)
{
    TagSheetFacts f;
    f.orderNumber = "0012";
    f.customerName = "Ada Obi";
    f.shopName = "Sparkle Cleaners";
    f.readyBy = "Mon 08 Dec";
    f.settings = test::tagSettingsFor(size, code);
    return f;
}

// Sets neither notes nor speed. Tests add them where needed, so a plain face has no speed box
// beside its service code.
TagFace shirtFace()
{
    TagFace face;
    face.code = "0012-3";
    face.piece = "3/7";
    face.item = "Shirt";
    face.serviceCode = "WI";
    return face;
}

// The picture is exactly twice as wide as high. The check that a scaled logo keeps its shape
// relies on this ratio, so a change of size here must keep it or change that check too.
QImage logoPicture()
{
    QImage img(360, 180, QImage::Format_ARGB32);
    img.fill(QColor("#0E7C86"));
    return img;
}

TEST(TagTexts, ItemServiceSpeedPieceAndReadyBy)
{
    struct ItemCase {
        db::OrderItem item;
        std::string expected;
    };
    // Weights lose their trailing zeros but keep real decimals: 3.0 reads "3", 2.5 reads "2.5" and
    // 1.25 keeps both places.
    const std::vector<ItemCase> items = {
        {line("Duvet", 2.5), "Duvet (2.5 kg)"},
        {line("Duvet", 3.0), "Duvet (3 kg)"},
        {line("Curtain", 1.25), "Curtain (1.25 kg)"},
        {line("Shirt"), "Shirt"},
    };
    for (const auto& c : items) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(tagItemLabel(tagOf(c.item)), c.expected);
    }

    TagSettings settings;
    settings.serviceCodes = {{"wash", "WI"}, {"starch", "ST"}};
    struct ServiceCase {
        std::optional<std::string> id;
        std::string storedName, expected;
    };
    // The first row shows that a code in the settings wins over the name, because the initials of
    // "Starch & Iron" would not be "ST". Without a usable id the initials are taken, and a name
    // with no letters, such as "***", comes back as it is.
    const std::vector<ServiceCase> services = {
        {"starch", "Starch & Iron", "ST"},
        // A service removed from the price list: the initials of the name the line kept.
        {"gone", "Dry Clean", "DC"},
        {std::nullopt, "Iron Only", "IO"},
        {std::nullopt, "***", "***"},
    };
    for (const auto& c : services) {
        SCOPED_TRACE(c.storedName);
        db::OrderItem item = line("Shirt");
        item.serviceId = c.id;
        item.serviceName = c.storedName;
        EXPECT_EQ(tagServiceCode(tagOf(item), settings), c.expected);
    }

    orders::OrderDetails details = test::walkInOrder();
    // Only the first line is given a speed. The second must yield no label at all, which is not
    // the same as an empty one.
    details.items[0].speed = std::string("express");
    EXPECT_EQ(tagSpeedLabel(tagOf(details.items[0]), details), "EXPRESS");
    EXPECT_EQ(tagSpeedLabel(tagOf(details.items[1]), details), std::nullopt);

    EXPECT_EQ(tagPieceText(orders::GarmentTag{"0012-3", 3, 7, line("Shirt")}), "3/7");
    EXPECT_EQ(tagPieceText(orders::GarmentTag{"B0042-12", 12, 12, line("Shirt")}), "12/12");
}

TEST(TagTexts, TheReadyByDateIsEnglishWhateverTheLocale)
{
    // A default-constructed QLocale holds the current default, so this saves it for the last line
    // of the test. The default is shared by the whole process, and the checks between are EXPECT
    // rather than ASSERT, so a failed one does not skip the restore.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(tagReadyByText(test::localTime(2025, 12, 8, 17)), "Mon 08 Dec");
    EXPECT_EQ(tagReadyByText(test::localTime(2024, 3, 5, 9)), "Tue 05 Mar");
    // One minute before midnight must still print 31 July, so the day has to be taken in local
    // time.
    EXPECT_EQ(tagReadyByText(test::localTime(2026, 7, 31, 23, 59)), "Fri 31 Jul");
    QLocale::setDefault(before);
}

TEST(TagTexts, TheSheetFactsTakeTheLogoOnlyWhenTagsPrintIt)
{
    QByteArray png;
    // The buffer writes into png through the pointer, so png holds the encoded picture once save
    // returns. The shop stores its logo as such bytes, and the size check further down shows that
    // they were decoded again.
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    logoPicture().save(&b, "PNG");
    DocumentSettings shop = test::plainShop(Paper::roll80);
    shop.logo = png;
    TagSettings tags;
    const orders::OrderDetails order = test::walkInOrder();
    // The logo is stored but the settings are still at their defaults, so the storage alone must
    // not bring it onto the tag.
    EXPECT_FALSE(tagSheetFacts(order, shop, tags).logo);
    tags.printLogo = true;
    const TagSheetFacts facts = tagSheetFacts(order, shop, tags);
    // This has to be an ASSERT, because the next line dereferences the optional logo.
    ASSERT_TRUE(facts.logo);
    EXPECT_EQ(facts.logo->size(), QSize(360, 180));
    EXPECT_EQ(facts.orderNumber, "0012");
    EXPECT_EQ(facts.customerName, "Ada Obi");
    EXPECT_EQ(facts.shopName, "Sparkle Cleaners");
    EXPECT_EQ(facts.readyBy, "Mon 08 Dec");
    shop.logo.reset();
    EXPECT_FALSE(tagSheetFacts(order, shop, tags).logo) << "no logo stored, none printed";
}

TEST(TagScale, BodyScaleAndCodeSideOfEverySize)
{
    struct Case {
        TagSize size;
        TagBody body;
        double widthMm;
        std::optional<double> heightMm;
        double u;
        std::optional<double> sideMm; // none: no code
    };
    // Widths and heights are the printable area: a 40 × 30 mm label leaves 37 × 27 mm. An A4 cell
    // of 63 × 38 mm loses 5 pt, about 1.76 mm, on each side and leaves about 59.5 × 34.5 mm. The
    // full rows fit a scale of width / 48, so 63.5 mm gives 1.32, while 72 mm would give 1.5 and
    // is held at 1.45. Their symbol is half the width, 47 mm giving 23.5 mm, and at most 26 mm.
    const std::vector<Case> cases = {
        {TagSize::roll58, TagBody::full, 48, std::nullopt, 1.00, 24},
        {TagSize::roll80, TagBody::full, 72, std::nullopt, 1.45, 26},
        {TagSize::impact76, TagBody::full, 63.5, std::nullopt, 1.32, std::nullopt},
        {TagSize::impact58, TagBody::full, 48, std::nullopt, 1.00, std::nullopt},
        {TagSize::label40x30, TagBody::compact, 37, 27, 0.70, 15.5},
        {TagSize::label50x30, TagBody::compact, 47, 27, 0.78, 19.7},
        {TagSize::label40x60, TagBody::full, 37, 57, 0.77, 18.5},
        {TagSize::label50x70, TagBody::full, 47, 67, 0.98, 23.5},
        {TagSize::a4, TagBody::compact, 59.5, 34.5, 0.99, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tagSizeText(c.size));
        const TagPageShape shape = tagPageShape(c.size);
        EXPECT_EQ(shape.body, c.body);
        EXPECT_NEAR(shape.width / kPointsPerMm, c.widthMm, 0.05);
        // Stops the test if only one side has a height, since both are dereferenced below. A
        // failed ASSERT leaves the whole test, so the rows after it are not checked.
        ASSERT_EQ(shape.height.has_value(), c.heightMm.has_value());
        if (c.heightMm) {
            EXPECT_NEAR(*shape.height / kPointsPerMm, *c.heightMm, 0.05);
        }
        EXPECT_EQ(shape.cutLine, !c.heightMm) << "only the rolls end in a cut line";
        // The compact scale needs the height as well, and dereferencing it is sound only because
        // the compact rows of the table are the ones with a fixed height.
        const TagScale scale = c.body == TagBody::full ? fullTagScale(shape.width)
                                                       : compactTagScale(shape.width, *shape.height);
        EXPECT_NEAR(scale.u, c.u, 0.005);

        // The symbol the page body draws has the side of the table, its quiet zone included.
        const TagSheetFacts facts = factsFor(c.size, TagCode::qr);
        const TagDrawing body = tagPageBody(shirtFace(), facts);
        const auto symbols = marksOf<TagSymbolMark>(body);
        // The facts asked for a QR code here as well, yet no symbol is drawn on the impact sizes.
        // The factor taken from the same settings is 1.12, against 1.0 with a symbol, so the text
        // grows into the room.
        if (!c.sideMm) {
            EXPECT_TRUE(symbols.empty());
            EXPECT_DOUBLE_EQ(fullTagTextFactor(facts.settings.code), 1.12);
            continue;
        }
        EXPECT_NEAR(scale.codeSide / kPointsPerMm, *c.sideMm, 0.05);
        if (c.size == TagSize::a4)
            continue; // a cell, not a page: a4TagGrid below
        ASSERT_EQ(symbols.size(), 1u);
        EXPECT_NEAR(symbols[0]->area.width(), scale.codeSide, 1e-6);
        EXPECT_NEAR(symbols[0]->area.height(), scale.codeSide, 1e-6);
    }
    // The grid returns one drawing per page, not per cell, so a single tag gives one page with one
    // symbol on it.
    const auto cells = a4TagGrid({shirtFace()}, factsFor(TagSize::a4, TagCode::qr));
    ASSERT_EQ(cells.size(), 1u);
    const auto symbols = marksOf<TagSymbolMark>(cells[0]);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_NEAR(symbols[0]->area.width(), mm(24), 1e-6);
    EXPECT_DOUBLE_EQ(fullTagTextFactor(TagCode::qr), 1.0);
    EXPECT_DOUBLE_EQ(fullTagTextFactor(TagCode::dataMatrix), 1.0);
}

TEST(TagScale, TheClampsHoldAtBothEnds)
{
    struct Case {
        double widthMm, u, sideMm;
    };
    // A width of 20 mm would give a scale of 0.42 and a side of 10 mm, so both lower limits apply.
    // At 36 mm the scale is exactly 36 / 48 = 0.75 and the side is a plain half, 18 mm. At 200 mm
    // both upper limits apply.
    for (const Case& c : std::vector<Case>{{20, 0.75, 14}, {36, 0.75, 18}, {200, 1.45, 26}}) {
        SCOPED_TRACE(c.widthMm);
        EXPECT_NEAR(fullTagScale(mm(c.widthMm)).u, c.u, 1e-9);
        EXPECT_NEAR(fullTagScale(mm(c.widthMm)).codeSide, mm(c.sideMm), 1e-9);
    }
    EXPECT_NEAR(compactTagScale(mm(100), mm(100)).u, 1.0, 1e-9);
    EXPECT_NEAR(compactTagScale(mm(100), mm(100)).codeSide, mm(24), 1e-9);
    // With plenty of width the height decides: 12 mm less 5 mm leaves 7 mm, far below the 24 mm
    // limit reached in the line before.
    EXPECT_NEAR(compactTagScale(mm(100), mm(12)).codeSide, mm(7), 1e-9) << "h − 5 mm is the least";
}

TEST(TagLayout, TheBoxOfAServiceCodeAndTheInvertedSpeed)
{
    const TagDrawing plain = tagBox("WI", 10);
    const auto boxes = marksOf<TagBoxMark>(plain);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0]->filled);
    EXPECT_DOUBLE_EQ(boxes[0]->border, 0.8);
    const auto words = texts(plain);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_TRUE(words[0]->bold);
    EXPECT_FALSE(words[0]->white);
    EXPECT_NEAR(words[0]->box.left(), 3.8, 1e-9) << "0.8 pt of border and 3 pt of padding";
    // The box is the text plus 3.8 pt on both sides, which makes 7.6 pt. Above the text there is
    // less: 0.8 pt of border and 1 pt of padding.
    EXPECT_NEAR(plain.width, words[0]->box.width() + 7.6, 1e-9);
    EXPECT_NEAR(words[0]->box.top(), 1.8, 1e-9);

    const TagDrawing inverted = tagBox("EXPRESS", 9, true);
    EXPECT_TRUE(marksOf<TagBoxMark>(inverted)[0]->filled);
    EXPECT_TRUE(texts(inverted)[0]->white);
    EXPECT_DOUBLE_EQ(texts(inverted)[0]->size, 9);
}

TEST(TagLayout, WhichBodyEachSizeUses)
{
    struct Case {
        TagSize size;
        bool compact; // the symbol at the left and the facts beside it
        bool cutLine;
    };
    const std::vector<Case> cases = {
        {TagSize::roll58, false, true},       {TagSize::roll80, false, true},
        {TagSize::label40x30, true, false},   {TagSize::label50x30, true, false},
        {TagSize::label40x60, false, false},  {TagSize::label50x70, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tagSizeText(c.size));
        const TagDrawing body = tagPageBody(shirtFace(), factsFor(c.size, TagCode::qr));
        const auto symbols = marksOf<TagSymbolMark>(body);
        ASSERT_EQ(symbols.size(), 1u);
        // Compact: the symbol at the left edge and the number beside it; full: the number above
        // the symbol, which is centred.
        const auto numbers = texts(body);
        const TagTextMark* number = nullptr;
        // The exact comparison passes over "0012-3", the tag code, which begins with the same
        // digits as the order number.
        for (const auto* t : numbers)
            if (t->text == "0012")
                number = t;
        ASSERT_NE(number, nullptr);
        if (c.compact) {
            EXPECT_NEAR(symbols[0]->area.left(), 0, 1e-6);
            EXPECT_GE(number->box.left(), symbols[0]->area.right());
        } else {
            EXPECT_NEAR(symbols[0]->area.center().x(), body.width / 2, 1e-6);
            EXPECT_LE(number->box.bottom(), symbols[0]->area.top());
        }
        const auto dashes = marksOf<TagDashMark>(body);
        EXPECT_EQ(dashes.size(), c.cutLine ? 1u : 0u);
        if (c.cutLine) {
            EXPECT_DOUBLE_EQ(dashes[0]->thickness, 0.5);
            EXPECT_NEAR(dashes[0]->rect.height(), 1, 1e-9);
            EXPECT_NEAR(dashes[0]->rect.bottom(), body.height, 1e-6) << "the cut line ends the tag";
            // Finds the lowest edge of anything that is not the dash, whatever kind of mark it is,
            // so the gap is measured from the real end of the content.
            double above = 0;
            for (const auto& m : body.marks)
                if (!std::holds_alternative<TagDashMark>(m))
                    above = std::max(above, tagMarkRect(m).bottom());
            EXPECT_GE(dashes[0]->rect.top() - above, mm(3) - 1e-6) << "3 mm of paper before the cut";
        }
    }
}

TEST(TagLayout, WithoutACodeTheFactsTakeTheWholeWidthUnderATagLine)
{
    for (const TagSize size : {TagSize::label40x30, TagSize::roll58}) {
        SCOPED_TRACE(tagSizeText(size));
        const TagDrawing body = tagPageBody(shirtFace(), factsFor(size, TagCode::none));
        EXPECT_TRUE(marksOf<TagSymbolMark>(body).empty());
        const auto all = texts(body);
        const TagTextMark* tagLine = nullptr;
        const TagTextMark* number = nullptr;
        // With no symbol the tag code is printed as "Tag 0012-3", so it is looked for with that
        // word in front.
        for (const auto* t : all) {
            if (t->text == "Tag 0012-3")
                tagLine = t;
            if (t->text == "0012")
                number = t;
        }
        ASSERT_NE(tagLine, nullptr);
        ASSERT_NE(number, nullptr);
        EXPECT_TRUE(tagLine->bold);
        EXPECT_GE(tagLine->box.top(), number->box.bottom() - 1e-6) << "under the order number";
        if (size == TagSize::label40x30) {
            EXPECT_NEAR(number->box.left(), 0, 1e-6) << "no symbol column";
            // The compact size is 7 pt times the scale of a 40 × 30 mm label, 7 × 0.70 = 4.9 pt,
            // without the 1.12 of the full body.
            EXPECT_NEAR(tagLine->size, 7 * 0.70, 1e-9);
        } else {
            // A 58 mm roll has a scale of 1.00, so the factor stands alone: 10 pt becomes 11.2 pt
            // and the order number grows from 28 pt to 31.36 pt.
            EXPECT_NEAR(tagLine->size, 10 * 1.12, 1e-9) << "f = 1.12 without a symbol";
            EXPECT_NEAR(number->size, 28 * 1.12, 1e-9);
        }
    }
}

TEST(TagLayout, LogoAndShopNameOnCompactAndFullTags)
{
    struct Case {
        TagSize size;
        bool shopName;
        bool logoShown, nameShown;
    };
    const std::vector<Case> cases = {
        {TagSize::label50x30, true, false, true}, // the name wins on a compact tag
        {TagSize::label50x30, false, true, false},
        {TagSize::roll80, true, true, true}, // a full tag shows both, the logo first
        {TagSize::roll80, false, true, false},
        {TagSize::a4, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tagSizeText(c.size) + (c.shopName ? " with the name" : " without the name"));
        TagSheetFacts facts = factsFor(c.size, TagCode::qr);
        facts.logo = logoPicture();
        facts.settings.printShopName = c.shopName;
        const TagDrawing body = c.size == TagSize::a4 ? a4TagGrid({shirtFace()}, facts)[0]
                                                      : tagPageBody(shirtFace(), facts);
        const auto pictures = marksOf<TagPictureMark>(body);
        EXPECT_EQ(pictures.size(), c.logoShown ? 1u : 0u);
        EXPECT_EQ(hasText(body, "Sparkle Cleaners"), c.nameShown);
        if (c.logoShown && c.nameShown) {
            for (const auto* t : texts(body)) {
                if (t->text == "Sparkle Cleaners") {
                    EXPECT_GE(t->box.top(), pictures[0]->rect.bottom() - 1e-6);
                }
            }
        }
        // The logo height is 8 mm on a full tag and 4 mm on a compact one, times the scale: 8 ×
        // 1.45 = 11.6 mm on the 80 mm roll and about 4 × 0.78 = 3.1 mm on the 50 × 30 mm label.
        // The roll has no height to dereference, so its scale is written out.
        if (!pictures.empty()) {
            const TagPageShape shape = tagPageShape(c.size);
            const double u = c.size == TagSize::roll80 ? 1.45 : compactTagScale(shape.width, *shape.height).u;
            const double height = (c.size == TagSize::roll80 ? 8 : 4) * kPointsPerMm * u;
            EXPECT_NEAR(pictures[0]->rect.height(), height, 0.01);
            EXPECT_NEAR(pictures[0]->rect.width(), 2 * height, 0.01) << "the logo keeps its shape";
        }
    }
}

TEST(TagLayout, TheExpressMarkIsInvertedOnFullTagsAndPlainOnCompactOnes)
{
    TagFace face = shirtFace();
    face.speed = "EXPRESS";
    const TagDrawing full = tagPageBody(face, factsFor(TagSize::roll58, TagCode::qr));
    // The boxes come in drawing order, the service code first and the speed second, and the index
    // checks below depend on that order.
    const auto boxes = marksOf<TagBoxMark>(full);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(boxes[0]->filled);
    EXPECT_TRUE(boxes[1]->filled);
    EXPECT_GT(boxes[1]->rect.left(), boxes[0]->rect.right()) << "to the right of the service code";
    EXPECT_NEAR(boxes[1]->rect.left() - boxes[0]->rect.right(), 4, 1e-6);
    const TagTextMark* express = nullptr;
    for (const auto* t : texts(full))
        if (t->text == "EXPRESS")
            express = t;
    ASSERT_NE(express, nullptr);
    EXPECT_TRUE(express->white);
    EXPECT_TRUE(boxes[1]->rect.contains(express->box));
    // The midpoint between the outer edges of the two boxes is compared with the middle of the
    // tag, so the pair is centred as one row and not each box by itself.
    EXPECT_NEAR((boxes[0]->rect.left() + boxes[1]->rect.right()) / 2, full.width / 2, 1e-6) << "a centred row";

    for (const TagSize size : {TagSize::label50x30, TagSize::a4}) {
        SCOPED_TRACE(tagSizeText(size));
        const TagDrawing compact = size == TagSize::a4 ? a4TagGrid({face}, factsFor(size, TagCode::qr))[0]
                                                       : tagPageBody(face, factsFor(size, TagCode::qr));
        // A compact tag has no boxes at all. The speed follows the service code in the same line
        // of text, after a middle dot.
        EXPECT_TRUE(marksOf<TagBoxMark>(compact).empty());
        EXPECT_TRUE(hasText(compact, "WI \u00b7 EXPRESS"));
    }
}

TEST(TagLayout, EachTextKeepsItsLineLimit)
{
    TagFace face = shirtFace();
    face.item = "Agbada with embroidered collar, three pieces and a cap in matching lace";
    face.notes = "Stain on the left sleeve near the cuff, a missing button, lining torn at the back seam, "
                 "customer asks for extra starch";
    TagSheetFacts facts = factsFor(TagSize::roll58, TagCode::qr);
    facts.customerName = "Oluwaseun Adebayo-Williams of the Lekki Phase One Residents Association";
    facts.shopName = "Sparkle Cleaners and Dry Cleaning Services, Lekki and Victoria Island";

    const TagDrawing full = tagPageBody(face, facts);
    EXPECT_EQ(linesStartingWith(full, "Agbada").size(), 2u);
    EXPECT_EQ(linesStartingWith(full, "Stain").size(), 2u);
    EXPECT_EQ(linesStartingWith(full, "Oluwaseun").size(), 1u);
    EXPECT_EQ(linesStartingWith(full, "Sparkle").size(), 1u);
    // What is dropped is the end of the text.
    EXPECT_FALSE(linesStartingWith(full, "Stain").join(" ").contains("starch"));

    for (const TagSize size : {TagSize::label50x30, TagSize::label40x30}) {
        SCOPED_TRACE(tagSizeText(size));
        // Only the settings are replaced, so the same long texts are laid out on each smaller
        // size.
        facts.settings = test::tagSettingsFor(size, TagCode::qr);
        const TagDrawing compact = tagPageBody(face, facts);
        const QStringList item = linesStartingWith(compact, "Agbada");
        ASSERT_EQ(item.size(), 1u) << "item and notes share one line";
        EXPECT_FALSE(item[0].contains("starch"));
        EXPECT_EQ(linesStartingWith(compact, "Oluwaseun").size(), 1u);
    }

    // Notes not printed: none of them shows.
    facts.settings = test::tagSettingsFor(TagSize::roll58, TagCode::qr);
    facts.settings.printNotes = false;
    EXPECT_TRUE(linesStartingWith(tagPageBody(face, facts), "Stain").isEmpty());
}

TEST(TagLayout, TheFlagsLeaveOutTheirFacts)
{
    for (const TagSize size : {TagSize::roll80, TagSize::label50x30}) {
        SCOPED_TRACE(tagSizeText(size));
        TagSheetFacts facts = factsFor(size, TagCode::qr);
        TagFace face = shirtFace();
        face.notes = "Red wine stain";
        const TagDrawing all = tagPageBody(face, facts);
        // Facts may share a line on a compact tag, so the lines are joined and searched for parts,
        // where hasText would miss them. The bar between lines keeps a fact from being matched
        // across two neighbouring lines.
        const QString joined = [&] {
            QStringList l;
            for (const auto* t : texts(all))
                l << t->text;
            return l.join("|");
        }();
        for (const char* fact : {"Ada Obi", "Mon 08 Dec", "Red wine stain", "Sparkle Cleaners", "3/7", "0012-3", "WI"})
            EXPECT_TRUE(joined.contains(fact)) << fact << " in " << joined.toStdString();

        facts.settings.printCustomerName = false;
        facts.settings.printReadyBy = false;
        facts.settings.printNotes = false;
        facts.settings.printShopName = false;
        const TagDrawing bare = tagPageBody(face, facts);
        QStringList left;
        for (const auto* t : texts(bare))
            left << t->text;
        for (const char* fact : {"Ada Obi", "Mon 08 Dec", "Red wine stain", "Sparkle Cleaners"})
            EXPECT_FALSE(left.join("|").contains(fact)) << fact;
        for (const char* fact : {"3/7", "0012-3", "WI", "Shirt"})
            EXPECT_TRUE(left.join("|").contains(fact)) << fact << " is always printed";
    }
}

// Everything of a drawing lies inside its box.
void expectInside(const TagDrawing& d, double width, std::optional<double> height, const std::string& what)
{
    // The limits are passed in and not read from the drawing, so a body can be held against the
    // page it must fit. Without a height, as on a roll, the lower edge is not checked. The
    // tolerance of 1e-6 pt only absorbs rounding.
    for (const auto& m : d.marks) {
        const QRectF r = tagMarkRect(m);
        // A text mark is named by its text in a failure message, and another mark by its position
        // in the variant.
        const std::string name = std::holds_alternative<TagTextMark>(m)
                                     ? std::get<TagTextMark>(m).text.toStdString()
                                     : std::to_string(m.index());
        EXPECT_GE(r.left(), -1e-6) << what << ": " << name;
        EXPECT_LE(r.right(), width + 1e-6) << what << ": " << name;
        EXPECT_GE(r.top(), -1e-6) << what << ": " << name;
        if (height) {
            EXPECT_LE(r.bottom(), *height + 1e-6) << what << ": " << name;
        }
    }
}

TEST(TagLayout, AwkwardTextsStayInsideEveryLabelAndCell)
{
    const orders::OrderDetails order = test::awkwardOrder("B1234567");
    const auto tags = orders::assignTagCodes(order);
    ASSERT_EQ(tags.size(), 3u);
    for (const TagSize size : allTagSizes()) {
        for (const TagCode code : allTagCodes()) {
            SCOPED_TRACE(tagSizeText(size) + " " + tagCodeText(code));
            const TagSettings settings = test::tagSettingsFor(size, code);
            TagSheetFacts facts = tagSheetFacts(order, test::plainShop(Paper::roll80), settings);
            // Mixes right-to-left Arabic, an emoji that takes two UTF-16 units in a QString, and a
            // run of 80 letters that offers no space to break at.
            facts.shopName = "\u0645\u063a\u0633\u0644\u0629 \u0627\u0644\u0646\u0648\u0631 \U0001F9FA " + std::string(80, 'L');
            std::vector<TagFace> faces;
            for (const auto& t : tags)
                faces.push_back(tagFace(t, order, settings));
            EXPECT_EQ(faces[0].speed, "EXPRESS");
            if (size == TagSize::a4) {
                const auto pages = a4TagGrid(faces, facts);
                ASSERT_EQ(pages.size(), 1u);
                // Each cell's content stays inside its padding.
                const TagPageShape cell = tagPageShape(size);
                for (const auto& face : faces) {
                    // On the finished page a text could leave its cell and still be inside the
                    // page. Each body is therefore laid out again by itself in the inner size of a
                    // cell, and the page is checked separately below.
                    const TagDrawing body = compactTagLayout(face, facts, cell.width, *cell.height);
                    expectInside(body, cell.width, cell.height, face.code);
                    EXPECT_TRUE(hasText(body, QString::fromStdString(face.piece))) << face.piece << " whole";
                }
                expectInside(pages[0], pages[0].width, pages[0].height, "page");
                continue;
            }
            const TagPageShape shape = tagPageShape(size);
            for (const auto& face : faces) {
                const TagDrawing body = tagPageBody(face, facts);
                expectInside(body, shape.width, shape.height, face.code);
                // The piece and the tag code are never cut, whatever is beside them.
                EXPECT_TRUE(hasText(body, QString::fromStdString(face.piece))) << face.piece << " whole";
                // Without a symbol the code stands in a longer line beginning with "Tag", which an
                // exact match would not find, so only full tags that carry a symbol are checked
                // here.
                if (settings.code != TagCode::none && shape.body == TagBody::full) {
                    EXPECT_TRUE(hasText(body, QString::fromStdString(face.code))) << face.code << " whole";
                }
                // The order number never splits on a compact tag: its row shrinks instead.
                if (shape.body == TagBody::compact) {
                    int numberLines = 0;
                    for (const auto* t : texts(body))
                        numberLines += t->text.startsWith("B1234") && !t->text.contains('-') ? 1 : 0;
                    EXPECT_EQ(numberLines, 1);
                }
                // A one-line text is one line; the item two at most, the notes two at most.
                std::map<const QTextLayout*, int> lines;
                for (const auto* t : texts(body))
                    ++lines[t->layout.get()];
                for (const auto& [layout, count] : lines)
                    EXPECT_LE(count, 2);
            }
        }
    }
}

TEST(TagLayout, ABodyTallerThanItsLabelGivesUpTextSizeBeforeSymbolSize)
{
    // Every fact on a 50 × 70 mm label adds up to more than its 67 mm: the texts give way.
    TagSheetFacts facts = factsFor(TagSize::label50x70, TagCode::qr);
    TagFace face = shirtFace();
    face.notes = "Stain on the left sleeve near the cuff, a missing button and a torn lining";
    face.speed = "EXPRESS";
    const TagPageShape shape = tagPageShape(TagSize::label50x70);
    // Laid out by width alone, with no height to fit. It proves that the facts really overflow,
    // since otherwise the checks of the fitted body would pass without any shrinking.
    const TagDrawing natural = fullTagLayout(face, facts, shape.width);
    ASSERT_GT(natural.height, *shape.height) << "the case needs a body taller than the label";
    const TagDrawing body = tagPageBody(face, facts);
    EXPECT_LE(body.height, *shape.height + 1e-6);
    const auto symbols = marksOf<TagSymbolMark>(body);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_NEAR(symbols[0]->area.width(), mm(23.5), 0.05) << "the symbol keeps its side";
    // Stays 0 when the number is not found as a whole line, and the lower limit below then fails
    // the test.
    double numberSize = 0;
    for (const auto* t : texts(body))
        if (t->text == "0012")
            numberSize = t->size;
    // The unshrunk size is 28 pt times about 0.98, or 27.4 pt. The fitted size must be smaller,
    // but not under 0.6 of it, about 16.5 pt.
    EXPECT_LT(numberSize, 28 * fullTagScale(shape.width).u);
    EXPECT_GE(numberSize, 0.6 * 28 * fullTagScale(shape.width).u - 1e-9);
    expectInside(body, shape.width, shape.height, "the fitted body");

    // A roll has no end to fit: nothing shrinks.
    facts.settings = test::tagSettingsFor(TagSize::roll58, TagCode::qr);
    const TagDrawing roll = tagPageBody(face, facts);
    for (const auto* t : texts(roll)) {
        if (t->text == "0012") {
            EXPECT_DOUBLE_EQ(t->size, 28.0);
        }
    }
}

TEST(TagLayout, TheA4GridPlacesThreeAcrossAndSevenDown)
{
    std::vector<TagFace> faces;
    // 22 tags are one more than the 3 × 7 = 21 cells of a page, so the last one has to open a
    // second page.
    for (int i = 1; i <= 22; ++i) {
        TagFace f = shirtFace();
        f.code = "0012-" + std::to_string(i);
        f.piece = std::to_string(i) + "/22";
        faces.push_back(f);
    }
    const auto pages = a4TagGrid(faces, factsFor(TagSize::a4, TagCode::dataMatrix));
    ASSERT_EQ(pages.size(), 2u);
    const auto first = marksOf<TagDashMark>(pages[0]);
    const auto second = marksOf<TagDashMark>(pages[1]);
    // The outlined dash marks are the cell borders. The second page has a single one, so cells
    // without a tag get no border.
    ASSERT_EQ(first.size(), 21u);
    ASSERT_EQ(second.size(), 1u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(first[i]->outline);
        EXPECT_DOUBLE_EQ(first[i]->thickness, 0.4);
        EXPECT_EQ(first[i]->colour, QColor(117, 117, 117));
        EXPECT_NEAR(first[i]->rect.width(), mm(63), 1e-6);
        EXPECT_NEAR(first[i]->rect.height(), mm(38), 1e-6);
        // Cells fill row by row from the drawing's own origin: index 4 has column 4 % 3 = 1 and
        // row 4 / 3 = 1, so its corner is at 63 mm, 38 mm.
        EXPECT_NEAR(first[i]->rect.left(), mm(63) * static_cast<double>(i % 3), 1e-6);
        EXPECT_NEAR(first[i]->rect.top(), mm(38) * static_cast<double>(i / 3), 1e-6);
    }
    EXPECT_NEAR(second[0]->rect.topLeft().x(), 0, 1e-9);
    EXPECT_NEAR(second[0]->rect.topLeft().y(), 0, 1e-9);
    // Each cell holds its own tag, the content 5 pt inside the border.
    const auto symbols = marksOf<TagSymbolMark>(pages[0]);
    ASSERT_EQ(symbols.size(), 21u);
    // Symbols and borders are compared by the same index, so this also checks that both are drawn
    // in the same cell order.
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        EXPECT_NEAR(symbols[i]->area.left(), first[i]->rect.left() + 5, 1e-6);
        EXPECT_NEAR(symbols[i]->area.top(), first[i]->rect.top() + 5, 1e-6);
    }
    EXPECT_TRUE(hasText(pages[1], "0012-22"));
}

} // namespace
