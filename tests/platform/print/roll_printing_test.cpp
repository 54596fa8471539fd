/*
 * Checks the way from a PDF to the dots of a roll printer. Rendered RGBA pixels become a BitImage
 * of black and white dots, page images are joined with a white gap after each, and the result is
 * written as a one-page PDF. rasterizeForRollPrinter runs these steps in a row; printPdfDirect
 * sends its result for roll paper and the document's own bytes for other paper. The steps are
 * tested alone first, then together through FakePrinting, which records what it was asked to
 * rasterise and print.
 */
#include "platform/print/roll_printing.h"

#include "support/fake_printing.h"
#include "support/pdf_reading.h"
#include "support/temp_dir.h"
#include "support/test_pdfs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace vp {
namespace {

QByteArray barPages(double widthMm, double heightMm, int pages)
{
    return test::barPagesPdf(widthMm, heightMm, pages);
}

// One pixel repeated over a picture of the size, as RGBA bytes.
QByteArray filled(int width, int height, std::array<unsigned char, 4> rgba)
{
    // Four bytes a pixel and no padding between rows: pixel x of row y starts at (y * width + x) *
    // 4.
    QByteArray bytes(width * height * 4, Qt::Uninitialized);
    for (int i = 0; i < width * height; ++i)
        for (int k = 0; k < 4; ++k)
            bytes[i * 4 + k] = static_cast<char>(rgba[k]);
    return bytes;
}

BitImage blackRows(int width, int rows)
{
    return BitImage{width, std::vector<std::vector<bool>>(rows, std::vector<bool>(width, true))};
}

// A dot is black when its luma is below 160 and its alpha at least 128; the cases sit on both
// sides of each limit. For example 0, 255, 60 gives 156525 / 1000 = 156 and is black, while 200,
// 200, 100 gives 188 and is white.
TEST(BitImageFromPixels, AThresholdOnLumaAndAlpha)
{
    struct Case {
        std::array<unsigned char, 4> pixel;
        bool black;
    };
    // Luma is (299 R + 587 G + 114 B) / 1000 with the remainder dropped.
    const std::vector<Case> cases{
        {{150, 150, 150, 255}, true},
        {{170, 170, 170, 255}, false},
        {{0, 0, 0, 127}, false}, // black but too faint
        {{0, 0, 0, 128}, true},
        {{159, 159, 159, 255}, true},
        {{160, 160, 160, 255}, false},
        {{0, 255, 0, 255}, true},    // 149.685 → 149
        {{0, 255, 60, 255}, true},   // 156
        {{0, 255, 100, 255}, false}, // 161
        {{255, 0, 0, 255}, true},    // 76
        {{200, 200, 100, 255}, false}, // 188
        {{255, 255, 255, 255}, false},
    };
    for (const auto& c : cases) {
        const BitImage image = bitImageFromPixels(filled(1, 1, c.pixel), 1, 1, 1);
        // A white pixel leaves no rows at all, since white rows at the bottom are cut, so rows[0]
        // may not exist.
        const bool black = !image.rows.empty() && image.rows[0][0];
        EXPECT_EQ(black, c.black) << int(c.pixel[0]) << "," << int(c.pixel[1]) << "," << int(c.pixel[2]) << ","
                                  << int(c.pixel[3]);
    }
}

TEST(BitImageFromPixels, FitsThePictureToTheDotsAndCutsWhiteRowsAtTheBottom)
{
    struct Case {
        const char* what;
        int width;
        int height;
        int dots;
        int whiteRowsAtBottom;
        int expectRows;
    };
    const std::vector<Case> cases{
        {"narrower than the dots: the rest stays white", 100, 10, 384, 0, 10},
        {"wider than the dots: the rest is dropped", 700, 10, 576, 0, 10},
        {"the lowest 200 rows white are cut", 50, 1000, 384, 200, 800},
        {"a white page keeps no rows", 50, 300, 384, 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray pixels = filled(c.width, c.height, {0, 0, 0, 255});
        // With 50 by 1000 pixels and 200 white rows, y runs from 800 to 999 and the 200 bytes of
        // each of these rows become 255.
        for (int y = c.height - c.whiteRowsAtBottom; y < c.height; ++y)
            for (int x = 0; x < c.width * 4; ++x)
                pixels[y * c.width * 4 + x] = static_cast<char>(255);
        const BitImage image = bitImageFromPixels(pixels, c.width, c.height, c.dots);
        // The width is the printer's dots even when no row is left, because the PDF step takes the
        // paper width from it.
        EXPECT_EQ(image.width, c.dots);
        ASSERT_EQ(static_cast<int>(image.rows.size()), c.expectRows);
        for (const auto& row : image.rows) {
            ASSERT_EQ(static_cast<int>(row.size()), c.dots);
            for (int x = 0; x < c.dots; ++x)
                ASSERT_EQ(row[x], x < c.width) << "column " << x;
        }
    }
}

TEST(BitImageFromPixels, AWhiteRowBetweenBlackOnesStays)
{
    QByteArray pixels = filled(2, 3, {0, 0, 0, 255});
    // A row is 2 pixels of 4 bytes, so bytes 8 to 15 are the middle row. Cutting it as well would
    // move the black row below it up.
    for (int x = 8; x < 16; ++x)
        pixels[x] = static_cast<char>(255);
    const BitImage image = bitImageFromPixels(pixels, 2, 3, 2);
    EXPECT_EQ(image.rows, (std::vector<std::vector<bool>>{{true, true}, {false, false}, {true, true}}));
}

TEST(BitImageFromPixels, RefusesFewerBytesThanTheSizeSays)
{
    // A picture of 2 by 2 needs 2 * 2 * 4 = 16 bytes.
    EXPECT_THROW(bitImageFromPixels(QByteArray(10, 0), 2, 2, 8), std::invalid_argument);
}

TEST(JoinBitImages, PagesWithSixMillimetresOfPaperAfterEach)
{
    struct Case {
        const char* what;
        std::vector<BitImage> pages;
        int width;
        int rows;
    };
    // The gap is 6 mm at 8 dots a millimetre, 48 rows, and follows the last page too. With no
    // pages there is no width to take over, so it is 8 dots: the PDF step refuses a width of 0.
    const std::vector<Case> cases{
        {"none: 8 dots and no rows", {}, 8, 0},
        {"one page", {blackRows(576, 10)}, 576, 10 + 48},
        {"1000 + 48 + 500 + 48", {blackRows(576, 1000), blackRows(576, 500)}, 576, 1596},
        {"a white page still adds its gap", {blackRows(384, 7), BitImage{384, {}}}, 384, 7 + 48 + 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BitImage joined = joinBitImages(c.pages);
        EXPECT_EQ(joined.width, c.width);
        ASSERT_EQ(static_cast<int>(joined.rows.size()), c.rows);
        // The gap after each page is white; the pages' own rows come through unchanged.
        std::size_t at = 0;
        for (const auto& page : c.pages) {
            for (const auto& row : page.rows)
                ASSERT_EQ(joined.rows[at++], row);
            for (int i = 0; i < kPageGapRows; ++i)
                ASSERT_EQ(joined.rows[at++], std::vector<bool>(c.width, false));
        }
    }
}

TEST(BitImageToPdf, APageOfOneBitDotsAtEightDotsAMillimetre)
{
    struct Case {
        int width;
        int rows;
        double widthMm;
        double heightMm;
    };
    // The format counts 8 dots to a millimetre and rounds the height up to a whole one: 9 rows are
    // 1.125 mm and become 2. Rounding down would give a sheet shorter than the picture.
    const std::vector<Case> cases{
        {576, 1596, 72, 200}, // 1596 / 8 = 199.5, rounded up
        {384, 800, 48, 100},
        {576, 1, 72, 1},
        {384, 8, 48, 1},
        {384, 9, 48, 2}, // a row past a whole point
        {8, 3, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.rows);
        BitImage image = blackRows(c.width, c.rows);
        // A white dot in the corner, so the picture is not all one colour.
        image.rows[0][0] = false;
        const PrintablePdf out = bitImageToPdf(image);
        EXPECT_EQ(out.format.unit, PageFormat::Unit::millimetre);
        EXPECT_DOUBLE_EQ(out.format.width, c.widthMm);
        EXPECT_DOUBLE_EQ(out.format.height, c.heightMm);
        EXPECT_EQ(out.format.marginLeft + out.format.marginTop + out.format.marginRight + out.format.marginBottom, 0);

        // Unlike the format, the page inside the PDF is measured at 203 dots an inch and is 0.02
        // of a dot larger each way: 384.02 * 72 / 203 = 136.20 points. That 0.02 is about 0.007
        // points, so the tolerance of 0.001 would notice if it were gone.
        const auto sizes = test::pdfPageSizes(out.pdf);
        ASSERT_EQ(sizes.size(), 1u);
        // The exact size: 384 dots are 136.2 points, not 136; nine rows 3.2, not the 3 of eight.
        EXPECT_NEAR(sizes[0].width(), (c.width + 0.02) * 72 / 203, 0.001);
        EXPECT_NEAR(sizes[0].height(), (c.rows + 0.02) * 72 / 203, 0.001);
        const auto pictures = test::pdfPictures(out.pdf);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].width, c.width);
        EXPECT_EQ(pictures[0].height, c.rows);
        EXPECT_EQ(pictures[0].bitsPerComponent, 1);
    }
}

TEST(BitImageToPdf, TheDotsComeBackWhenThePageIsRendered)
{
    // A black square on white, away from the edges: black stays black, in its place.
    BitImage image{576, std::vector<std::vector<bool>>(400, std::vector<bool>(576, false))};
    for (int y = 100; y < 200; ++y)
        for (int x = 200; x < 300; ++x)
            image.rows[y][x] = true;
    const PrintablePdf out = bitImageToPdf(image);
    std::vector<RasterPage> pages;
    // The page was sized at 72 / 203 points a dot, so rendering at 203 dots an inch gives one
    // pixel a dot. Another resolution would scale the square and move its edges.
    rasterizePdf(out.pdf, 203, RasterPages::all, [&](RasterPage p) { pages.push_back(std::move(p)); });
    ASSERT_EQ(pages.size(), 1u);
    const BitImage back = bitImageFromPixels(pages[0].rgba, pages[0].width, pages[0].height, 576);
    // The bottom white rows are cut, so the picture ends with the square's last row; look a few
    // dots inside and outside the square's edges.
    ASSERT_EQ(back.rows.size(), 200u);
    for (const auto& [x, y, black] : std::vector<std::tuple<int, int, bool>>{
             {205, 105, true}, {295, 195, true}, {250, 150, true}, {195, 150, false}, {305, 150, false},
             {250, 95, false}, {10, 10, false}, {570, 10, false}})
        EXPECT_EQ(back.rows[y][x], black) << x << "," << y;
}

// Nothing to print still gives a PDF of one page, without a picture. The format's height is 0, but
// the page keeps the 0.02 of a dot, about 0.0071 points. The empty join is 8 dots wide, which
// makes 1 mm.
TEST(BitImageToPdf, APictureWithNoRowsIsABlankSliverOfPage)
{
    struct Case {
        const char* what;
        BitImage image;
        double widthMm;
    };
    const Case cases[] = {
        {"a document of no pages", joinBitImages({}), 1},
        {"no rows on a wide roll", BitImage{576, {}}, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PrintablePdf out = bitImageToPdf(c.image);
        EXPECT_DOUBLE_EQ(out.format.width, c.widthMm);
        EXPECT_DOUBLE_EQ(out.format.height, 0);
        const auto sizes = test::pdfPageSizes(out.pdf);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].width(), (c.image.width + 0.02) * 72 / 203, 0.001);
        EXPECT_NEAR(sizes[0].height(), 0.02 * 72 / 203, 0.0001);
        EXPECT_TRUE(test::pdfPictures(out.pdf).empty());
    }
}

