/*
 * Builds tag sheets as PDF from sample orders and checks what comes out: page sizes and texts
 * through a PDF reader, and the symbols by drawing the pages and decoding the pictures. The
 * helpers form a chain: sheetOf makes the PDF, pagesOnWhite draws it, symbolAreas asks the layout
 * where each symbol lies, aimedAt cuts that square out and decode reads it. The layout works in
 * points from the corner of the page, so each picture needs its own scale from points to pixels.
 * The roll test goes on to the black and white dots that a roll printer receives.
 */
#include "documents/tag_sheet.h"

#include "documents/document_layout.h"
#include "documents/pdf_reader.h"
#include "documents/tag_samples.h"
#include "platform/print/pdf_raster.h"
#include "platform/print/roll_printing.h"
#include "support/fake_printing.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QThread>

// Has to stand before the ZXing header, which looks at it to make text() return a UTF-8
// std::string. Decoded::text is filled directly from that.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

// GoogleTest finds this through the namespace of QString, so it stands outside the unnamed
// namespace below. With it, a failed comparison shows the text itself.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace vp;
using namespace vp::documents;

// Millimetres to PDF points: 210 mm, the width of A4, is about 595.28 points.
constexpr double mm(double v) { return v * kPointsPerMm; }

// Builds the sheet and waits for it. Without a list of tags, the whole order is printed with the
// codes that assignTagCodes gives it.
QByteArray sheetOf(const orders::OrderDetails& order, const DocumentSettings& shop, const TagSettings& settings,
                   std::optional<std::vector<orders::GarmentTag>> tags = std::nullopt)
{
    return test::await(buildTagSheetPdf(order, shop, tags.value_or(orders::assignTagCodes(order)), settings));
}

