#include <gtest/gtest.h>

#include <QCoreApplication>

// Every test executable gets an event loop, so futures and watched queries can deliver.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
