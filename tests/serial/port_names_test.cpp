/*
 * Pins down two pure functions through tables: how a port name typed by a user becomes a device
 * path, and that the error texts can be told apart. Neither test opens a device.
 */
#include "serial/port_names.h"
#include "serial/serial_link.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(DevicePathForPortName, MapsNamesToDevices) {
    // A COM number is one higher than its ttyS number, so COM10 gives ttyS9, and letter case does
    // not matter. Absolute paths, tcp addresses and the empty name come back unchanged; other
    // names get /dev/ in front.
    const struct {
        const char *name;
        const char *path;
    } cases[] = {
        {"COM1",                     "/dev/ttyS0"                   },
        {"COM4",                     "/dev/ttyS3"                   },
        {"COM10",                    "/dev/ttyS9"                   },
        {"com2",                     "/dev/ttyS1"                   },
        {"ttyUSB0",                  "/dev/ttyUSB0"                 },
        {"ttyACM1",                  "/dev/ttyACM1"                 },
        {"serial/by-id/usb-x-port0", "/dev/serial/by-id/usb-x-port0"},
        {"/dev/ttyUSB1",             "/dev/ttyUSB1"                 },
        {"/tmp/panel/port",          "/tmp/panel/port"              },
        {"tcp://10.0.0.7:4001",      "tcp://10.0.0.7:4001"          },
 // Not a COM number: a plain device name that will not open.
        {"COM0",                     "/dev/COM0"                    },
        {"COM04",                    "/dev/COM04"                   },
        {"COMx",                     "/dev/COMx"                    },
        {"COM",                      "/dev/COM"                     },
        {"COM4 ",                    "/dev/COM4 "                   },
        {"COM-1",                    "/dev/COM-1"                   },
        {"",                         ""                             },
    };
    for (const auto &c : cases)
        EXPECT_EQ(tc::DevicePathForPortName(QString::fromUtf8(c.name)), QString::fromUtf8(c.path))
            << '"' << c.name << '"';
}

TEST(OpenErrorText, GivesADistinctTextForEveryError) {
    // Written out by hand, so a new enumerator is checked only once it is added here.
    const tc::OpenError all[] = {tc::OpenError::None,     tc::OpenError::AlreadyOpen,
                                 tc::OpenError::NotFound, tc::OpenError::PermissionDenied,
                                 tc::OpenError::Busy,     tc::OpenError::SetupFailed};
    for (size_t i = 0; i < std::size(all); ++i) {
        // Must stop the test on null, because strlen() below would read through the pointer.
        ASSERT_NE(tc::OpenErrorText(all[i]), nullptr);
        EXPECT_GT(std::strlen(tc::OpenErrorText(all[i])), 0u);
        // Looking only at earlier entries compares each pair once, and their texts are already
        // known not to be null.
        for (size_t j = 0; j < i; ++j)
            EXPECT_STRNE(tc::OpenErrorText(all[i]), tc::OpenErrorText(all[j])) << i << ' ' << j;
    }
}

} // namespace