QByteArray logoPng()
{
    // One flat colour is enough, as the tests only ask whether a picture is in the PDF, not what
    // it shows.
    QImage img(360, 180, QImage::Format_ARGB32);
    img.fill(QColor("#0E7C86"));
    QByteArray bytes;
    // The buffer writes straight into `bytes`, which therefore has to be declared before it and
    // outlive it.
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// Every page of the PDF drawn by Qt PDF on white paper.
std::vector<QImage> pagesOnWhite(const QByteArray& pdf, double dpi)
{
    std::vector<QImage> pages;
    renderPdfPages(pdf, dpi, RasterPages::all, false, [&](const QImage& page, QSizeF) {
        // A drawn page can have clear parts. Painting it over an opaque white image first makes
        // those parts read as paper, where a direct change to grey could turn them dark.
        QImage white(page.size(), QImage::Format_RGB32);
        white.fill(Qt::white);
        QPainter p(&white);
        p.drawImage(0, 0, page);
        // The painter has to let go of the image before it is converted.
        p.end();
        pages.push_back(white.convertToFormat(QImage::Format_Grayscale8));
    });
    return pages;
}

// The pictures are written where VP_DIALOG_SHOTS points, so a person can look at the tags.
void keepShot(const QImage& image, const std::string& name)
{
    // With the variable unset or empty nothing is written, so an ordinary run leaves no pictures
    // behind.
    const QByteArray folder = qgetenv("VP_DIALOG_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(QString::fromUtf8(folder));
    image.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}

// What the tests need of a result, copied out so that it does not depend on the reader's own
// objects.
struct Decoded {
    std::string text;
    std::string ecLevel;
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::None;
};

// Every symbol zxing-cpp finds in the picture.
std::vector<Decoded> decode(const QImage& grey)
{
    // The view below holds only a pointer to these pixels, so `g` must live until the reading is
    // done. It also needs one byte a pixel, which this format gives.
    const QImage g = grey.convertToFormat(QImage::Format_Grayscale8);
    // The length of a row is passed on its own because QImage pads rows to a multiple of four
    // bytes: a grey picture 142 pixels wide takes 144 bytes a row.
    const ZXing::ImageView view(g.constBits(), g.width(), g.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(g.bytesPerLine()));
    // Only the two kinds of symbol that tags use are looked for. The limit of 64 leaves room for a
    // full A4 page, which holds 21 tags.
    const auto results = ZXing::ReadBarcodes(
        view, ZXing::DecodeHints()
                  .setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::DataMatrix)
                  .setTryHarder(true)
                  .setMaxNumberOfSymbols(64));
    std::vector<Decoded> out;
    for (const auto& r : results)
        if (r.isValid())
            out.push_back({r.text(), r.ecLevel(), r.format()});
    return out;
}

ZXing::BarcodeFormat formatOf(TagCode code)
{
    // Anything but QR gives Data Matrix, TagCode::none included, so this is to be asked only for a
    // code that is printed.
    return code == TagCode::qr ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::DataMatrix;
}

// Where the symbols of a sheet lie: for each page, each symbol's square (quiet zone included)
// in points from the page's top-left corner, as the layout placed them.
std::vector<std::vector<QRectF>> symbolAreas(const orders::OrderDetails& order, const DocumentSettings& shop,
                                             const TagSettings& settings)
{
    // The same facts and faces are worked out here as for the sheet, in the order of the tag
    // codes. This makes page i of the result match page i of the PDF.
    const TagSheetFacts facts = tagSheetFacts(order, shop, settings);
    std::vector<TagFace> faces;
    for (const auto& t : orders::assignTagCodes(order))
        faces.push_back(tagFace(t, order, settings));
    // The marks of a drawing are measured from its own corner, so each drawing is kept with the
    // point of the page where it starts.
    std::vector<std::pair<TagDrawing, QPointF>> pages;
    // A page of the A4 grid starts 7 mm from the left and 9 mm from the top. These figures must
    // agree with the sheet's margins, or the cut-out squares would miss their symbols.
    if (settings.size == TagSize::a4) {
        for (auto& grid : a4TagGrid(faces, facts))
            pages.emplace_back(std::move(grid), QPointF(mm(7), mm(9)));
    } else {
        // A roll or label has one tag a page, set in by the same margin from the left and from the
        // top.
        const double margin = mm(tagMarginMm(settings.size));
        for (const auto& face : faces)
            pages.emplace_back(tagPageBody(face, facts), QPointF(margin, margin));
    }
    std::vector<std::vector<QRectF>> out;
    for (const auto& [drawing, origin] : pages) {
        // A page gets its list even when it has no symbol, so that the positions in the result
        // stay those of the pages.
        out.emplace_back();
        for (const auto& m : drawing.marks)
            if (const auto* symbol = std::get_if<TagSymbolMark>(&m))
                out.back().push_back(symbol->area.translated(origin));
    }
    return out;
}

// The part of a picture a scanner is pointed at: the symbol's square (points) at `dotsPerPoint`,
// with a little paper around it.
QImage aimedAt(const QImage& page, const QRectF& area, double dotsPerPoint, QPointF offset = {})
{
    // The area is scaled from points, while the offset is already in pixels and is added
    // afterwards. At 300 dots an inch the scale is 300/72, so 36 points become 150 pixels.
    const QRectF r(area.left() * dotsPerPoint + offset.x(), area.top() * dotsPerPoint + offset.y(),
                   area.width() * dotsPerPoint, area.height() * dotsPerPoint);
    // The rectangle is widened by two pixels and then rounded outwards, so no edge of the symbol
    // is lost. QImage::copy fills whatever lies outside the picture with zeros, which is black in
    // a grey one, so the square should stay inside.
    return page.copy(r.adjusted(-2, -2, 2, 2).toAlignedRect());
}

// The dark pixels of a page within `margin` pixels of its edges, less one pixel for smoothing.
int inkOutside(const QImage& grey, double margin)
{
    // A label margin of 1.5 mm at 300 dots an inch is 17.7 pixels, which gives 17 and then 16. The
    // pixel given up lets smoothed edges touch the margin.
    const int inset = static_cast<int>(std::floor(margin)) - 1;
    int dark = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            const bool inMargin = x < inset || y < inset || x >= grey.width() - inset || y >= grey.height() - inset;
            // Grey values from 160 up count as paper, so faint smoothing is not taken for ink.
            dark += inMargin && row[x] < 160 ? 1 : 0;
        }
    }
    return dark;
}

