/*
 * Checks the device list of the machine the test runs on, so it asserts only what holds for any
 * hardware: path prefixes, aliases that lead to the same device, and the order of neighbours.
 */
#include "serial/serial_devices.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Numbered devices of one kind in numeric order: ttyS2 before ttyS10.
bool NaturallyBefore(const QString &a, const QString &b) {
    qsizetype i = a.size(), j = b.size();
    while (i > 0 && a.at(i - 1).isDigit())
        --i;
    while (j > 0 && b.at(j - 1).isDigit())
        --j;
    // Different prefixes are compared as text, so ttyACM5 comes before ttyS0 whatever the numbers.
    if (a.left(i) != b.left(j) || i == a.size() || j == b.size())
        return a.left(i) <= b.left(j);
    // Strictly less, so a numbered device listed twice in a row fails too.
    return a.mid(i).toLongLong() < b.mid(j).toLongLong();
}

TEST(ListSerialDevices, GivesFullPathsInNaturalOrderWithTheirAliases) {
    const QList<tc::SerialDeviceEntry> devices = tc::ListSerialDevices();
    if (devices.isEmpty())
        GTEST_SKIP() << "this machine reports no serial devices";
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const tc::SerialDeviceEntry &d = devices.at(i);
        EXPECT_TRUE(d.path.startsWith(QLatin1String("/dev/"))) << d.path.toStdString();
        if (!d.byIdAlias.isEmpty()) {
            EXPECT_TRUE(d.byIdAlias.startsWith(QLatin1String("/dev/serial/by-id/")));
            // Resolving the links on both sides shows whether alias and path end at the same
            // device node.
            EXPECT_EQ(QFileInfo(d.byIdAlias).canonicalFilePath(),
                      QFileInfo(d.path).canonicalFilePath());
        }
        if (i > 0) {
            EXPECT_TRUE(NaturallyBefore(devices.at(i - 1).path, d.path))
                << devices.at(i - 1).path.toStdString() << " before " << d.path.toStdString();
        }
    }
}

} // namespace
