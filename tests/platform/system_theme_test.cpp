#include "platform/system_theme.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <cstdlib>

namespace vp {
namespace {

class SystemThemeTest : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("GTK_THEME"); }
    void TearDown() override
    {
        unsetenv("GTK_THEME");
        QGuiApplication::setPalette(QPalette());
    }
};

QPalette darkPalette()
{
    QPalette palette(QColor(30, 30, 30), QColor(30, 30, 30));
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    return palette;
}

// The offscreen platform gives Qt's light default palette.
TEST_F(SystemThemeTest, ALightPlatformPaletteMeansLight)
{
    EXPECT_FALSE(systemPrefersDark());
}

TEST_F(SystemThemeTest, ADarkGtkThemeMeansDark)
{
    for (const char* theme : {"Adwaita:dark", "Arc:Dark"}) {
        setenv("GTK_THEME", theme, 1);
        EXPECT_TRUE(systemPrefersDark()) << theme;
    }
    setenv("GTK_THEME", "Adwaita", 1);
    EXPECT_FALSE(systemPrefersDark());
}

// The program's own dark theme must not be taken for the desktop's choice, or a light desktop
// could never bring the program back to light.
TEST_F(SystemThemeTest, ThePalettesTheProgramSetsSayNothingAboutTheDesktop)
{
    QGuiApplication::setPalette(darkPalette());
    EXPECT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
    EXPECT_FALSE(systemPrefersDark());
    QGuiApplication::setPalette(QPalette());
    EXPECT_FALSE(systemPrefersDark());
}

} // namespace
} // namespace vp
