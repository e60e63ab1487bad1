#include <QCoreApplication>

#include <gtest/gtest.h>

// The serial tests wait on queued signals, which needs an application object and its loop.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
