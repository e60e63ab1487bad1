#include "modbus/frames.h"
#include "open_error_printer.h"
#include "serial/line_clock.h"
#include "serial/serial_adapter.h"
#include "serial/silence_chunker.h"
#include "support/pty_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

using tc::test::PtyPair;

QByteArray Bytes(const tc::RequestFrame &f) {
    return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
}

// A 45-byte read reply as a controller sends it: station 1, function 3, 40 data bytes with
// zeros among them, two CRC bytes. Only the chunking is under test here, so the CRC bytes are
// arbitrary.
QByteArray Reply45(uint8_t tag) {
    QByteArray r(45, '\0');
    r[0] = 0x01;
    r[1] = 0x03;
    r[2] = 40;
    for (int i = 3; i < 43; i += 3)
        r[i] = char(tag + i);
    r[43] = char(0xA5);
    r[44] = char(tag);
    return r;
}

class SerialAdapterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        adapter.setCommName(pty.slavePath());
        ASSERT_EQ(adapter.open(), tc::OpenError::None);
        ASSERT_TRUE(adapter.isOpen());
    }

    PtyPair pty;
    tc::SerialAdapter adapter;
};

TEST_F(SerialAdapterTest, SendsSuccessiveFramesWholeAndInOrder) {
    const tc::RequestFrame frames[] = {
        tc::BuildReadFrame(1, 0, 20),           tc::BuildReadFrame(1, 20, 20),
        tc::BuildReadFrame(1, 40, 20),          tc::BuildWriteFrame(1, 1, 0x00, 0xFA),
        tc::BuildWriteFrame(1, 48, 0x00, 0x01),
    };
    QByteArray expected;
    for (const tc::RequestFrame &f : frames) {
        tc::RequestFrame local = f;
        EXPECT_TRUE(adapter.transmit(local.data(), uint16_t(local.size())));
        // The adapter keeps its own copy: what the caller does with its buffer afterwards
        // does not reach the line.
        local.fill(0xEE);
        expected += Bytes(f);
    }
    // 01 03 00 00 00 14 45 C5, 01 03 00 14 00 14 05 C1 ... zero bytes included.
    EXPECT_EQ(pty.read(int(expected.size()), 2000).toHex(' '), expected.toHex(' '));
    EXPECT_TRUE(pty.readUntilQuiet(100).isEmpty());
}

TEST_F(SerialAdapterTest, RefusesAnEmptyBlock) {
    const uint8_t byte = 0x01;
    EXPECT_FALSE(adapter.transmit(&byte, 0));
    EXPECT_TRUE(pty.readUntilQuiet(150).isEmpty());
}

TEST_F(SerialAdapterTest, DeliversAReplyAsOneChunkStampedAtItsFirstByte) {
    QSignalSpy spy(&adapter, &tc::SerialLink::receiveData);
    const QByteArray reply = Reply45(0x10);
    const int64_t written = tc::LineClockUs();
    ASSERT_TRUE(pty.write(reply));
    ASSERT_TRUE(spy.wait(2000));
    const int64_t delivered = tc::LineClockUs();
    EXPECT_FALSE(spy.wait(300)) << "a second event for one reply";

    ASSERT_EQ(spy.count(), 1);
    const QList<QVariant> args = spy.takeFirst();
    EXPECT_EQ(args.at(0).value<QObject *>(), &adapter);
    EXPECT_EQ(args.at(1).toByteArray(), reply);
    const int64_t first = args.at(2).toLongLong();
    EXPECT_GE(first, written);
    EXPECT_LT(first, written + 50'000);
    // The chunk ends only after the silence that follows its last byte.
    EXPECT_GE(delivered - first, int64_t{tc::kChunkSilenceMs} * 1000);
}

TEST_F(SerialAdapterTest, KeepsTwoRepliesApartWhileTheOwningThreadIsBlocked) {
    QSignalSpy spy(&adapter, &tc::SerialLink::receiveData);
    ASSERT_TRUE(pty.write(Reply45(1)));
    std::thread peer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        pty.write(Reply45(2));
    });
    // The panel's pause at the start of a received-data event: the owning thread does nothing
    // for 200 ms, and the chunks must still be cut by the time their bytes came.
    QThread::msleep(200);
    peer.join();
    for (int i = 0; i < 2 && spy.count() < 2; ++i)
        spy.wait(1000);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(1).toByteArray(), Reply45(1));
    EXPECT_EQ(spy.at(1).at(1).toByteArray(), Reply45(2));
    const int64_t apart = spy.at(1).at(2).toLongLong() - spy.at(0).at(2).toLongLong();
    EXPECT_GE(apart, 140'000);
}

