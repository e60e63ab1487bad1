// The panel's core polling the simulator through Debian's ser2net, as over a local port.
#include "ser2net_fixture.h"
#include "support/core_rig.h"

#include "serial/serial_link.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// One way of reaching the simulator through ser2net; the name goes into the trace, so a failure in
// the loop tells which mode it came from.
struct Route {
    const char *name;
    Ser2Net::Mode mode;
};

constexpr Route kRoutes[] = {
    {"raw TCP",  Ser2Net::Mode::Raw    },
    {"RFC 2217", Ser2Net::Mode::Rfc2217},
};

// Builds a rig whose link opens the server's address instead of the simulator's pty: the lambda is
// handed the pty's path, starts ser2net on it and returns what to connect to. The lambda returns a
// value, so it needs EXPECT_TRUE; ASSERT_TRUE compiles only where the function returns void. The
// server is held by reference, so the tests declare it before the rig, which is then destroyed
// first.
std::unique_ptr<CoreRig> ThroughSer2Net(Ser2Net &server, Ser2Net::Mode mode) {
    return std::make_unique<CoreRig>(CoreRig::Quiet(), [&server, mode](const QString &pty) {
        EXPECT_TRUE(server.start(pty, mode)) << server.output().toStdString();
        return server.address();
    });
}

TEST(Ser2NetLine, PollsTheSimulatorWithTheSameFramesAndValuesAsALocalPort) {
    CoreRig local;
    ASSERT_TRUE(local.pollFullCycle());
    const auto localFrames = local.framesReceived();

    for (const Route &route : kRoutes) {
        SCOPED_TRACE(route.name);
        Ser2Net server;
        std::unique_ptr<CoreRig> rig = ThroughSer2Net(server, route.mode);
        ASSERT_TRUE(rig->link().isOpen());
        int refusedOrLate = 0;
        // Connected before the cycle starts, so that a chunk refused or late during it is counted
        // even if a later read makes the values right.
        QObject::connect(&rig->core(), &tc::PanelCore::chunkReceived, [&](const tc::ChunkEvent &e) {
            if (e.verdict != tc::ChunkVerdict::Decoded)
                ++refusedOrLate;
        });
        ASSERT_TRUE(rig->pollFullCycle());
        EXPECT_EQ(refusedOrLate, 0);
        EXPECT_EQ(rig->framesReceived(), localFrames);
        EXPECT_EQ(std::memcmp(&rig->core().state().RegisterImage,
                              &local.core().state().RegisterImage,
                              sizeof(local.core().state().RegisterImage)),
                  0);
    }
}

TEST(Ser2NetLine, Rfc2217CarriesTheLineSettingsToTheDevice) {
    Ser2Net server;
    std::unique_ptr<CoreRig> rig = ThroughSer2Net(server, Ser2Net::Mode::Rfc2217);
    ASSERT_TRUE(rig->link().isOpen());
    // ser2net opened the device at 9600n82; on connecting the panel sent its own one stop bit.
    EXPECT_TRUE(CoreRig::waitFor([&] { return !rig->pty().slaveTwoStopBits(); }, 2000));

    rig->link().setBaudRate(19200);
    EXPECT_TRUE(CoreRig::waitFor([&] { return rig->pty().slaveBaud() == 19200; }, 2000))
        << "baud on the simulator's side: " << rig->pty().slaveBaud();
    // The device went from two stop bits to one on connecting, so seeing two again proves that
    // this call arrived.
    rig->link().setFormat(tc::Parity::None, tc::StopBits::Two);
    EXPECT_TRUE(CoreRig::waitFor([&] { return rig->pty().slaveTwoStopBits(); }, 2000));

    // Raw TCP leaves the device as ser2net set it.
    Ser2Net raw;
    std::unique_ptr<CoreRig> rawRig = ThroughSer2Net(raw, Ser2Net::Mode::Raw);
    rawRig->link().setBaudRate(19200);
    // A wait for 9600 would pass at once, before a wrong change could arrive; a whole polled cycle
    // gives it time to show.
    ASSERT_TRUE(rawRig->pollFullCycle());
    EXPECT_EQ(rawRig->pty().slaveBaud(), 9600u);
}

} // namespace
