#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <QGuiApplication>

// Documents set text, which needs the font database of a QGuiApplication; no widgets.
int main(int argc, char** argv)
{
    // Local-time results are checked in a zone without daylight saving (UTC+1 all year), so
    // they do not depend on the machine.
    setenv("TZ", "Africa/Lagos", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
