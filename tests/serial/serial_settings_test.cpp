/*
 * Compares the line settings the adapter was given with those the terminal driver really holds,
 * read back as termios. ExpectLine() does this for one rate and format, and ExpectStillCarries()
 * shows that bytes still pass in both directions. The tests cover changes made while the port is
 * open, changes made while it is closed, and values that are equal or refused. The apply count
 * tells whether a setter reached the device at all.
 */
#include "modbus/frames.h"
#include "open_error_printer.h"
#include "serial/serial_adapter.h"
#include "support/pty_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <termios.h>

namespace {

using tc::Parity;
using tc::StopBits;
using tc::test::PtyPair;

// The termios speed constants are codes that need not equal the baud rate, so the two cannot be
// compared directly.
speed_t TermiosSpeed(uint32_t baud) {
    switch (baud) {
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    }
    // For a rate missing above. B0 matches none of the working speeds, so a rate added only to
    // kRates makes its checks fail.
    return B0;
}

struct Format {
    Parity parity;
    StopBits stopBits;
};

// With the six formats below this gives 24 combinations, and the tests run through all of them.
constexpr uint32_t kRates[] = {4800, 9600, 19200, 38400};
constexpr Format kFormats[] = {
    {Parity::None, StopBits::One},
    {Parity::Even, StopBits::One},
    {Parity::Odd,  StopBits::One},
    {Parity::None, StopBits::Two},
    {Parity::Even, StopBits::Two},
    {Parity::Odd,  StopBits::Two}
};

// Speed, stop bits, 8 data bits and no flow control as the driver holds them. A
// pseudo-terminal keeps no parity, so parity is checked through what the adapter asked for.
void ExpectLine(const PtyPair &pty, const tc::SerialAdapter &a, uint32_t baud, Format f,
                const char *when) {
    const termios t = pty.slaveSettings();
    const auto ctx = ::testing::Message()
                     << when << ": " << baud << " baud, parity " << int(f.parity) << ", stop bits "
                     << (f.stopBits == StopBits::Two ? 2 : 1);
    EXPECT_EQ(cfgetospeed(&t), TermiosSpeed(baud)) << ctx;
    EXPECT_EQ(bool(t.c_cflag & CSTOPB), f.stopBits == StopBits::Two) << ctx;
    // The character size is a field of several bits, so it is masked out and compared whole.
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8)) << ctx;
    EXPECT_EQ(t.c_cflag & CRTSCTS, tcflag_t(0)) << ctx;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(0)) << ctx;
    const tc::LineSettings asked = a.requestedLineSettings();
    EXPECT_EQ(asked, (tc::LineSettings{baud, f.parity, f.stopBits})) << ctx;
}

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void ExpectStillCarries(PtyPair &pty, tc::SerialAdapter &a) {
    const tc::RequestFrame f = tc::BuildReadFrame(1, 40, 20);
    ASSERT_TRUE(a.transmit(f.data(), 8));
    EXPECT_EQ(pty.read(8, 2000).size(), 8);
    QSignalSpy spy(&a, &tc::SerialLink::receiveData);
    // The explicit length is needed because the data contains zeros; without it the array would
    // end after three bytes less than halfway, at the first zero.
    ASSERT_TRUE(pty.write(QByteArray("\x01\x06\x00\x01\x00\xFA\x58\x49", 8)));
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.at(0).at(1).toByteArray().size(), 8);
}

TEST(SerialLineSettings, AppliesEveryRateAndFormatAtOnceWhileOpen) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    tc::SerialAdapter a;
    a.setCommName(pty.slavePath());
    ASSERT_EQ(a.open(), tc::OpenError::None);
    for (uint32_t baud : kRates) {
        a.setBaudRate(baud);
        // The format is whatever the previous round left, so this also shows that a new rate does
        // not disturb it.
        ExpectLine(pty, a, baud, {a.parity(), a.stopBits()}, "rate changed while open");
        for (Format f : kFormats) {
            a.setFormat(f.parity, f.stopBits);
            ExpectLine(pty, a, baud, f, "format changed while open");
        }
    }
    // Parity refused by the driver all along: the port still carries bytes both ways.
    ExpectStillCarries(pty, a);
}

TEST(SerialLineSettings, SettingsMadeWhileClosedApplyAtTheNextOpen) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    tc::SerialAdapter a;
    a.setCommName(pty.slavePath());
    for (uint32_t baud : kRates) {
        for (Format f : kFormats) {
            // Read afresh in each round, because the open and close of the round before may have
            // changed what the driver holds.
            const termios before = pty.slaveSettings();
            const int applied = a.lineSettingsApplyCount();
            a.setBaudRate(baud);
            a.setFormat(f.parity, f.stopBits);
            EXPECT_EQ(a.baudRate(), baud);
            EXPECT_EQ(a.parity(), f.parity);
            EXPECT_EQ(a.stopBits(), f.stopBits);
            // Stored only: nothing reaches the device while the port is closed.
            EXPECT_EQ(a.lineSettingsApplyCount(), applied);
            const termios now = pty.slaveSettings();
            EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&before));
            EXPECT_EQ(now.c_cflag & CSTOPB, before.c_cflag & CSTOPB);

            ASSERT_EQ(a.open(), tc::OpenError::None);
            ExpectLine(pty, a, baud, f, "set while closed, then opened");
            // The next round has to start with a closed port, or its setters would act on the
            // device at once.
            a.close();
        }
    }
}

TEST(SerialLineSettings, AnEqualValueChangesNothingAndARefusedOneKeepsThePort) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    tc::SerialAdapter a;
    a.setCommName(pty.slavePath());
    a.setBaudRate(19200);
    ASSERT_EQ(a.open(), tc::OpenError::None);
    // Taken after the open, which applies settings itself. From here the count must stand still,
    // as both setters get the values already in force.
    const int applied = a.lineSettingsApplyCount();
    a.setBaudRate(19200);
    a.setFormat(a.parity(), a.stopBits());
    EXPECT_EQ(a.lineSettingsApplyCount(), applied);

    // Typing a rate passes through texts that are no rate at all: "" gives 0, which termios
    // would take as "hang up"; it is stored and the line keeps its speed.
    a.setBaudRate(0);
    EXPECT_EQ(a.baudRate(), 0u);
    const termios t = pty.slaveSettings();
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_TRUE(a.isOpen());
    // Beyond the unchanged speed, this shows that the refused value did not interrupt traffic.
    ExpectStillCarries(pty, a);

    // The stored 0 must not stand in the way of the next valid rate, which takes effect without
    // reopening.
    a.setBaudRate(4800);
    const termios t2 = pty.slaveSettings();
    EXPECT_EQ(cfgetospeed(&t2), B4800);
}

} // namespace