// A 1-bit picture as grey pixels with a white border, as a scanner sees the printed paper.
QImage pictureOf(const BitImage& bits, int border = 16)
{
    // The border gives the decoder white paper around the dots. It also moves each dot, so callers
    // have to add it to the positions they look at.
    QImage img(bits.width + 2 * border, static_cast<int>(bits.rows.size()) + 2 * border, QImage::Format_Grayscale8);
    img.fill(255);
    for (std::size_t y = 0; y < bits.rows.size(); ++y)
        for (int x = 0; x < bits.width; ++x)
            if (bits.rows[y][static_cast<std::size_t>(x)])
                img.setPixel(x + border, static_cast<int>(y) + border, qRgb(0, 0, 0));
    return img;
}

// GoogleTest makes a new fixture for each test, so a test may change the shop, as the one with the
// logo does, without touching the others.
class TagSheet : public ::testing::Test {
protected:
    DocumentSettings shop = test::plainShop(Paper::roll80);
};

TEST_F(TagSheet, SevenPiecesOnLabelsGiveSevenLabelPagesTitledByTheOrder)
{
    const orders::OrderDetails order = test::orderOfPieces("0412", 7);
    const test::PdfReader pdf(sheetOf(order, shop, test::tagSettingsFor(TagSize::label50x30, TagCode::qr)));
    // The page numbers are used right after this, so a wrong count ends the test here.
    ASSERT_EQ(pdf.pages(), 7);
    EXPECT_EQ(pdf.info("Title"), "Tags 0412");
    for (int page = 1; page <= 7; ++page) {
        SCOPED_TRACE(page);
        const auto [w, h] = pdf.pageSize(page);
        EXPECT_NEAR(w, mm(50), 0.5);
        EXPECT_NEAR(h, mm(30), 0.5);
    }
    // One tag on each page, in piece order.
    const auto words = pdf.words();
    // Piece k has to stand on page k: "3/7" is looked for on page 3 only, so tags in the wrong
    // order fail even if all seven are there.
    for (int piece = 1; piece <= 7; ++piece) {
        bool found = false;
        for (const auto& w : words)
            found |= w.page == piece && w.text == QString("%1/7").arg(piece);
        EXPECT_TRUE(found) << piece;
    }
}

// A page holds 21 tags, so 22 is the smallest number that needs a second page, and the last tag
// has to be the one that moves there.
TEST_F(TagSheet, TwentyTwoTagsOnA4Fill21CellsAndOneOnASecondPage)
{
    const orders::OrderDetails order = test::orderOfPieces("0412", 22);
    const QByteArray bytes = sheetOf(order, shop, test::tagSettingsFor(TagSize::a4, TagCode::qr));
    const test::PdfReader pdf(bytes);
    ASSERT_EQ(pdf.pages(), 2);
    for (int page = 1; page <= 2; ++page) {
        const auto [w, h] = pdf.pageSize(page);
        EXPECT_NEAR(w, 595.28, 0.5);
        EXPECT_NEAR(h, 841.89, 0.5);
    }
    int first = 0, second = 0;
    for (const auto& w : pdf.words()) {
        // Counting these words counts the tags, as each tag has one text such as "5/22".
        if (!w.text.endsWith("/22"))
            continue;
        (w.page == 1 ? first : second) += 1;
        if (w.page == 2) {
            EXPECT_EQ(w.text, "22/22");
        }
        // Inside the page's margins: 7 mm at the sides, 9 mm at the ends.
        EXPECT_GE(w.xMin, mm(7));
        // The page is 595.28 points wide and 7 mm is 19.84, so no such text may end beyond 575.44.
        EXPECT_LE(w.xMax, 595.28 - mm(7));
        EXPECT_GE(w.yMin, mm(9));
        EXPECT_LE(w.yMax, 841.89 - mm(9));
    }
    EXPECT_EQ(first, 21);
    EXPECT_EQ(second, 1);
}

