/*
 * Checks the theme two ways: the colours and palette that buildAppTheme returns are compared as
 * numbers, and real widgets are drawn so that single pixels can be compared with the scheme. The
 * drawn tests mostly go through OnPage, which sets a control on a themed page and hands back only
 * its part of the picture, so pixel positions count from the control's own corner. applyAppTheme
 * changes the whole application, so it has to run before the widgets and the colours are read, and
 * the tests that switch to dark put the light theme back at their end.
 */
#include "kit/filled_button.h"
#include "kit/theme.h"
#include "support/pixels.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using namespace vp::kit;

using vp::test::near;
using vp::test::render;

// The limits are contrast ratios, from 1 for equal colours to 21 for black on white. Running text
// is held to 7, text on filled areas to 4.5, and the primary colour against the page, which is a
// shape more than a text, to 3.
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
        // Brightness may move the primary colour's lightness freely, but its hue has to stay
        // within 12 degrees of the seed's on the 360 degree circle.
        EXPECT_NEAR(k.primary.hslHue(), seed.hslHue(), 12);

        const QPalette& p = t.palette;
        EXPECT_EQ(p.color(QPalette::Highlight), k.primary);
        EXPECT_GE(contrastRatio(p.color(QPalette::Text), p.color(QPalette::Base)), 7.0);
        // Whether the palette is dark is judged by comparing the window with the text on it, not
        // by a fixed lightness, so shades can change without touching this check.
        const bool darkWindow = p.color(QPalette::Window).lightness() <
                                p.color(QPalette::WindowText).lightness();
        EXPECT_EQ(darkWindow, b == Brightness::dark);
        const QColor window = p.color(QPalette::Window);
        // Both texts are measured against the same window colour, so a lower ratio means that
        // disabled text lies closer to the background than enabled text does.
        EXPECT_LT(contrastRatio(p.color(QPalette::Disabled, QPalette::Text), window),
                  contrastRatio(p.color(QPalette::Text), window));
    }
}

TEST(Theme, TextFieldsAreOutlined)
{
    // The style sheet is set on the container alone, so this test needs no application-wide theme
    // and leaves none behind.
    const AppTheme t = buildAppTheme(Brightness::light);
    QWidget container;
    container.setStyleSheet(t.styleSheet);
    auto* column = new QVBoxLayout(&container);
    auto* field = new QLineEdit;
    column->addWidget(field);
    container.resize(300, 80);
    container.show();

    const QImage img = render(*field);
    // Half height keeps the two edge samples away from the corners, where a rounded outline would
    // blend with the page. The field is left empty, so the sample in its centre meets the fill and
    // not a letter.
    const int mid = img.height() / 2;
    EXPECT_TRUE(near(img.pixelColor(0, mid), t.colors.outline, 20))
        << img.pixelColor(0, mid).name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(img.width() - 1, mid), t.colors.outline, 20));
    EXPECT_TRUE(near(img.pixelColor(img.width() / 2, mid), t.colors.surfaceContainerLowest));
}

// A control on a page of the theme's background, drawn as the program draws it.
class OnPage {
public:
    // The control must come from new: adding it to the layout makes it a child of the page, which
    // deletes it together with the OnPage. The fixed size stops the layout from stretching it, so
    // a test can work out pixel positions from the size it passed in.
    explicit OnPage(QWidget* control, QSize size)
    {
        page.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(10, 10, 10, 10);
        control->setFixedSize(size);
        column->addWidget(control);
        page.show();
        widget = control;
    }
    // The control's part of the page.
    QImage image() { return render(page).copy(widget->geometry()); }

    // Public because the focus test has to make this page the active window.
    QWidget page;
    QWidget* widget;
};

