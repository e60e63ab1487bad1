// main() of the core tests: a QCoreApplication, so that timers and queued signals run while a
// test waits, and no window system at all.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