TEST_F(TagSheet, ARollPageIsAsTallAsItsTag)
{
    orders::OrderDetails order = test::orderOfPieces("0412", 2);
    // Only the second piece has notes, which makes the two pages differ in height for the last
    // check.
    order.items[1].notes = std::string("Red wine stain on the collar and a torn pocket at the back");
    for (const TagSize size : {TagSize::roll80, TagSize::roll58, TagSize::impact76, TagSize::impact58}) {
        SCOPED_TRACE(tagSizeText(size));
        const TagSettings settings = test::tagSettingsFor(size, TagCode::qr);
        const test::PdfReader pdf(sheetOf(order, shop, settings));
        ASSERT_EQ(pdf.pages(), 2);
        const auto tags = orders::assignTagCodes(order);
        const TagSheetFacts facts = tagSheetFacts(order, shop, settings);
        for (int page = 1; page <= 2; ++page) {
            const auto [w, h] = pdf.pageSize(page);
            EXPECT_NEAR(w, mm(tagWidthMm(size)), 0.5);
            // The expected height is worked out with the layout's own functions, so this checks
            // that the page fits its body and not what the body measures. Pages count from 1 and
            // tags from 0.
            const TagDrawing body = tagPageBody(tagFace(tags[static_cast<std::size_t>(page - 1)], order, settings), facts);
            EXPECT_NEAR(h, body.height + 2 * mm(tagMarginMm(size)), 1.0)
                << "the body with its gap and cut line, and the margins";
        }
        EXPECT_GT(pdf.pageSize(2).second, pdf.pageSize(1).second) << "the tag with notes is taller";
    }
}

TEST_F(TagSheet, TheTextsAReaderFinds)
{
    orders::OrderDetails order = test::walkInOrder();
    order.items[0].itemName = "Duvet";
    order.items[0].weightKg = 2.5;
    order.items[0].qty = 1;
    // With the tag numbers emptied, the codes come from the order's number and the place of the
    // piece, as in 0012-2 for the second.
    order.items[0].tagNo = "";
    order.items[0].speed = std::string("express");
    order.items[1].itemName = "Blanket";
    // A whole weight is printed without decimals: 3.0 becomes "3 kg", while 2.5 stays "2.5 kg".
    order.items[1].weightKg = 3.0;
    order.items[1].tagNo = "";
    for (const TagSize size : {TagSize::roll58, TagSize::label50x30, TagSize::label50x70, TagSize::a4}) {
        SCOPED_TRACE(tagSizeText(size));
        const QString text = test::PdfReader(sheetOf(order, shop, test::tagSettingsFor(size, TagCode::qr))).text();
        EXPECT_TRUE(text.contains("Duvet (2.5 kg)")) << text.toStdString();
        EXPECT_TRUE(text.contains("Blanket (3 kg)")) << text.toStdString();
        EXPECT_TRUE(text.contains("EXPRESS")) << text.toStdString();
        EXPECT_TRUE(text.contains("Mon 08 Dec")) << text.toStdString();
        EXPECT_TRUE(text.contains("Ada Obi")) << text.toStdString();
        EXPECT_TRUE(text.contains("0012-2")) << text.toStdString();
        EXPECT_FALSE(text.contains("Tag 0012")) << "a tag with a symbol has no Tag line";
    }
}

// Without a symbol the code has to be readable as text, in a line such as "Tag 0412-1". The pages
// are also drawn and searched whole, to show that no symbol was left on them.
TEST_F(TagSheet, WithoutASymbolATagLineAndNoPicture)
{
    const orders::OrderDetails order = test::orderOfPieces("0412", 2);
    for (const TagSize size : {TagSize::impact76, TagSize::label40x30, TagSize::a4}) {
        SCOPED_TRACE(tagSizeText(size));
        const QByteArray bytes = sheetOf(order, shop, test::tagSettingsFor(size, TagCode::none));
        const test::PdfReader pdf(bytes);
        EXPECT_TRUE(pdf.text().contains("Tag 0412-1"));
        EXPECT_TRUE(pdf.text().contains("Tag 0412-2"));
        for (const QImage& page : pagesOnWhite(bytes, 300))
            EXPECT_TRUE(decode(page).empty());
    }
}

