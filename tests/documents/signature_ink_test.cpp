// Finding the ink of a signature picture and drawing a signature: brightness, the threshold,
// the crop, the fitting and the drawn picture, on generated pictures.

#include "documents/signature_ink.h"
#include "documents/signature_strokes.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp::documents;

QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

QImage grey(int width, int height, int level) { return filled(width, height, QColor(level, level, level)); }

void paintRect(QImage& image, const QRect& rect, QColor colour)
{
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect, colour);
}

QImage decodedPng(const QByteArray& png)
{
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image;
}

// The smallest rectangle holding every pixel with some alpha.
QRect opaqueBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(PixelLuminance, WeighsTheColoursAndTreatsSeeThroughPixelsAsPaper)
{
    struct Case {
        int r, g, b, a;
        int luminance;
    };
    const std::vector<Case> cases{
        {0, 0, 0, 255, 0},
        {255, 255, 255, 255, 255},
        {255, 0, 0, 255, 76},     // 76.245
        {0, 255, 0, 255, 150},    // 149.685
        {0, 0, 255, 255, 29},     // 29.07
        {100, 150, 200, 255, 141}, // 140.75
        {0, 0, 250, 255, 29},     // 28.5: a half goes up
        {0, 0, 249, 255, 28},     // 28.386
        {0, 0, 0, 128, 0},        // half transparent still counts
        {0, 0, 0, 127, 255},      // more than half transparent is paper
        {0, 0, 0, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
                     std::to_string(c.a));
        const unsigned char pixels[8] = {9, 9, 9, 255, static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                         static_cast<unsigned char>(c.b), static_cast<unsigned char>(c.a)};
        EXPECT_EQ(pixelLuminance(pixels, 1), c.luminance);
    }
}

TEST(OtsuThreshold, SplitsTwoTonesAndStaysInItsRange)
{
    struct Case {
        const char* name;
        int dark;
        int light;
        int threshold;
    };
    // Half the picture each: the split falls between the two tones, and the threshold lies 0.6
    // of the way from the dark one to the light one.
    const std::vector<Case> cases{
        {"ink on paper", 40, 220, 148},     // 40 + 108
        {"pencil on grey", 100, 180, 148},  // 100 + 48
        {"black on white", 0, 255, 153},
        {"very dark", 0, 40, 30},           // 24, raised to the lowest
        {"very light", 220, 255, 230},      // 241, lowered to the highest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = grey(200, 100, c.light);
        paintRect(image, QRect(0, 0, 100, 100), QColor(c.dark, c.dark, c.dark));
        EXPECT_EQ(otsuThreshold(image), c.threshold);
    }
}

TEST(OtsuThreshold, OneGreyLevelGives153)
{
    for (int level : {0, 90, 200, 255}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(otsuThreshold(grey(50, 40, level)), 153);
    }
    EXPECT_EQ(otsuThreshold(QImage()), 153);
}

TEST(OtsuThreshold, SeeThroughPixelsCountAsPaper)
{
    // Black but mostly transparent on the left, grey 60 on the right: the left half counts as
    // white, so the split lies between 60 and 255 (not between 0 and 60).
    QImage image = grey(200, 100, 60);
    paintRect(image, QRect(0, 0, 100, 100), QColor(0, 0, 0, 127));
    EXPECT_EQ(otsuThreshold(image), 60 + 117); // 60 + 0.6 × 195
    // Half opaque is opaque enough to be ink.
    paintRect(image, QRect(0, 0, 100, 100), QColor(0, 0, 0, 128));
    EXPECT_EQ(otsuThreshold(image), 36); // 0 + 0.6 × 60
}

