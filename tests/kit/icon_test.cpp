/*
 * Draws icons into images and judges them by their pixels, with no stored pictures to compare
 * against. inkOf does the measuring: how much is painted, where, and whether solid pixels have the
 * colour asked for. The tests apply it to plain pixmaps, to QIcons in several sizes, states and
 * themes, and to the IconMark widget. The theme belongs to the whole application, so the test that
 * switches it to dark sets it to light again at its end.
 */
#include "kit/icon.h"
#include "kit/theme.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace vp::kit;

// A blank image gives zero pixels, zero off-colour pixels and a null box. An offColour of 0
// therefore proves a colour only together with a check that something was painted.
struct Ink {
    int pixels = 0;    // pixels with any coverage
    // Judged only where alpha is above 200, with 8 steps of leeway per channel: for a red of 14, a
    // red of 22 passes and 23 counts as off.
    int offColour = 0; // solid pixels whose colour is not the one asked for
    QRect bounds;
};

Ink inkOf(const QImage& image, const QColor& colour)
{
    Ink ink;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++ink.pixels;
            // Uniting with a null rectangle gives the other one, so the first painted pixel starts
            // the box. Pixels at (10, 12) and (30, 40) give a box 21 wide and 29 high.
            ink.bounds |= QRect(x, y, 1, 1);
            // Edge pixels blend with transparency; solid ones must be the colour itself.
            if (c.alpha() > 200 && (std::abs(c.red() - colour.red()) > 8 || std::abs(c.green() - colour.green()) > 8 ||
                                    std::abs(c.blue() - colour.blue()) > 8))
                ++ink.offColour;
        }
    }
    return ink;
}

TEST(Icon, TheEmbeddedFontIsLoaded)
{
    EXPECT_FALSE(iconFontFamily().isEmpty());
}

TEST(Icon, EachIconIsDrawnInItsColourCentredInItsSquare)
{
    const struct {
        const char* name;
        QColor colour;
    } cases[] = {
        {"lock", QColor(0x0E, 0x7C, 0x86)},
        {"badge", QColor(0xBA, 0x1A, 0x1A)},
        {"arrow_back", QColor(0x20, 0x20, 0x20)},
        {"drag_indicator", QColor(0x00, 0x80, 0x00)},
        {"local_shipping", QColor(0xFF, 0xFF, 0xFF)},
    };
    constexpr int kSize = 48;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(iconCodepoint(c.name).has_value());
        const QPixmap pm = iconPixmap(c.name, c.colour, kSize);
        ASSERT_EQ(pm.size(), QSize(kSize, kSize));
        const Ink ink = inkOf(pm.toImage(), c.colour);
        // 48 * 48 / 20 is 115 in whole numbers, so at least 116 pixels must be painted.
        EXPECT_GT(ink.pixels, kSize * kSize / 20) << "the icon has a body, not a dot";
        EXPECT_LT(ink.pixels, kSize * kSize) << "and leaves the corners free";
        EXPECT_EQ(ink.offColour, 0);
        // The middle of the painted box may lie up to 6 pixels from 24 in each direction.
        EXPECT_NEAR(ink.bounds.center().x(), kSize / 2, kSize / 8);
        EXPECT_NEAR(ink.bounds.center().y(), kSize / 2, kSize / 8);
    }
}

TEST(Icon, DifferentNamesDrawDifferentShapes)
{
    const QImage lock = iconPixmap("lock", Qt::black, 32).toImage();
    const QImage badge = iconPixmap("badge", Qt::black, 32).toImage();
    EXPECT_NE(lock, badge);
}