TEST(Theme, DropDownsAreOutlinedLikeTheFieldsInLightAndDark)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        applyAppTheme(*qApp, dark);
        // Read after applyAppTheme in each turn, so that the expected colours belong to the theme
        // the box is drawn in.
        const ColorScheme& k = currentAppTheme().colors;
        auto* box = new QComboBox;
        box->addItems({"8 AM", "9 AM"});
        OnPage on(box, QSize(200, 40));
        QImage img = on.image();
        const int mid = img.height() / 2;
        EXPECT_TRUE(near(img.pixelColor(0, mid), k.outline, 20)) << img.pixelColor(0, mid).name().toStdString();
        EXPECT_TRUE(near(img.pixelColor(img.width() - 1, mid), k.outline, 20));
        const QColor base = QApplication::palette().color(QPalette::Base);
        EXPECT_TRUE(near(img.pixelColor(img.width() / 2, 4), base)) << "flat fill, no bevel";
        EXPECT_TRUE(near(img.pixelColor(img.width() / 2, img.height() - 5), base));
        // Counts arrow pixels instead of looking for an exact shape. In a box 200 wide and 40 high
        // the search covers x 168 to 197 and y 2 to 37, which leaves out the outline in the same
        // muted range of colours.
        int arrow = 0;
        for (int x = img.width() - 32; x < img.width() - 2; ++x)
            for (int y = 2; y < img.height() - 2; ++y)
                arrow += near(img.pixelColor(x, y), k.onSurfaceVariant, 30) ? 1 : 0;
        EXPECT_GT(arrow, 10) << "the arrow in the muted text colour";

        // The property is followed by a repaint only, with no new polish of the widget, so the
        // outline has to follow the property at the time of painting.
        box->setProperty("vpError", true);
        box->update();
        img = on.image();
        EXPECT_TRUE(near(img.pixelColor(0, mid), k.error, 20)) << "a field in error";
        // The error state is cleared first. Otherwise the error colour would already differ from
        // the normal outline, and the check on fading would pass without any fading.
        box->setProperty("vpError", false);
        box->setEnabled(false);
        img = on.image();
        EXPECT_FALSE(near(img.pixelColor(0, mid), k.outline, 20)) << "a disabled one fades";
    }
    applyAppTheme(*qApp, false);
}

// Asks the style for the room it leaves the text once frame and arrow are taken off, at the size
// the box itself asks for. The box is never shown, so the answer rests on sizeHint and the style
// alone.
TEST(Theme, ADropDownSizedToItsEntriesShowsTheLongestWhole)
{
    applyAppTheme(*qApp, false);
    for (const char* longest : {"Data Matrix (smaller, good on tape)", "8 AM", "A4 sheet (cut out)"}) {
        SCOPED_TRACE(longest);
        QComboBox box;
        box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box.addItems({"QR code", QString::fromUtf8(longest)});
        box.setCurrentIndex(1);
        box.resize(box.sizeHint());
        QStyleOptionComboBox option;
        option.initFrom(&box);
        // initFrom copies the widget's present rectangle; this one replaces it with the size hint,
        // starting at zero, which is the size being judged.
        option.rect = QRect(QPoint(0, 0), box.sizeHint());
        const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
        // The 4 pixels on top of the text's own width are slack, so that a field which fits the
        // text to the pixel still fails.
        EXPECT_GE(field.width(), box.fontMetrics().horizontalAdvance(QString::fromUtf8(longest)) + 4)
            << "field " << field.width();
    }
}

// The relative luminance of WCAG: each sRGB channel is made linear, then weighted by how bright
// the eye sees it. The weights add up to 1, so black gives 0 and white gives 1.
double relativeLuminance(const QColor& c)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The lighter colour always goes on top, so the order of the arguments does not matter. White and
// black give 1.05 / 0.05 = 21, equal colours give 1.
double contrast(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A page twice as tall as its window: the handle fills the top half of the bar, the track the
// rest. The handle must stand out from the track the way a control does from its background.
TEST(Theme, ScrollBarHandlesStandOutFromTheirTrackInLightAndDark)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        applyAppTheme(*qApp, dark);
        QScrollArea area;
        area.setFrameShape(QFrame::NoFrame);
        auto* tall = new QWidget;
        tall->setFixedSize(200, 800);
        area.setWidget(tall);
        // The page is 200 wide and the bar takes 14, so 220 leaves room for both and no horizontal
        // bar appears to shorten the vertical one.
        area.resize(220, 400);
        area.show();
        QApplication::processEvents();
        QScrollBar* bar = area.verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->width(), 14) << "the bar keeps its width, so nothing beside it moves";
        const QImage img = bar->grab().toImage();
        const int x = img.width() / 2;
        // In a bar 400 high the handle covers about 0 to 200 and is sampled at 100; the track is
        // sampled at 350, well clear of the handle's end.
        const QColor handle = img.pixelColor(x, img.height() / 4);
        const QColor track = img.pixelColor(x, img.height() * 7 / 8);
        EXPECT_GE(contrast(handle, track), 3.0)
            << "handle " << handle.name().toStdString() << " on track " << track.name().toStdString();
    }
    applyAppTheme(*qApp, false);
}