TEST(BitImageToPdf, RefusesAPictureWithNoDotsAcross)
{
    // Having no rows is accepted, as the test above shows; having no columns is not.
    EXPECT_THROW(bitImageToPdf(BitImage{0, {{}}}), std::invalid_argument);
}

TEST(RollPaper, DotsWidthsAndResolutions)
{
    EXPECT_EQ(rollDots(RollPaper::roll58), 384);
    EXPECT_EQ(rollDots(RollPaper::roll80), 576);
    // The resolution makes the whole page width fill the printer's dots: 384 / 57 mm * 25.4 =
    // 171.1 and 576 / 80 mm * 25.4 = 182.9. It is below the 203 used for the PDF that is sent, so
    // an 80 mm page shrinks to 72 mm.
    EXPECT_NEAR(rollRasterDpi(RollPaper::roll58), 171.1, 0.05);
    EXPECT_NEAR(rollRasterDpi(RollPaper::roll80), 182.9, 0.05);
    EXPECT_EQ(rollPaperFromName("roll58"), RollPaper::roll58);
    EXPECT_EQ(rollPaperFromName("roll80"), RollPaper::roll80);
    // Names must match exactly, case and trailing blank included. An unknown one gives no roll
    // paper instead of a default, and printPdfDirect then sends the document unchanged.
    for (const char* other : {"a4", "A4", "roll80 ", "", "Roll58"})
        EXPECT_EQ(rollPaperFromName(other), std::nullopt) << other;
}