TEST(Icon, AnUnknownNameShowsTheStandInAndIsReportedOnce)
{
    // Starts before the name is first used, as a report made earlier would not be caught.
    vp::test::ConsoleCapture console;
    EXPECT_FALSE(iconCodepoint("no_such_icon").has_value());
    const QImage unknown = iconPixmap("no_such_icon", Qt::black, 32).toImage();
    const QImage standIn = iconPixmap(kMissingIconName, Qt::black, 32).toImage();
    EXPECT_EQ(unknown, standIn);
    EXPECT_GT(inkOf(unknown, Qt::black).pixels, 0) << "a visible mark, not a gap";
    // A further drawing of the same name; a report for each drawing would bring the count above 1.
    iconPixmap("no_such_icon", Qt::black, 32);
    const auto reports = std::count_if(console.lines().begin(), console.lines().end(), [](const std::string& line) {
        return line.find("[screen] Unknown icon name \"no_such_icon\"") != std::string::npos;
    });
    EXPECT_EQ(reports, 1);
}

TEST(Icon, AQIconIsSharpAtTheSizeAskedForAndFadedWhenDisabled)
{
    const QColor colour(0x12, 0x34, 0x56);
    const QIcon i = icon("edit", colour);
    EXPECT_EQ(i.name(), "edit");
    for (int size : {16, 24, 40}) {
        // A ratio of 2.0 doubles the pixels but not the size in layout units: 16 asked for gives
        // 32 by 32 pixels that still measure 16 by 16.
        const QPixmap pm = i.pixmap(QSize(size, size), 2.0);
        EXPECT_EQ(pm.deviceIndependentSize().toSize(), QSize(size, size));
        EXPECT_EQ(pm.size(), QSize(size * 2, size * 2)) << "drawn at the screen's pixel ratio";
        EXPECT_EQ(inkOf(pm.toImage(), colour).offColour, 0);
    }
    const QImage normal = i.pixmap(QSize(24, 24), QIcon::Normal).toImage();
    const QImage disabled = i.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
    // The highest alpha in the disabled picture. It must be above 0, so that something shows, and
    // below 127, which is 255 / 2 in whole numbers.
    int strongest = 0;
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x)
            strongest = std::max(strongest, disabled.pixelColor(x, y).alpha());
    EXPECT_GT(strongest, 0);
    EXPECT_LT(strongest, 255 / 2) << "a disabled icon fades as disabled text does";
    EXPECT_NE(normal, disabled);
}

TEST(Icon, ARoleColourFollowsTheThemeAndACheckedColourTheCheckedState)
{
    applyAppTheme(*qApp, false);
    // Made once and kept across the theme change below, so its colour has to be looked up when it
    // paints, not when it is made. The second role is the one expected in the On state.
    const QIcon i = icon("lock", ThemeRole::primary, ThemeRole::error);
    const QColor lightPrimary = currentAppTheme().colors.primary;
    EXPECT_EQ(inkOf(i.pixmap(QSize(32, 32)).toImage(), lightPrimary).offColour, 0);
    EXPECT_EQ(inkOf(i.pixmap(QSize(32, 32), QIcon::Normal, QIcon::On).toImage(), currentAppTheme().colors.error)
                  .offColour,
              0);

    applyAppTheme(*qApp, true);
    const QColor darkPrimary = currentAppTheme().colors.primary;
    // If both themes had the same primary, the check below would pass without the icon following
    // anything.
    ASSERT_NE(lightPrimary, darkPrimary);
    const Ink dark = inkOf(i.pixmap(QSize(32, 32)).toImage(), darkPrimary);
    EXPECT_GT(dark.pixels, 0);
    EXPECT_EQ(dark.offColour, 0) << "the same icon now paints in the dark theme's primary";
    applyAppTheme(*qApp, false);
}

TEST(Icon, IconMarkPaintsItsIconAtItsSize)
{
    IconMark mark("badge", 24, nullptr, QColor(Qt::red));
    mark.show();
    EXPECT_EQ(mark.size(), QSize(24, 24));
    QImage img(mark.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Without DrawWindowBackground the widget's background stays out of the picture; painted in,
    // it would count as ink.
    mark.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    const Ink ink = inkOf(img, Qt::red);
    EXPECT_GT(ink.pixels, 24 * 24 / 20);
    EXPECT_EQ(ink.offColour, 0);
}

} // namespace