// A filled button the keyboard is on shows its rounded focus border and nothing else: between
// that border and the label the fill is unbroken (no square focus frame drawn inside it).
TEST(Theme, AFocusedFilledButtonHasNoSquareFrameInsideIt)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        applyAppTheme(*qApp, dark);
        const ColorScheme& k = currentAppTheme().colors;
        auto* button = new QPushButton("OK");
        button->setProperty("vpFill", "primary");
        OnPage on(button, QSize(240, 40));
        // A widget reports focus only inside the active window, so the page is activated before
        // the button is given the focus.
        QApplication::setActiveWindow(&on.page);
        // Marks the window as used by keyboard, which the style is told when it draws. A style may
        // leave its focus frame out without this, and then the test would prove nothing.
        on.page.setAttribute(Qt::WA_KeyboardFocusChange);
        button->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(button->hasFocus());
        const QImage img = on.image();
        const int y = img.height() / 2;
        // Where the centred label begins, less 4 pixels of margin. With a label 20 wide on the 240
        // wide button this is 106, so columns 6 to 105 must be plain fill. The small tolerance of
        // 3 catches even a faint tint.
        const int labelLeft = (img.width() - button->fontMetrics().horizontalAdvance("OK")) / 2 - 4;
        for (int x = 6; x < labelLeft; ++x)
            ASSERT_TRUE(near(img.pixelColor(x, y), k.primary, 3))
                << "x " << x << ": " << img.pixelColor(x, y).name().toStdString();
        // And across, below the border, where a frame's top edge or its tint would show.
        for (int x = 24; x < img.width() - 24; ++x)
            ASSERT_TRUE(near(img.pixelColor(x, 10), k.primary, 3))
                << "x " << x << " near the top: " << img.pixelColor(x, 10).name().toStdString();
    }
    applyAppTheme(*qApp, false);
}

// The expected height is the larger of 40 and what the screen asked for: no request gives 40, a
// request for 52 gives 52. It has to hold again after a second polish, which could otherwise put
// the theme's own minimum over the screen's.
TEST(Theme, FilledButtonsAreAtLeast40HighAndKeepTheHeightAScreenAsksFor)
{
    struct Case {
        const char* fill;
        int asked; // 0: none
        int expected;
    };
    const Case cases[] = {
        {"primary", 0, 40}, {"primary", 44, 44}, {"primary", 52, 52},
        {"tonal", 0, 40},   {"error", 48, 48},
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        applyAppTheme(*qApp, dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fill) + " " + std::to_string(c.asked));
            QWidget page;
            auto* column = new QVBoxLayout(&page);
            auto* button = new QPushButton("Start using Vostrapine");
            button->setProperty("vpFill", c.fill);
            if (c.asked > 0)
                button->setMinimumHeight(c.asked);
            column->addWidget(button);
            // Takes up the spare height of the 200 high page, so that the button is not measured
            // in a stretched layout.
            column->addStretch();
            page.resize(420, 200);
            page.show();
            QApplication::processEvents();
            EXPECT_EQ(button->height(), c.expected);

            // A switch between light and dark polishes every widget again.
            applyAppTheme(*qApp, !dark);
            // Going to the other theme and back forces a real change twice and ends in the theme
            // this turn is about.
            applyAppTheme(*qApp, dark);
            QApplication::processEvents();
            EXPECT_EQ(button->height(), c.expected) << "after the theme was applied again";
        }
    }
    applyAppTheme(*qApp, false);
}

TEST(Theme, KeypadKeysAreFlatAndOutlinedAndFadeWhenDisabled)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        applyAppTheme(*qApp, dark);
        const ColorScheme& k = currentAppTheme().colors;
        auto* key = new QPushButton;
        key->setProperty("vpKey", true);
        OnPage on(key, QSize(88, 56));
        QImage img = on.image();
        const int mid = img.height() / 2;
        EXPECT_TRUE(near(img.pixelColor(0, mid), k.outline, 20)) << img.pixelColor(0, mid).name().toStdString();
        EXPECT_TRUE(near(img.pixelColor(img.width() / 2, 3), k.surface)) << "the page shows through";
        EXPECT_TRUE(near(img.pixelColor(img.width() / 2, img.height() - 4), k.surface)) << "no gradient";

        key->setEnabled(false);
        img = on.image();
        const QColor faded = img.pixelColor(0, mid);
        EXPECT_FALSE(near(faded, k.outline, 20));
        // Distance in lightness from the page is compared, without a sign, because an outline is
        // darker than a light page and lighter than a dark one.
        EXPECT_LT(std::abs(faded.lightness() - k.surface.lightness()),
                  std::abs(k.outline.lightness() - k.surface.lightness()))
            << "the outline of a disabled key nears the page";
    }
    applyAppTheme(*qApp, false);
}

} // namespace
