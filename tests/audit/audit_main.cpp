#include <QCoreApplication>

#include <gtest/gtest.h>

// The recorder's fsync timer and the sealer's queued results want an application object.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