TEST(ExtractInk, CropsToTheInkWithAMargin)
{
    struct Case {
        const char* name;
        QSize picture;
        QRect ink;
        QRect crop; // in the picture
    };
    const std::vector<Case> cases{
        // 50 rows high: margin max(4, 49 ÷ 12) = 4.
        {"small block", {600, 300}, {100, 50, 200, 50}, {96, 46, 208, 58}},
        // 200 rows high: margin 199 ÷ 12 = 16.
        {"tall block", {600, 300}, {100, 50, 200, 200}, {84, 34, 232, 232}},
        // Against the corner, the margin is cut at the edges.
        {"in the corner", {300, 200}, {0, 0, 30, 20}, {0, 0, 34, 24}},
        {"to the far edges", {300, 200}, {250, 150, 50, 50}, {246, 146, 54, 54}},
        {"everything", {120, 60}, {0, 0, 120, 60}, {0, 0, 120, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = grey(c.picture.width(), c.picture.height(), 255);
        paintRect(image, c.ink, Qt::black);
        const auto ink = extractInk(image, 128);
        ASSERT_TRUE(ink);
        EXPECT_EQ(ink->size(), c.crop.size());
        // The ink lies where it was, relative to the crop, fully opaque and black.
        const QPoint inside = c.ink.topLeft() - c.crop.topLeft();
        EXPECT_EQ(ink->pixel(inside), qRgba(0, 0, 0, 255));
        EXPECT_EQ(opaqueBounds(*ink), QRect(inside, c.ink.size()));
        // The paper became transparent black.
        if (c.crop != QRect(QPoint(0, 0), c.picture))
            EXPECT_EQ(ink->pixel(0, 0) == qRgba(0, 0, 0, 255), c.ink.topLeft() == c.crop.topLeft());
    }
}

TEST(ExtractInk, InkStrengthFollowsTheDistanceBelowTheThreshold)
{
    struct Case {
        int level;
        int alpha;
    };
    // At threshold 150: (150 − level) × 255 ÷ 40, cut to a whole number, at most 255.
    const std::vector<Case> cases{
        {150, 0}, {200, 0}, {149, 6}, {140, 63}, {139, 70}, {130, 127}, {111, 248}, {110, 255}, {0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // A solid block of ink marks the crop; the sample sits inside it, so it is kept
        // however faint (pixels below the counting limit keep their alpha).
        QImage image = grey(200, 100, 255);
        paintRect(image, QRect(50, 20, 100, 60), Qt::black);
        image.setPixelColor(100, 50, QColor(c.level, c.level, c.level));
        const auto ink = extractInk(image, 150);
        ASSERT_TRUE(ink);
        const QPoint at = QPoint(100, 50) - QPoint(50 - 4, 20 - 4);
        EXPECT_EQ(ink->pixel(at), qRgba(0, 0, 0, c.alpha));
    }
}

TEST(ExtractInk, FaintPixelsDoNotMarkTheCrop)
{
    // 11 levels below the threshold counts (alpha 70), 10 below does not (alpha 63).
    for (auto [level, found] : {std::pair{139, true}, std::pair{140, false}}) {
        SCOPED_TRACE(level);
        QImage image = grey(200, 100, 255);
        paintRect(image, QRect(40, 40, 30, 10), QColor(level, level, level));
        EXPECT_EQ(extractInk(image, 150).has_value(), found);
    }
}

TEST(ExtractInk, NothingToFind)
{
    struct Case {
        const char* name;
        QImage image;
    };
    QImage speck = grey(300, 200, 255);
    speck.setPixelColor(100, 100, Qt::black);
    QImage thinLine = grey(300, 200, 255);
    paintRect(thinLine, QRect(0, 100, 300, 1), Qt::black); // every column holds one pixel only
    QImage seeThrough = filled(300, 200, QColor(0, 0, 0, 127));
    const std::vector<Case> cases{
        {"white paper", grey(300, 200, 255)},
        {"grey paper above the threshold", grey(300, 200, 160)},
        {"one speck", speck},
        {"a line one pixel thin", thinLine},
        {"black that is mostly transparent", seeThrough},
        {"no picture", QImage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractInk(c.image, 150), std::nullopt);
        EXPECT_EQ(refreshInk(c.image, 150), std::nullopt);
    }
}

TEST(ExtractInk, AStraySpeckDoesNotWidenTheCrop)
{
    QImage image = grey(600, 300, 255);
    paintRect(image, QRect(200, 100, 100, 40), Qt::black);
    image.setPixelColor(20, 20, Qt::black);
    image.setPixelColor(580, 280, Qt::black);
    const auto ink = extractInk(image, 128);
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->size(), QSize(108, 48));
}

TEST(ExtractInk, OnLargePicturesShortRunsDoNotCount)
{
    // 1200 wide: a row needs max(2, 1200 ÷ 400) = 3 ink pixels; 2400 high: a column needs 6.
    QImage image = grey(1200, 2400, 255);
    paintRect(image, QRect(500, 1000, 100, 100), Qt::black);
    paintRect(image, QRect(10, 10, 2, 5), Qt::black);     // 2 in each row, 5 in each column
    paintRect(image, QRect(1100, 2300, 2, 5), Qt::black);
    const auto ink = extractInk(image, 128);
    ASSERT_TRUE(ink);
    EXPECT_EQ(ink->size(), QSize(100 + 2 * 8, 100 + 2 * 8)); // margin 99 ÷ 12 = 8
    // The same marks on a small picture do count and stretch the crop.
    QImage small = grey(300, 200, 255);
    paintRect(small, QRect(100, 80, 40, 40), Qt::black);
    paintRect(small, QRect(10, 10, 2, 5), Qt::black);
    const auto wide = extractInk(small, 128);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), QSize(140 - 10 + 2 * 9, 120 - 10 + 2 * 9)); // margin (119 − 10) ÷ 12 = 9
}

