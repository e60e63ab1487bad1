// The scan through a network address, against real parts on loopback ports: Debian's ser2net in
// front of the simulator's pseudo-terminal (raw TCP and RFC 2217), and a Modbus TCP gateway made
// of libmodbus's TCP server and its RTU master on the same pseudo-terminal.
#include "find/scan_engine.h"
#include "find/scan_summary.h"
#include "net/ser2net_fixture.h"
#include "sim/line_model.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"
#include "support/panel_rig.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <modbus.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// A Modbus TCP gateway to the controller's RTU line: each read it is sent is made on the line
// by libmodbus's RTU master for the unit id as station; a station that does not answer within
// 40 ms gets exception 0x0B (target failed to respond), as a gateway says it.
class ForwardingGateway {
  public:
    explicit ForwardingGateway(const std::string &linePath) {
        port = FreeLoopbackPort();
        m_tcp = modbus_new_tcp("127.0.0.1", port);
        m_rtu = modbus_new_rtu(linePath.c_str(), 9600, 'N', 8, 2);
        m_map = modbus_mapping_new(0, 0, 125, 0);
        modbus_set_response_timeout(m_rtu, 0, 40'000);
        m_lineOpen = modbus_connect(m_rtu) == 0;
        m_listen = modbus_tcp_listen(m_tcp, 1);
        m_thread = std::thread([this] { serve(); });
    }
    ~ForwardingGateway() {
        m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
        modbus_close(m_rtu);
        modbus_free(m_rtu);
        modbus_mapping_free(m_map);
        modbus_free(m_tcp);
    }
    bool ready() const { return m_lineOpen && m_listen >= 0; }
    uint16_t port = 0;
    std::atomic<int> noTarget{0};

  private:
    void serve() {
        if (m_listen < 0 || modbus_tcp_accept(m_tcp, &m_listen) < 0)
            return;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            const int n = modbus_receive(m_tcp, query);
            if (n < 0)
                break; // the scan closed the connection
            if (n < 12)
                continue;
            // MBAP header (7 bytes), function, first register, count.
            const int unit = query[6];
            const int first = query[8] << 8 | query[9];
            const int count = query[10] << 8 | query[11];
            modbus_set_slave(m_rtu, unit);
            if (query[7] != 0x03 || first + count > 125 ||
                modbus_read_registers(m_rtu, first, count, m_map->tab_registers + first) != count) {
                ++noTarget;
                modbus_flush(m_rtu);
                modbus_reply_exception(m_tcp, query, MODBUS_EXCEPTION_GATEWAY_TARGET);
                continue;
            }
            modbus_reply(m_tcp, query, n, m_map);
        }
        modbus_close(m_tcp);
    }
    modbus_t *m_tcp;
    modbus_t *m_rtu;
    modbus_mapping_t *m_map;
    bool m_lineOpen = false;
    int m_listen = -1;
    std::thread m_thread;
};

// The simulator at station 5 on a pseudo-terminal, modelling the line: it answers only at its
// own baud rate and stop bits as the device server set them on its side.
class ScanThroughNetwork : public ::testing::Test {
  protected:
    void serve(uint32_t baud) {
        sim::ServerOptions o = PanelRig::Quiet();
        o.station = 5;
        o.baud = baud;
        server = std::make_unique<sim::RtuServer>(o);
        server->setMasterLine([this]() -> std::optional<sim::LineSide> {
            return sim::LineSide{link.slaveBaud(),
                                 sim::MasterFormat("8_N_2", link.slaveTwoStopBits(), false)};
        });
        std::string error;
        ASSERT_TRUE(link.open(&error)) << error;
        ASSERT_TRUE(link.linkAt(path, &error)) << error;
        ASSERT_TRUE(server->start(link.masterFd()));
        QObject::connect(&engine, &tc::ScanEngine::probeSent, &engine,
                         [this](const tc::ScanSetting &s, uint8_t) { sent.push_back(s); });
    }
    void TearDown() override {
        if (server)
            server->stop();
        link.close();
    }

    // Stations 4 to 6 of address, the panel's boxes at baud and 8_N_2, the lists as given.
    tc::ScanScope scope(const QString &address, uint32_t baud, std::vector<uint32_t> bauds,
                        std::vector<int> formats) const {
        tc::ScanScope s;
        s.ports = QStringList{address};
        if (!address.startsWith(QStringLiteral("rfc2217")))
            s.stationsOnly = s.ports;
        s.bauds = std::move(bauds);
        s.formats = std::move(formats);
        s.firstStation = 4;
        s.lastStation = 6;
        s.lastBaud = baud;
        s.lastFormat = 0;
        s.usedStation = 4;
        return s;
    }

    bool scan(const tc::ScanScope &s, int ms = 20000) {
        if (!engine.start(s))
            return false;
        return PanelRig::waitFor([this] { return !engine.running(); }, ms);
    }

    void expectFoundAt(uint32_t baud) {
        ASSERT_EQ(engine.tally().controllers, 1) << tc::ScanSummary(engine.tally()).toStdString();
        const tc::ScanResult &r = engine.results().back();
        EXPECT_EQ(r.verdict, tc::ProbeVerdict::Controller);
        EXPECT_EQ(r.station, 5);
        EXPECT_EQ(r.setting.baud, baud);
        EXPECT_EQ(r.setting.format, 0);
    }