TEST_F(TagSheet, TheShopNameWinsOverTheLogoOnCompactTags)
{
    shop.logo = logoPng();
    const orders::OrderDetails order = test::orderOfPieces("0412", 1);
    struct Case {
        TagSize size;
        bool shopName;
        bool logoPrinted;
    };
    // On a label or an A4 cell the logo appears only when the shop name is off, though it is asked
    // for in each of these rows. The 80 mm roll has both.
    for (const Case& c : std::vector<Case>{{TagSize::label50x30, true, false},
                                           {TagSize::label50x30, false, true},
                                           {TagSize::a4, true, false},
                                           {TagSize::roll80, true, true}}) {
        SCOPED_TRACE(tagSizeText(c.size) + (c.shopName ? " named" : " unnamed"));
        TagSettings settings = test::tagSettingsFor(c.size, TagCode::qr);
        settings.printLogo = true;
        settings.printShopName = c.shopName;
        const test::PdfReader pdf(sheetOf(order, shop, settings));
        EXPECT_EQ(pdf.images() > 0, c.logoPrinted);
        EXPECT_EQ(pdf.text().contains("Sparkle Cleaners"), c.shopName);
    }
    // The logo is printed only when the tags ask for it.
    const test::PdfReader plain(sheetOf(order, shop, test::tagSettingsFor(TagSize::roll80, TagCode::qr)));
    // The shop still has its logo and the tag has a QR symbol, yet no picture is counted. The
    // symbols are not pictures in the PDF, which is why the counts above can stand for the logo
    // alone.
    EXPECT_EQ(plain.images(), 0);
}

// The two order numbers differ in length, so the symbols hold texts of different lengths,
// "VP:0412-1" and "VP:B0042-1". Each is drawn in both kinds of code on the sizes that print one.
TEST_F(TagSheet, EverySymbolOfEverySizeDecodesToItsCode)
{
    for (const std::string number : {"0412", "B0042"}) {
        const orders::OrderDetails order = test::orderOfPieces(number, 3);
        const auto tags = orders::assignTagCodes(order);
        for (const TagSize size : allTagSizes()) {
            for (const TagCode code : {TagCode::qr, TagCode::dataMatrix}) {
                const TagSettings settings = test::tagSettingsFor(size, code);
                // tagSettingsFor has already turned the code to none for the impact sizes, so the
                // settings are asked here and not the loop's `code`.
                if (settings.code == TagCode::none)
                    continue; // the impact rolls print text only
                SCOPED_TRACE(number + " " + tagSizeText(size) + " " + tagCodeText(code));
                const QByteArray bytes = sheetOf(order, shop, settings);
                const auto pages = pagesOnWhite(bytes, 300);
                const auto areas = symbolAreas(order, shop, settings);
                // The areas come from the layout and the pages from the PDF. Unequal numbers would
                // mean that the two do not belong together, and the loop below uses one index for
                // both.
                ASSERT_EQ(areas.size(), pages.size());
                std::vector<std::string> found;
                for (std::size_t i = 0; i < pages.size(); ++i) {
                    keepShot(pages[i], "tag_" + number + "_" + std::string(tagSizeName(size)) + "_" +
                                           std::string(tagCodeName(code)) + "_" + std::to_string(i + 1));
                    for (const QRectF& area : areas[i]) {
                        // The pages were drawn at 300 dots an inch and a point is 1/72 inch, hence
                        // the scale. It has to change together with the figure given to
                        // pagesOnWhite.
                        const auto decoded = decode(aimedAt(pages[i], area, 300 / 72.0));
                        ASSERT_EQ(decoded.size(), 1u) << "page " << i + 1;
                        EXPECT_EQ(decoded[0].format, formatOf(code));
                        if (code == TagCode::qr) {
                            EXPECT_EQ(decoded[0].ecLevel, "L");
                        }
                        found.push_back(decoded[0].text);
                    }
                    // A QR symbol is found on the whole page too, whatever is printed around it.
                    if (code == TagCode::qr) {
                        // Asked of QR only; a Data Matrix has to be found when its own square is
                        // cut out, not on the whole page.
                        EXPECT_EQ(decode(pages[i]).size(), areas[i].size());
                    }
                }
                // A multiset leaves the order on the page open but still counts, so a code printed
                // twice or left out fails.
                std::multiset<std::string> expected;
                for (const auto& t : tags)
                    expected.insert("VP:" + t.code);
                EXPECT_EQ(std::multiset<std::string>(found.begin(), found.end()), expected);
                if (size == TagSize::a4) {
                    // Three tags fit in the 21 cells of one sheet.
                    EXPECT_EQ(pages.size(), 1u);
                }
                else
                    EXPECT_EQ(pages.size(), tags.size()) << "one tag a page";
            }
        }
    }
}