TEST(RefreshInk, FitsTheInkWithoutEnlarging)
{
    struct Case {
        const char* name;
        QSize picture;
        QRect ink;
        QSize stored;
    };
    const std::vector<Case> cases{
        // Crop 208 × 58: smaller than 480 × 180, stored as it is.
        {"small ink", {1200, 900}, {400, 400, 200, 50}, {208, 58}},
        // Crop 1000 × 582 (margin 41): 180 ÷ 582 is the smaller factor.
        {"wide photo", {1200, 900}, {100, 200, 918, 500}, {309, 180}},
        // Crop 1198 × 138 (margin 9): 480 ÷ 1198.
        {"long line", {1200, 900}, {10, 400, 1180, 120}, {480, 55}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = grey(c.picture.width(), c.picture.height(), 250);
        paintRect(image, c.ink, QColor(20, 20, 30));
        const auto crop = extractInk(image, 128);
        ASSERT_TRUE(crop);
        const auto png = refreshInk(image, 127.6); // rounded to 128
        ASSERT_TRUE(png);
        const QImage stored = decodedPng(*png);
        EXPECT_EQ(stored.size(), c.stored) << crop->width() << " x " << crop->height();
        EXPECT_TRUE(stored.hasAlphaChannel());
        EXPECT_EQ(qAlpha(stored.pixel(0, 0)), 0);
        const QPoint middle(stored.width() / 2, stored.height() / 2);
        EXPECT_EQ(stored.pixel(middle), qRgba(0, 0, 0, 255));
    }
}

TEST(RefreshInk, TheThresholdIsRoundedToAWholeNumber)
{
    // Grey 140 is ink (alpha 63, uncounted) at 150; a block at 139 marks the crop.
    QImage image = grey(200, 100, 255);
    paintRect(image, QRect(20, 20, 100, 50), QColor(139, 139, 139));
    EXPECT_FALSE(refreshInk(image, 149.4)); // 149: only 10 below, not counted
    EXPECT_TRUE(refreshInk(image, 149.5));  // 150
}

// ---- the drawn signature

TEST(DrawnSignature, NothingDrawnIsNoSignature)
{
    EXPECT_EQ(drawnSignaturePng({}), std::nullopt);
    EXPECT_EQ(drawnSignaturePng({{}, {}}), std::nullopt);
    EXPECT_FALSE(hasInk({{}, {}}));
    EXPECT_TRUE(hasInk({{}, {QPointF(1, 1)}}));
}

QImage drawnPicture(const Strokes& strokes)
{
    const auto text = drawnSignaturePng(strokes);
    EXPECT_TRUE(text);
    if (!text)
        return {};
    return decodedPng(QByteArray::fromBase64(QByteArray::fromStdString(*text)));
}

TEST(DrawnSignature, ASinglePointIsADotThreePixelsAcross)
{
    const QImage picture = drawnPicture({{QPointF(100.5, 50.5)}});
    EXPECT_EQ(picture.size(), QSize(480, 180));
    EXPECT_EQ(picture.pixel(100, 50), qRgba(0, 0, 0, 255));
    const QRect bounds = opaqueBounds(picture);
    EXPECT_EQ(bounds.center(), QPoint(100, 50));
    EXPECT_GE(bounds.width(), 3);
    EXPECT_LE(bounds.width(), 4);
    EXPECT_EQ(bounds.width(), bounds.height());
}

TEST(DrawnSignature, StrokesAreThreeWideBlackOnTransparent)
{
    const QImage picture = drawnPicture({{QPointF(20, 90), QPointF(220, 90), QPointF(220, 150)}, {QPointF(400, 20)}});
    EXPECT_EQ(picture.size(), QSize(480, 180));
    EXPECT_EQ(picture.pixel(120, 90), qRgba(0, 0, 0, 255));
    EXPECT_EQ(picture.pixel(220, 120), qRgba(0, 0, 0, 255));
    EXPECT_EQ(qAlpha(picture.pixel(120, 93)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(120, 86)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(300, 40)), 0);
    // Round caps: the line reaches 1.5 beyond its first point.
    EXPECT_GT(qAlpha(picture.pixel(19, 90)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(17, 90)), 0);
    EXPECT_EQ(picture.pixel(400, 20), qRgba(0, 0, 0, 255));
}

TEST(SignaturePainter, ScalesPointsAndWidth)
{
    QImage canvas(960, 360, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        SignaturePainter{{{QPointF(10, 10), QPointF(110, 10)}}, Qt::black, 2}.paint(p);
    }
    // At scale 2 the line runs from 20 to 220 at y 20 and is 6 wide.
    EXPECT_EQ(qAlpha(canvas.pixel(120, 18)), 255);
    EXPECT_EQ(qAlpha(canvas.pixel(120, 21)), 255);
    EXPECT_EQ(qAlpha(canvas.pixel(120, 24)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(120, 10)), 0);
}

} // namespace
