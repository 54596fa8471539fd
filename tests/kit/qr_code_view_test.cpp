/*
 * Follows a text through the QR code path: encoding to a grid of modules, painting that grid with
 * its white border, and the widget that keeps the finished picture. Pixel positions are worked out
 * from the same rule each time, the side of the square divided by the modules plus four of border
 * on each side. When the build has zxing-cpp, a real reader also decodes the widget's picture.
 */
#include "kit/qr_code_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <string>
#include <vector>

#ifdef VP_TEST_WITH_ZXING
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#endif

namespace {

using namespace vp::kit;

// The pairing text as the sync screens show it: 21 bytes, which take version 2 (25 modules).
const std::string kPairing = "VPPAIR:ABCD-EFGH-1234";

// The canvas starts transparent, so a pixel that was never painted can be told from one painted
// white.
QImage paintInto(QSize canvas, const QrModules* modules)
{
    QImage img(canvas, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintQrCode(p, modules, QSizeF(canvas));
    return img;
}

TEST(QrCodeView, EncodesInByteModeAtLevelMInTheSmallestVersion)
{
    struct Case {
        std::string text;
        // The number of modules along one side, which is 17 + 4 × version: 21 for version 1 and 25
        // for version 2.
        int modules;
        const char* why;
    };
    for (const Case& c : {
             Case{"VPPAIR:ABCD", 21, "11 bytes fit version 1 at M (14 bytes)"},
             Case{"VPPAIR:ABCDEFGH", 25, "15 bytes: over version 1 at M, though within it at L"},
             Case{"12345678901234567890", 25,
                  "20 digits: numeric mode would fit version 1; byte mode needs version 2"},
             Case{kPairing, 25, "21 bytes"},
         }) {
        auto m = encodeQr(c.text);
        ASSERT_TRUE(m.has_value()) << c.text;
        EXPECT_EQ(m->size, c.modules) << c.why;
    }
    EXPECT_FALSE(encodeQr("").has_value());
    // Version 40, the largest, holds 2331 bytes at level M.
    EXPECT_FALSE(encodeQr(std::string(3000, 'x')).has_value()) << "too long for version 40 at M";
}

TEST(QrCodeView, DrawsEachModuleInsideAWhiteBorderOfFourModules)
{
    const auto modules = encodeQr(kPairing);
    ASSERT_TRUE(modules);
    ASSERT_EQ(modules->size, 25);
    const QImage img = paintInto({180, 180}, &*modules);
    // The 33 is 25 modules plus 4 of border on both sides.
    const double step = 180.0 / 33.0; // about 5.45 units per module

    // The quiet zone: every pixel entirely within 4 steps of an edge is white.
    const int inner = static_cast<int>(std::floor(4 * step));
    // Inner is floor(21.8) = 21 and outer is ceil(158.2 + 0.5) = 159, so pixels 0 to 20 and 159 to
    // 179 must be white. Pixels that border and code may share are left out.
    const int outer = static_cast<int>(std::ceil((4 + 25) * step + 0.5));
    for (int y = 0; y < 180; ++y) {
        for (int x = 0; x < 180; ++x) {
            if (x < inner || y < inner || x >= outer || y >= outer) {
                ASSERT_EQ(img.pixel(x, y), qRgb(255, 255, 255)) << "at " << x << "," << y;
            }
        }
    }

    // Each module's centre has the module's colour.
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 25; ++c) {
            // Columns give x and rows give y. Module 0 has its centre at 4.5 × 5.45 = 24.5, so
            // pixel 24 is read, well away from the blurred edges.
            const QRgb px = img.pixel(static_cast<int>((c + 4.5) * step),
                                      static_cast<int>((r + 4.5) * step));
            ASSERT_EQ(px, modules->isDark(r, c) ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
                << "module " << r << "," << c;
        }
    }
}

TEST(QrCodeView, InABoxWiderThanHighDrawsASquareOfTheHeightAtTheLeft)
{
    const auto modules = encodeQr(kPairing);
    const QImage img = paintInto({300, 120}, &*modules);
    EXPECT_EQ(img.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(119, 119), qRgb(255, 255, 255));
    // The square is 120 wide and fills x from 0 to 119, so column 120 is the first that must stay
    // untouched.
    for (int y = 0; y < 120; y += 7)
        EXPECT_EQ(qAlpha(img.pixel(120, y)), 0) << "nothing right of the square, row " << y;
    const double step = 120.0 / 33.0;
    // The step is 3.64, so the top left module is read at pixel 16.
    EXPECT_EQ(img.pixel(static_cast<int>(4.5 * step), static_cast<int>(4.5 * step)), qRgb(0, 0, 0))
        << "the finder pattern's corner";
}

TEST(QrCodeView, KeepsItsPictureForTheSameTextAndDrawsANewText)
{
    QrCodeView view(kPairing);
    view.resize(180, 180);
    view.show();
    QImage first = view.grab().toImage();
    // Both counts must be one however many times the widget has been painted by now, by show() or
    // by grab().
    EXPECT_EQ(view.encodeCount(), 1);
    EXPECT_EQ(view.drawCount(), 1);

    view.setText(kPairing);
    QImage again = view.grab().toImage();
    EXPECT_EQ(view.encodeCount(), 1);
    EXPECT_EQ(view.drawCount(), 1) << "the same text keeps the drawn picture";
    EXPECT_EQ(first, again);

    // As long as the first text, so only the content can tell the view to encode and draw again.
    view.setText("VPPAIR:WXYZ-0000-9999");
    QImage other = view.grab().toImage();
    EXPECT_EQ(view.encodeCount(), 2);
    EXPECT_EQ(view.drawCount(), 2);
    EXPECT_NE(first, other);
}

#ifdef VP_TEST_WITH_ZXING
TEST(QrCodeView, AReaderGetsBackTheExactBytes)
{
    // The second text has letters outside ASCII, and the third is digits only, which must still
    // come back as the same bytes.
    const std::vector<std::string> texts{kPairing, "Adé Okafor ₦1,500", "0123456789"};
    for (const std::string& text : texts) {
        QrCodeView view(text);
        view.resize(180, 180);
        const QImage img = view.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        // The view only points into the pixels of img, which must outlive it. The row length is
        // passed because QImage pads rows to four bytes.
        const ZXing::ImageView image(img.constBits(), img.width(), img.height(),
                                     ZXing::ImageFormat::Lum, static_cast<int>(img.bytesPerLine()));
        const auto result = ZXing::ReadBarcode(
            image, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        ASSERT_TRUE(result.isValid()) << text;
        const auto& bytes = result.bytes();
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
        EXPECT_EQ(result.ecLevel(), "M");
    }
}
#else
// Has the same name as the real test, so a build without the reader reports it as skipped instead
// of not listing it.
TEST(QrCodeView, AReaderGetsBackTheExactBytes)
{
    GTEST_SKIP() << "built without zxing-cpp (VP_TEST_WITH_ZXING)";
}
#endif

} // namespace
