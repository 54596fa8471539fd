/*
 * Checks the colours built for the light and dark themes by computing contrast ratios, and the
 * look of text fields by drawing one and reading its pixels. The first test needs no widget: it
 * compares colour roles and the palette that goes with them. The second passes the style sheet
 * through a container to a line edit, grabs it as an image and compares edge and middle pixels
 * with the theme's colours.
 */
#include "shell/ui/kit/theme.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>

namespace {

using namespace vp::kit;

// Close enough to tell colours apart while allowing for antialiasing and rounding.
bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    // Red, green and blue are compared one by one, so one channel off is enough to fail: at the
    // default 6, 100 matches 106 but not 107. Alpha is ignored.
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage render(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(Theme, BothBrightnessesKeepReadableContrastAndTheSeedsHue)
{
    const QColor seed = QColor::fromRgb(kSeedColor);
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(b == Brightness::light ? "light" : "dark");
        const AppTheme t = buildAppTheme(b);
        const auto& k = t.colors;
        EXPECT_GE(contrastRatio(k.onSurface, k.surface), 7.0);
        EXPECT_GE(contrastRatio(k.onPrimary, k.primary), 4.5);
        EXPECT_GE(contrastRatio(k.onError, k.error), 4.5);
        EXPECT_GE(contrastRatio(k.onInverseSurface, k.inverseSurface), 7.0);
        EXPECT_GE(contrastRatio(k.primary, k.surface), 3.0) << "primary stands out on the page";
        EXPECT_NEAR(k.primary.hslHue(), seed.hslHue(), 12);

        const QPalette& p = t.palette;
        EXPECT_EQ(p.color(QPalette::Highlight), k.primary);
        EXPECT_GE(contrastRatio(p.color(QPalette::Text), p.color(QPalette::Base)), 7.0);
        const bool darkWindow = p.color(QPalette::Window).lightness() <
                                p.color(QPalette::WindowText).lightness();
        EXPECT_EQ(darkWindow, b == Brightness::dark);
        const QColor window = p.color(QPalette::Window);
        // Disabled text is measured against normal text instead of a fixed ratio.
        EXPECT_LT(contrastRatio(p.color(QPalette::Disabled, QPalette::Text), window),
                  contrastRatio(p.color(QPalette::Text), window));
    }
}

TEST(Theme, TextFieldsAreOutlined)
{
    const AppTheme t = buildAppTheme(Brightness::light);
    QWidget container;
    container.setStyleSheet(t.styleSheet);
    auto* column = new QVBoxLayout(&container);
    auto* field = new QLineEdit;
    column->addWidget(field);
    container.resize(300, 80);
    container.show();

    const QImage img = render(*field);
    // Half height keeps the samples clear of the corners; the field is empty, so its centre shows
    // the fill.
    const int mid = img.height() / 2;
    EXPECT_TRUE(near(img.pixelColor(0, mid), t.colors.outline, 20))
        << img.pixelColor(0, mid).name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(img.width() - 1, mid), t.colors.outline, 20));
    EXPECT_TRUE(near(img.pixelColor(img.width() / 2, mid), t.colors.surfaceContainerLowest));
}

} // namespace
