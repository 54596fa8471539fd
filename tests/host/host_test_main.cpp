#include <gtest/gtest.h>

#include "host_application.h"

#include <QtGlobal>

// The host's tests run inside the host's own QApplication, offscreen.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vp::host::HostApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