    const std::string path = "/tmp/tcfind-net-" + std::to_string(::getpid()) + "/tty";
    sim::PtyLink link;
    std::unique_ptr<sim::RtuServer> server;
    tc::ScanEngine engine;
    std::vector<tc::ScanSetting> sent;
};

TEST_F(ScanThroughNetwork, RawTcpScansStationsOnlyAtThePanelsSettingAndLeavesTheLineAlone) {
    serve(9600);
    Ser2Net ser2net;
    ASSERT_TRUE(ser2net.start(QString::fromStdString(path), Ser2Net::Mode::Raw))
        << ser2net.output().toStdString();
    // The boxes say 19200, the lists hold two baud rates and three formats: the device server
    // keeps its 9600 whatever the panel's boxes say, and no other setting is tried.
    ASSERT_TRUE(scan(scope(ser2net.address(), 19200, {9600, 19200}, {0, 1, 2})));
    expectFoundAt(19200);
    for (const tc::ScanSetting &s : sent) {
        EXPECT_EQ(s.baud, 19200u);
        EXPECT_EQ(s.format, 0);
        EXPECT_EQ(s.port, ser2net.address());
    }
    EXPECT_EQ(engine.probesDone(), 2) << "station 4, then 5";
    EXPECT_EQ(link.slaveBaud(), 9600u);
}

TEST_F(ScanThroughNetwork, Rfc2217SweepsTheSettingsOnTheDeviceServersLine) {
    // ser2net opens the line at 9600n82; the simulator runs at 19200.
    serve(19200);
    Ser2Net ser2net;
    ASSERT_TRUE(ser2net.start(QString::fromStdString(path), Ser2Net::Mode::Rfc2217))
        << ser2net.output().toStdString();
    // Station 5 at 9600 8_N_2 (the boxes), 9600 8_E_1, 19200 8_E_1, then 19200 8_N_2.
    tc::ScanScope s = scope(ser2net.address(), 9600, {9600, 19200}, {1, 0});
    s.usedStation = 5;
    ASSERT_TRUE(scan(s));
    // Found only where the simulator's side was set to 19200 baud and two stop bits.
    expectFoundAt(19200);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(engine.tally().garbled, 1)
        << "19200 with one stop bit reached the line: the simulator heard it and its reply "
           "arrived in broken bytes; at 9600 it heard nothing";
    EXPECT_EQ(link.slaveBaud(), 19200u);
    EXPECT_TRUE(link.slaveTwoStopBits());
}

TEST_F(ScanThroughNetwork, ModbusTcpFindsTheStationBehindAGatewayThatSaysWhoIsMissing) {
    serve(9600);
    ForwardingGateway gateway(path);
    ASSERT_TRUE(gateway.ready());
    const QString address = QStringLiteral("mbtcp://127.0.0.1:%1").arg(gateway.port);
    ASSERT_TRUE(scan(scope(address, 9600, {9600, 19200}, {0, 1})));
    expectFoundAt(9600);
    // Station 4's exception 0x0B is no device, not another one.
    EXPECT_EQ(engine.tally().otherDevices, 0);
    EXPECT_GE(gateway.noTarget.load(), 1);
    EXPECT_GE(engine.tally().gatewayNobody, 1);
    for (const tc::ScanSetting &s : sent)
        EXPECT_EQ(s.baud, 9600u);
}

// Answers nothing: hangs up as soon as a request comes.
class HangingUpServer : public QObject {
  public:
    HangingUpServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->disconnectFromHost(); });
        });
    }
    uint16_t port() const { return m_server.serverPort(); }

  private:
    QTcpServer m_server;
};

TEST_F(ScanThroughNetwork, AConnectionRefusedOrDroppedEndsTheAddressesScanWithTheReason) {
    HangingUpServer hangsUp;
    struct Case {
        const char *name;
        QString address;
        const char *reason;
        int maxProbes;
    };
    const Case cases[] = {
        {"refused", QStringLiteral("tcp://127.0.0.1:%1").arg(FreeLoopbackPort()), "拒绝连接", 0},
        {"dropped", QStringLiteral("tcp://127.0.0.1:%1").arg(hangsUp.port()),     "断开",       1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tc::ScanScope s = scope(c.address, 9600, {9600}, {0});
        s.lastStation = 40;
        ASSERT_TRUE(scan(s, 5000));
        EXPECT_TRUE(engine.results().empty());
        EXPECT_LE(engine.probesDone(), c.maxProbes) << "the address's other probes were dropped";
        ASSERT_EQ(engine.tally().portNotes.size(), 1);
        const QString note = engine.tally().portNotes[0];
        EXPECT_TRUE(note.contains(c.address)) << note.toStdString();
        EXPECT_TRUE(note.contains(QString::fromUtf8(c.reason))) << note.toStdString();
        EXPECT_TRUE(tc::ScanSummary(engine.tally()).contains(note));
    }
}

} // namespace
