/*
 * Shows the mark at 72 by 72 and samples single pixels of the rendered image, with tolerances so
 * that smooth edges and small colour shifts do not fail it.
 */
#include "shell/ui/brand_mark.h"
#include "kit/theme.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

namespace {

using vp::kit::kSeedColor;
using vp::shell::ui::BrandMark;

using vp::test::near;
using vp::test::render;

TEST(BrandMark, FillsItsSquareWithTheTealMark)
{
    BrandMark mark(72);
    mark.show();
    EXPECT_EQ(mark.size(), QSize(72, 72));
    const QImage img = render(mark);
    // Halfway down, six pixels in from the left edge.
    const QColor body = img.pixelColor(6, 36);
    EXPECT_GT(body.alpha(), 200);
    EXPECT_NEAR(body.hslHue(), QColor::fromRgb(kSeedColor).hslHue(), 12)
        << body.name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(36, 17), Qt::white, 40)) << "the white door ring";
}

} // namespace