TEST(RasterizeForRollPrinter, APageLandsOnThePrintersDots)
{
    struct Case {
        RollPaper paper;
        double pageMm;
        int dots;
        double sentMm;
    };
    for (const Case& c : {Case{RollPaper::roll58, 57, 384, 48}, Case{RollPaper::roll80, 80, 576, 72}}) {
        SCOPED_TRACE(c.dots);
        test::FakePrinting printing;
        const PrintablePdf out = rasterizeForRollPrinter(printing, barPages(c.pageMm, 40, 1), c.paper);
        ASSERT_EQ(printing.rasterised.size(), 1u);
        EXPECT_NEAR(printing.rasterised[0].dotsPerInch, rollRasterDpi(c.paper), 1e-9);
        EXPECT_EQ(printing.rasterised[0].pages, RasterPages::all);
        EXPECT_DOUBLE_EQ(out.format.width, c.sentMm);
        // For the 80 mm page the height is 14 * 576 / 80 + 48 = 148.8 rows: the 26 mm of white
        // under the bar are cut before the gap is added.
        const auto pictures = test::pdfPictures(out.pdf);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].width, c.dots);
        EXPECT_EQ(pictures[0].bitsPerComponent, 1);
        // The bar is 4 mm down from 10 mm: the picture ends with it, then the 6 mm gap.
        EXPECT_NEAR(pictures[0].height, (10 + 4) * c.dots / c.pageMm + kPageGapRows, 2);

        // The bar reaches both edges of the dots.
        std::vector<RasterPage> pages;
        printing.rasterize(barPages(c.pageMm, 40, 1), rollRasterDpi(c.paper), RasterPages::all,
                           [&](RasterPage p) { pages.push_back(std::move(p)); });
        // The PDF writer keeps pages in whole points, so a 57 mm page is a dot wider: the
        // dots beyond the printer's are dropped.
        ASSERT_NEAR(pages[0].width, c.dots, 1);
        const BitImage bits = bitImageFromPixels(pages[0].rgba, pages[0].width, pages[0].height, c.dots);
        ASSERT_FALSE(bits.rows.empty());
        // With the white rows at the bottom cut, the last row left lies in the bar, so its first
        // and last dots tell whether the page fills the width.
        EXPECT_TRUE(bits.rows.back().front());
        EXPECT_TRUE(bits.rows.back().back());
    }
}

