/*
 * Checks the adapter against an independent Modbus implementation, libmodbus, over a pair of
 * joined pseudo-terminals. A request goes from the adapter through PtyCable's copying thread to
 * ModbusStation's thread, which answers from its registers, and the reply comes back the same way
 * as a receiveData signal. The fixture fills the registers and copies them before the station
 * starts, so the tests compare replies with values that no other thread touches. Once it runs, the
 * station must be stopped before its registers are read directly.
 */
#include "modbus/crc.h"
#include "modbus/frames.h"
#include "open_error_printer.h"
#include "serial/serial_adapter.h"
#include "support/pty_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <modbus.h>

#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using tc::test::PtyPair;

// Two pseudo-terminal pairs joined at their masters, like a null-modem cable: what is written
// to one slave comes out of the other. libmodbus needs a device path of its own, so the
// adapter takes one slave and the libmodbus station the other.
class PtyCable {
  public:
    PtyCable() : m_thread([this] { run(); }) {}
    // The flag must be set before the join. The thread sees it within about 20 ms even on an idle
    // cable, because its poll() waits no longer than that.
    ~PtyCable() {
        m_stop = true;
        m_thread.join();
    }
    bool ok() const { return a.ok() && b.ok(); }

    PtyPair a;
    PtyPair b;

  private:
    void run() {
        while (!m_stop) {
            pollfd p[2] = {
                {a.masterFd(), POLLIN, 0},
                {b.masterFd(), POLLIN, 0}
            };
            // Zero is a timeout and a negative value an error; both lead back to the check of
            // m_stop.
            if (::poll(p, 2, 20) <= 0)
                continue;
            copy(p[0], b.masterFd());
            copy(p[1], a.masterFd());
        }
    }
    static void copy(const pollfd &from, int to) {
        if (!(from.revents & POLLIN))
            return;
        char buf[512];
        const ssize_t n = ::read(from.fd, buf, sizeof buf);
        if (n > 0 && ::write(to, buf, size_t(n)) != n)
            return;
    }

    std::atomic<bool> m_stop{false};
    // Must stay the last member: the thread starts while the object is being constructed, and
    // run() uses both pairs and m_stop at once.
    std::thread m_thread;
};

// A libmodbus RTU station 1 at 9600 8N1 answering from its holding registers until stopped.
class ModbusStation {
  public:
    explicit ModbusStation(const QString &path) {
        m_ctx = modbus_new_rtu(path.toLocal8Bit().constData(), 9600, 'N', 8, 1);
        // Only holding registers, at addresses 0 to 59; the coil, discrete input and input
        // register tables are empty.
        m_map = modbus_mapping_new(0, 0, 60, 0);
        // Leaves m_connected false for ok() to report. The destructor releases whatever had been
        // created by then.
        if (!m_ctx || !m_map || modbus_set_slave(m_ctx, 1) != 0 || modbus_connect(m_ctx) != 0)
            return;
        // Makes modbus_receive() give up after 50 ms without a request, so that the loop in
        // start() gets to look at m_stop.
        modbus_set_indication_timeout(m_ctx, 0, 50'000);
        m_connected = true;
    }
    ~ModbusStation() {
        // The thread uses both the context and the mapping, so it has to end before either is
        // freed.
        stop();
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        if (m_map)
            modbus_mapping_free(m_map);
    }
    bool ok() const { return m_connected; }
    uint16_t *registers() { return m_map->tab_registers; }

    void start() {
        m_thread = std::thread([this] {
            uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!m_stop) {
                const int rc = modbus_receive(m_ctx, query);
                // Timeouts and errors return -1 and a request to be ignored returns 0; neither is
                // answered.
                if (rc > 0)
                    modbus_reply(m_ctx, query, rc, m_map);
            }
        });
    }
    // May be called more than once: a test stops the station early and the destructor calls this
    // again, when there is nothing left to join. The flag stays set, so a stopped station is not
    // meant to be restarted.
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

  private:
    modbus_t *m_ctx = nullptr;
    modbus_mapping_t *m_map = nullptr;
    bool m_connected = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class ModbusPeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(cable.ok());
        station = std::make_unique<ModbusStation>(cable.b.slavePath());
        ASSERT_TRUE(station->ok()) << modbus_strerror(errno);
        // Zeros, high-bit values and both byte orders among the registers.
        for (int i = 0; i < 60; ++i)
            station->registers()[i] = uint16_t(i % 5 == 0 ? 0 : 0x0100 * i + 0x80 + i);
        station->registers()[21] = 0xFFFF;
        expected.assign(station->registers(), station->registers() + 60);
        station->start();

        adapter.setCommName(cable.a.slavePath());
        ASSERT_EQ(adapter.open(), tc::OpenError::None);
    }

    QByteArray ask(const tc::RequestFrame &f) {
        // The spy must exist before the request goes out, or a quick reply could be missed. A
        // timeout returns an empty array, which the callers' size checks turn into a failure.
        QSignalSpy spy(&adapter, &tc::SerialLink::receiveData);
        EXPECT_TRUE(adapter.transmit(f.data(), uint16_t(f.size())));
        if (!spy.wait(3000))
            return {};
        EXPECT_FALSE(spy.wait(200)) << "the reply came in more than one chunk";
        return spy.at(0).at(1).toByteArray();
    }

    PtyCable cable;
    std::unique_ptr<ModbusStation> station;
    std::vector<uint16_t> expected;
    tc::SerialAdapter adapter;
};

TEST_F(ModbusPeerTest, ReadRepliesArriveAsOneSoundChunkEach) {
    // Three blocks of 20 cover all 60 registers. Each reply has 3 header bytes, 40 data bytes and
    // 2 CRC bytes, 45 in all.
    for (uint8_t first : {uint8_t(0), uint8_t(20), uint8_t(40)}) {
        const QByteArray reply = ask(tc::BuildReadFrame(1, first, 20));
        ASSERT_EQ(reply.size(), 45) << "block from " << int(first);
        const auto *r = reinterpret_cast<const uint8_t *>(reply.constData());
        EXPECT_TRUE(tc::CrcMatches(r, 45));
        EXPECT_EQ(r[0], 1);
        EXPECT_EQ(r[1], 3);
        EXPECT_EQ(r[2], 40);
        // Registers arrive high byte first from offset 3. In the block from 20, register 21 is i =
        // 1 and is read from bytes 5 and 6.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(uint16_t(r[3 + 2 * i] << 8 | r[4 + 2 * i]), expected[size_t(first + i)])
                << "register " << first + i;
    }
}

TEST_F(ModbusPeerTest, AWriteIsEchoedAndTakesEffect) {
    const tc::RequestFrame write = tc::BuildWriteFrame(1, 1, 0x00, 0xFA);
    const QByteArray echo = ask(write);
    EXPECT_EQ(echo.toHex(' '),
              QByteArray(reinterpret_cast<const char *>(write.data()), 8).toHex(' '));

    const QByteArray reply = ask(tc::BuildReadFrame(1, 0, 20));
    ASSERT_EQ(reply.size(), 45);
    // Bytes 5 and 6 hold register 1, the one just written.
    EXPECT_EQ(uint8_t(reply[5]), 0x00);
    EXPECT_EQ(uint8_t(reply[6]), 0xFA);
    // Joins the station's thread, so the direct read below cannot race with a reply being built.
    // 0x00FA is 250.
    station->stop();
    EXPECT_EQ(station->registers()[1], 250);
}

} // namespace
