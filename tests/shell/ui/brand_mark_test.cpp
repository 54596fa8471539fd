#include "shell/ui/brand_mark.h"
#include "shell/ui/kit/theme.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

namespace {

using vp::kit::kSeedColor;
using vp::shell::ui::BrandMark;

// Close enough to tell colours apart while allowing for antialiasing and rounding.
bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage render(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(BrandMark, FillsItsSquareWithTheTealMark)
{
    BrandMark mark(72);
    mark.show();
    EXPECT_EQ(mark.size(), QSize(72, 72));
    const QImage img = render(mark);
    const QColor body = img.pixelColor(6, 36);
    EXPECT_GT(body.alpha(), 200);
    EXPECT_NEAR(body.hslHue(), QColor::fromRgb(kSeedColor).hslHue(), 12)
        << body.name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(36, 17), Qt::white, 40)) << "the white door ring";
}

} // namespace