TEST(RasterizeForRollPrinter, PagesFollowOneAnotherAndAFailureStopsThem)
{
    test::FakePrinting printing;
    const PrintablePdf two = rasterizeForRollPrinter(printing, barPages(80, 40, 2), RollPaper::roll80);
    const auto pictures = test::pdfPictures(two.pdf);
    ASSERT_EQ(pictures.size(), 1u);
    // White is cut from each page before joining, which gives 2 * (100.8 + 48) = 297.6 rows.
    // Uncut, two 40 mm pages of 288 rows would make 672 with their gaps.
    EXPECT_NEAR(pictures[0].height, 2 * ((10 + 4) * 576 / 80.0 + kPageGapRows), 4);

    EXPECT_THROW(rasterizeForRollPrinter(printing, QByteArray("not a pdf"), RollPaper::roll80), std::runtime_error);
}

// gtest builds the fixture anew for each test, so the fake's lists of jobs and rasterised pages
// start empty.
class PrintPdfDirect : public ::testing::Test {
protected:
    std::shared_ptr<test::FakePrinting> printing = std::make_shared<test::FakePrinting>();
};

TEST_F(PrintPdfDirect, RollPaperSendsThePictureOnItsSheet)
{
    const QByteArray receipt = barPages(80, 60, 1);
    EXPECT_TRUE(test::await(printPdfDirect(printing, receipt, "Thermal", "Receipt", RollPaper::roll80)));
    ASSERT_EQ(printing->jobs.size(), 1u);
    const auto& job = printing->jobs[0];
    EXPECT_TRUE(job.direct);
    EXPECT_EQ(job.printerId, "Thermal");
    EXPECT_EQ(job.printerName, "Thermal");
    EXPECT_EQ(job.jobName, "Receipt");
    EXPECT_EQ(job.format.unit, PageFormat::Unit::millimetre);
    EXPECT_DOUBLE_EQ(job.format.width, 72);
    EXPECT_NE(job.pdf, receipt);
    EXPECT_EQ(test::pdfPictures(job.pdf).at(0).width, 576);
}