// A burst longer than a chunk is one run of bytes: its first 2048 bytes are handed on as one
// chunk, and the rest is dropped and reported, just before that chunk.
TEST_F(SerialAdapterTest, HandsALongBurstOnAsOneChunkAndReportsTheRestDropped) {
    QSignalSpy spy(&adapter, &tc::SerialLink::receiveData);
    QSignalSpy dropped(&adapter, &tc::SerialLink::receiveOverflow);
    QByteArray burst(3000, '\0');
    for (int i = 0; i < burst.size(); ++i)
        burst[i] = char(i * 7);
    std::thread peer([this, &burst] { pty.write(burst); });
    EXPECT_TRUE(spy.wait(1000));
    peer.join();
    EXPECT_FALSE(spy.wait(300));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).toByteArray(), burst.left(tc::kMaxChunkBytes));
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toULongLong(), 1u);
    EXPECT_EQ(dropped.at(0).at(1).toULongLong(), quint64(burst.size() - tc::kMaxChunkBytes));
}

TEST_F(SerialAdapterTest, CloseStopsTrafficBothWaysAndOpenStartsAfresh) {
    QSignalSpy spy(&adapter, &tc::SerialLink::receiveData);
    adapter.close();
    EXPECT_FALSE(adapter.isOpen());
    adapter.close(); // nothing when not open

    const tc::RequestFrame f = tc::BuildReadFrame(1, 0, 20);
    EXPECT_FALSE(adapter.transmit(f.data(), uint16_t(f.size())));
    EXPECT_TRUE(pty.readUntilQuiet(150).isEmpty());

    ASSERT_TRUE(pty.write(Reply45(3)));
    EXPECT_FALSE(spy.wait(300));

    // What waited in the device while the port was closed is discarded by the next open.
    ASSERT_EQ(adapter.open(), tc::OpenError::None);
    EXPECT_FALSE(spy.wait(300));
    ASSERT_TRUE(pty.write(Reply45(6)));
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.at(0).at(1).toByteArray(), Reply45(6));
}

TEST_F(SerialAdapterTest, CloseDropsAChunkStillWaitingForItsSilence) {
    QSignalSpy spy(&adapter, &tc::SerialLink::receiveData);
    ASSERT_TRUE(pty.write(Reply45(4)));
    QThread::msleep(20);
    adapter.close();
    EXPECT_FALSE(spy.wait(300));

    // Reopened, the port starts afresh: the old bytes are gone, new ones arrive alone.
    ASSERT_EQ(adapter.open(), tc::OpenError::None);
    ASSERT_TRUE(pty.write(Reply45(5)));
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.at(0).at(1).toByteArray(), Reply45(5));
}

TEST_F(SerialAdapterTest, ANameChangeWaitsForTheNextOpen) {
    PtyPair other;
    ASSERT_TRUE(other.ok());
    adapter.setCommName(other.slavePath());
    EXPECT_EQ(adapter.commName(), other.slavePath());
    const tc::RequestFrame f = tc::BuildReadFrame(1, 20, 20);
    ASSERT_TRUE(adapter.transmit(f.data(), 8));
    EXPECT_EQ(pty.read(8, 2000), Bytes(f));

    adapter.close();
    ASSERT_EQ(adapter.open(), tc::OpenError::None);
    ASSERT_TRUE(adapter.transmit(f.data(), 8));
    EXPECT_EQ(other.read(8, 2000), Bytes(f));
    EXPECT_TRUE(pty.readUntilQuiet(100).isEmpty());
}

} // namespace