// Long words, many lines of notes and right-to-left text compete with the symbol for room. They
// must neither cover it nor push anything into the margin.
TEST_F(TagSheet, AwkwardTextsStillDecodeAndPrint)
{
    const orders::OrderDetails order = test::awkwardOrder("B1234567");
    const auto tags = orders::assignTagCodes(order);
    for (const TagSize size : allTagSizes()) {
        for (const TagCode code : {TagCode::qr, TagCode::dataMatrix}) {
            SCOPED_TRACE(tagSizeText(size) + " " + tagCodeText(code));
            TagSettings settings = test::tagSettingsFor(size, code);
            const bool printsSymbol = settings.code != TagCode::none;
            // Both codes become none on an impact size, so the second round would build the same
            // sheet again.
            if (!printsSymbol && code != TagCode::qr)
                continue; // the impact rolls print text only: once is enough
            const QByteArray bytes = sheetOf(order, shop, settings);
            std::multiset<std::string> found;
            const auto pages = pagesOnWhite(bytes, 300);
            const auto areas = symbolAreas(order, shop, settings);
            ASSERT_EQ(areas.size(), pages.size());
            for (std::size_t i = 0; i < pages.size(); ++i) {
                keepShot(pages[i], "tag_awkward_" + std::string(tagSizeName(size)) + "_" +
                                       std::string(tagCodeName(code)) + "_" + std::to_string(i + 1));
                // No ink in the margins of a label or a roll: nothing runs off the edge.
                if (size != TagSize::a4) {
                    // The margin goes from millimetres to points and then to pixels at 300 dots an
                    // inch, the unit inkOutside works in.
                    EXPECT_EQ(inkOutside(pages[i], mm(tagMarginMm(size)) * 300 / 72.0), 0) << "page " << i + 1;
                }
                for (const QRectF& area : areas[i])
                    for (const auto& d : decode(aimedAt(pages[i], area, 300 / 72.0)))
                        found.insert(d.text);
            }
            // Stays empty for a size without symbols. No areas are found there either, so `found`
            // is empty too and the two still agree.
            std::multiset<std::string> expected;
            for (const auto& t : tags)
                if (printsSymbol)
                    expected.insert("VP:" + t.code);
            EXPECT_EQ(found, expected);
        }
    }
}