// At 72 dots an inch a pixel is a point, so rasterising the first page measures it: 210 by 297 mm
// are 595.3 by 841.9 points, which come out as 595 by 842. The pixels are not printed; both pages
// go out in the document's own bytes.
TEST_F(PrintPdfDirect, OtherPaperGoesAsItIsOnTheFirstPagesSize)
{
    const QByteArray a4 = barPages(210, 297, 2);
    EXPECT_TRUE(test::await(printPdfDirect(printing, a4, "Office", "Invoice", std::nullopt)));
    ASSERT_EQ(printing->rasterised.size(), 1u);
    EXPECT_EQ(printing->rasterised[0].dotsPerInch, 72);
    EXPECT_EQ(printing->rasterised[0].pages, RasterPages::firstOnly);
    ASSERT_EQ(printing->jobs.size(), 1u);
    const auto& job = printing->jobs[0];
    EXPECT_EQ(job.pdf, a4);
    EXPECT_EQ(job.format, (PageFormat{595, 842, PageFormat::Unit::point, 0, 0, 0, 0}));
}

// A printer that refuses gives false and one that fails throws out of the awaited result, so the
// caller can tell the two apart.
TEST_F(PrintPdfDirect, TheAnswerOrTheFailureReachesTheCaller)
{
    printing->direct = test::FakePrinting::Answer::refuses;
    EXPECT_FALSE(test::await(printPdfDirect(printing, barPages(80, 60, 1), "Thermal", "Receipt", RollPaper::roll80)));
    printing->direct = test::FakePrinting::Answer::fails;
    EXPECT_THROW(test::await(printPdfDirect(printing, barPages(80, 60, 1), "Thermal", "Receipt", RollPaper::roll80)),
                 std::runtime_error);
    EXPECT_THROW(test::await(printPdfDirect(printing, QByteArray("%PDF-broken"), "Thermal", "Receipt", std::nullopt)),
                 std::runtime_error);
    EXPECT_TRUE(printing->jobs.empty());
}

} // namespace
} // namespace vp
