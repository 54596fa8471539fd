// The printer test page: a roll page as tall as what is on it, whose bar and code show whether
// the paper width is right and the printer draws fine detail.

#include "documents/test_page.h"
#include "shell/formatters.h"
#include "support/pdf_reading.h"
#include "support/symbol_reading.h"

#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <string>
#include <utility>

namespace {

using namespace vp;

using test::firstPage;
using test::readQr;

TEST(TestPagePdf, ARollPageAsTallAsItsContentWithAReadableCode)
{
    struct Case {
        RollPaper paper;
        double widthPt;
        const char* label;
    };
    for (const auto& c : {Case{RollPaper::roll58, 57 * 72 / 25.4, "Printer test \u00b7 58mm"},
                          Case{RollPaper::roll80, 80 * 72 / 25.4, "Printer test \u00b7 80mm"}}) {
        SCOPED_TRACE(c.label);
        const QByteArray pdf = documents::buildTestPagePdf("Clean Corner", c.paper);
        const auto sizes = test::pdfPageSizes(pdf);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NEAR(sizes[0].width(), c.widthPt, 1);
        // 6 + name + label + 6 + total + 6 + 4 + 6 + 60 + 4 + footer + 10: well under a hand's length.
        EXPECT_GT(sizes[0].height(), 6 + 6 + 6 + 4 + 6 + 60 + 4 + 10 + 30);
        EXPECT_LT(sizes[0].height(), 200);
        const QString text = test::pdfText(pdf);
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[0].trimmed(), "Clean Corner");
        EXPECT_EQ(lines[1].trimmed(), QString::fromUtf8(c.label));
        EXPECT_EQ(lines[2].trimmed(), QString::fromStdString("Total: " + shell::formatMoney(12500)));
        EXPECT_TRUE(text.contains("If this looks right, you are ready."));
        EXPECT_TRUE(text.indexOf("Total") < text.indexOf("If this looks right"));
        const auto code = readQr(firstPage(pdf, 200));
        ASSERT_TRUE(code);
        EXPECT_EQ(code->first, "VP:0000-1");
        EXPECT_EQ(code->second, "L");
        // The fonts travel with the page, so any printer shows the same letters.
        const auto fonts = test::pdfFonts(pdf);
        ASSERT_FALSE(fonts.empty());
        for (const auto& font : fonts)
            EXPECT_TRUE(font.embedded) << font.name;
    }
}

// The message after a test print says where the bar should end; it must end there on the page
// itself, or a shop with the right paper is sent to try the wrong one.
TEST(TestPagePdf, TheSentMessageSaysWhereTheBarEndsAsThePageDrawsIt)
{
    const std::string sent = documents::kTestPageSent;
    const auto about = sent.find("about ");
    ASSERT_NE(about, std::string::npos) << sent;
    const double saidMm = std::stod(sent.substr(about + 6));
    EXPECT_NE(sent.find(" mm from both edges"), std::string::npos) << sent;
    for (const RollPaper paper : {RollPaper::roll58, RollPaper::roll80}) {
        const double dpi = 288;
        const QImage page = firstPage(documents::buildTestPagePdf("Clean Corner", paper), dpi);
        // The bar is the first row that is black across the middle of the page.
        int barRow = -1;
        for (int y = 0; y < page.height() && barRow < 0; ++y) {
            bool black = true;
            for (int x = page.width() / 3; x < 2 * page.width() / 3 && black; ++x)
                black = page.pixelColor(x, y).alpha() > 0 && page.pixelColor(x, y).lightness() < 40;
            if (black)
                barRow = y;
        }
        ASSERT_GE(barRow, 0);
        // Qt PDF leaves what the page does not paint transparent: that is paper too.
        const auto blank = [&](int x) {
            const QColor pixel = page.pixelColor(x, barRow);
            return pixel.alpha() == 0 || pixel.lightness() >= 128;
        };
        int left = 0;
        while (left < page.width() && blank(left))
            ++left;
        int right = page.width() - 1;
        while (right > 0 && blank(right))
            --right;
        const double leftMm = left / dpi * 25.4;
        const double rightMm = (page.width() - 1 - right) / dpi * 25.4;
        EXPECT_NEAR(leftMm, saidMm, 0.5);
        EXPECT_NEAR(rightMm, saidMm, 0.5);
    }
}

TEST(TestPagePdf, TheShopNameAsStoredAndLongNamesStayOnThePage)
{
    EXPECT_EQ(documents::testPageShopName(std::nullopt), "My Laundry");
    EXPECT_EQ(documents::testPageShopName(std::string()), "");
    EXPECT_EQ(documents::testPageShopName(std::string("Fresh Fold")), "Fresh Fold");

    const QByteArray empty = documents::buildTestPagePdf("", RollPaper::roll80);
    EXPECT_TRUE(test::pdfText(empty).trimmed().startsWith("Printer test"));

    // A name of one long word wraps inside the margins rather than running off the page.
    const std::string longName(120, 'M');
    const QByteArray pdf = documents::buildTestPagePdf(longName, RollPaper::roll58);
    const QString text = test::pdfText(pdf);
    EXPECT_EQ(text.count('M'), 120);
    const QImage page = firstPage(pdf, 72);
    for (int y = 0; y < page.height(); ++y) {
        // The margins (6 pt a side) stay blank (transparent or white), apart from nothing: even
        // the bar spans only between them.
        for (const int x : {1, page.width() - 2}) {
            const QColor pixel = page.pixelColor(x, y);
            ASSERT_TRUE(pixel.alpha() == 0 || pixel.lightness() == 255) << x << "," << y;
        }
    }
}

} // namespace