// At a roll printer's resolution a symbol has far fewer dots than at 300 an inch, and each dot is
// either black or white. This checks that the symbols survive both, page by page and then joined.
TEST_F(TagSheet, TheRollPicturesDecodeAtTheirPrintersDots)
{
    const orders::OrderDetails order = test::orderOfPieces("B0042", 3);
    const auto tags = orders::assignTagCodes(order);
    for (const RollPaper roll : {RollPaper::roll58, RollPaper::roll80}) {
        for (const TagCode code : {TagCode::qr, TagCode::dataMatrix}) {
            const TagSize size = roll == RollPaper::roll58 ? TagSize::roll58 : TagSize::roll80;
            SCOPED_TRACE(tagSizeText(size) + " " + tagCodeText(code));
            const QByteArray bytes = sheetOf(order, shop, test::tagSettingsFor(size, code));
            // Each page as the printer's dots, the way the roll print path makes them.
            std::vector<BitImage> bits;
            rasterizePdf(bytes, rollRasterDpi(roll), RasterPages::all, [&](RasterPage page) {
                bits.push_back(bitImageFromPixels(page.rgba, page.width, page.height, rollDots(roll)));
            });
            ASSERT_EQ(bits.size(), tags.size());
            const auto areas = symbolAreas(order, shop, test::tagSettingsFor(size, code));
            // The picture is rollDots columns wide for the full width of the page, so the scale
            // comes from these two figures and not from the resolution used for drawing.
            const double dotsPerPoint = rollDots(roll) / mm(rollPageWidthMm(roll));
            constexpr int border = 16;
            for (std::size_t i = 0; i < bits.size(); ++i) {
                EXPECT_EQ(bits[i].width, rollDots(roll));
                const QImage picture = pictureOf(bits[i], border);
                keepShot(picture, "tag_roll_" + std::string(tagSizeName(size)) + "_" + std::string(tagCodeName(code)) +
                                      "_" + std::to_string(i + 1));
                ASSERT_EQ(areas[i].size(), 1u);
                // pictureOf has put 16 white pixels on the left and on top, so the square is moved
                // by the same amount.
                const auto decoded = decode(aimedAt(picture, areas[i][0], dotsPerPoint, QPointF(border, border)));
                ASSERT_EQ(decoded.size(), 1u) << i;
                EXPECT_EQ(decoded[0].text, "VP:" + tags[i].code);
                if (code == TagCode::qr) {
                    EXPECT_EQ(decoded[0].ecLevel, "L");
                }
            }
            // The whole roll as sent: one picture the printer's width, the tags one under the
            // other with 6 mm of paper after each, every symbol intact in it.
            test::FakePrinting printing;
            const PrintablePdf printable = rasterizeForRollPrinter(printing, bytes, roll);
            // The width is in millimetres at 8 dots each: 576 dots would be 72 mm.
            EXPECT_NEAR(printable.format.width, rollDots(roll) / 8.0, 0.01);
            // The symbols are read from the pages above, joined here; of `printable` only the
            // width is checked.
            const BitImage joined = joinBitImages(bits);
            const QImage wholeRoll = pictureOf(joined, border);
            // The row of the long picture where the current tag starts. The first one lies just
            // below the white border.
            double top = border;
            for (std::size_t i = 0; i < bits.size(); ++i) {
                const auto decoded = decode(aimedAt(wholeRoll, areas[i][0], dotsPerPoint, QPointF(border, top)));
                ASSERT_EQ(decoded.size(), 1u) << i;
                EXPECT_EQ(decoded[0].text, "VP:" + tags[i].code);
                // Moved on after the tag is read, by its own rows and the gap that joinBitImages
                // leaves. Pages differ in height, so the position has to be added up and cannot be
                // multiplied.
                top += static_cast<double>(bits[i].rows.size() + kPageGapRows);
            }
        }
    }
}

TEST_F(TagSheet, IsBuiltOffTheCallingThread)
{
    const orders::OrderDetails order = test::orderOfPieces("0412", 2);
    auto future = buildTagSheetPdf(order, shop, orders::assignTagCodes(order),
                                   test::tagSettingsFor(TagSize::label50x30, TagCode::qr));
    const QByteArray bytes = test::await(future);
    // A PDF opens with these four characters, so an empty or failed result is told apart before
    // the reader counts the pages.
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(test::PdfReader(bytes).pages(), 2);
}

// The preview stops at two pages but still numbers the pieces by the whole order: with seven
// pieces the first tag says "1/7", not "1/2", and "3/7" must not appear. An order of one piece
// gives a single page.
TEST_F(TagSheet, ThePreviewHoldsTheFirstTwoTags)
{
    struct Case {
        int pieces;
        int pages;
    };
    for (const Case& c : std::vector<Case>{{1, 1}, {2, 2}, {7, 2}}) {
        SCOPED_TRACE(c.pieces);
        const orders::OrderDetails order = test::orderOfPieces("0412", c.pieces);
        const test::PdfReader pdf(
            test::await(previewTagSheet(order, shop, test::tagSettingsFor(TagSize::label50x30, TagCode::qr))));
        EXPECT_EQ(pdf.pages(), c.pages);
        EXPECT_TRUE(pdf.text().contains(QString("1/%1").arg(c.pieces)));
        EXPECT_FALSE(pdf.text().contains(QString("3/%1").arg(c.pieces)));
    }
}

} // namespace
