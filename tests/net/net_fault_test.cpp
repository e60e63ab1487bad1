// The network link under the line master against device servers that misbehave, and Modbus
// TCP through libmodbus's TCP server as the gateway.
#include "ser2net_fixture.h"
#include "support/core_rig.h"
#include "support/reference_crc.h"

#include "diag/traffic_text.h"
#include "line/line_master.h"
#include "net/net_link.h"
#include "record/event_log.h"
#include "record/event_watcher.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <modbus.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

tc::LineRequest ReadOf(uint16_t first, uint16_t count) {
    tc::LineRequest r;
    r.first = first;
    r.count = count;
    r.followsPanel = false;
    r.source = tc::RequestSource::Wizard;
    r.purpose = tc::RequestPurpose::ScanProbe;
    return r;
}

// The line master over a network link, as the panel has it; chunks are not held.
struct NetLine {
    tc::NetLink link;
    tc::LineMaster line{&link};

    NetLine() {
        line.setPauses({0, 0, 0});
        line.listenToLink();
        line.setCommunication(true);
    }
    tc::OpenError open(const QString &address) {
        link.setCommName(address);
        return link.open();
    }
    tc::LineOutcome ask(const tc::LineRequest &request) {
        std::optional<tc::LineOutcome> outcome;
        line.submit(request, [&](const tc::LineOutcome &o) { outcome = o; });
        CoreRig::waitFor([&] { return outcome.has_value(); }, 3000);
        return outcome.value_or(tc::LineOutcome{});
    }
};

// The reply to a read of registers 0 and 1 at station 1: 10 and 20.
std::vector<uint8_t> TwoRegisterReply() {
    return WithReferenceCrc({0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x14});
}

QByteArray Q(const std::vector<uint8_t> &b) {
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

// A device server that answers every request with a fixed reply, in the way a test asks.
class ScriptedServer : public QObject {
  public:
    enum class Way { OneByteAtATime, DropMidReply, Whole };
    explicit ScriptedServer(Way way) : m_way(way) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
            }
        });
    }
    uint16_t port() const { return m_server.serverPort(); }
    void setWay(Way way) { m_way = way; }
    int connections = 0;

  private:
    void answer(QTcpSocket *s) {
        s->readAll();
        const QByteArray reply = Q(TwoRegisterReply());
        switch (m_way) {
        case Way::Whole:
            s->write(reply);
            break;
        case Way::DropMidReply:
            s->write(reply.left(4));
            s->flush();
            s->disconnectFromHost();
            break;
        case Way::OneByteAtATime:
            for (int i = 0; i < reply.size(); ++i)
                QTimer::singleShot(3 * i, s, [s, b = reply.mid(i, 1)] {
                    s->write(b);
                    s->flush();
                });
            break;
        }
    }
    Way m_way;
    QTcpServer m_server;
};

// A loopback port whose connections are never taken: it listens with a backlog of 0 and never
// accepts, and one connection made at once fills its queue. The kernel then drops every further
// connection request unanswered, as a host gone from the network does, so connecting to it
// times out.
class FullBacklogListener {
  public:
    FullBacklogListener() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&at), size) != 0 ||
            ::listen(m_listen, 0) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&at), &size) != 0)
            return;
        port = ntohs(at.sin_port);
        m_filler.connectToHost(QHostAddress::LocalHost, port);
        filled = m_filler.waitForConnected(1000);
    }
    ~FullBacklogListener() {
        m_filler.abort();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    uint16_t port = 0;
    bool filled = false;

  private:
    int m_listen = -1;
    QTcpSocket m_filler;
};

TEST(NetLinkFaults, ConnectionsThatCannotBeMadeAreSaidInWords) {
    FullBacklogListener unanswered;
    ASSERT_TRUE(unanswered.filled);
    struct Case {
        const char *name;
        QString address;
        tc::OpenError error;
        tc::NetFault fault;
        const char *words;
    };
    const Case cases[] = {
        {"server down",        QStringLiteral("tcp://127.0.0.1:%1").arg(FreeLoopbackPort()),
         tc::OpenError::SetupFailed, tc::NetFault::Refused,      "拒绝连接"                   },
        {"host not found",     QStringLiteral("tcp://no-such-host.invalid:4001"),
         tc::OpenError::NotFound,    tc::NetFault::HostNotFound, "找不到主机"                },
        {"connect unanswered", QStringLiteral("tcp://127.0.0.1:%1").arg(unanswered.port),
         tc::OpenError::SetupFailed, tc::NetFault::TimedOut,     "超时（0.3 秒内无响应）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetLine net;
        net.link.setConnectTimeoutMs(300);
        EXPECT_EQ(net.open(c.address), c.error);
        EXPECT_FALSE(net.link.isOpen());
        EXPECT_EQ(net.link.lastFault(), c.fault);
        EXPECT_TRUE(net.link.openFailureText().contains(QString::fromUtf8(c.words)))
            << net.link.openFailureText().toStdString();
    }
}

TEST(NetLinkFaults, RepliesArriveWholeHoweverTheStreamCarriesThem) {
    ScriptedServer server(ScriptedServer::Way::OneByteAtATime);
    NetLine net;
    ASSERT_EQ(net.open(QStringLiteral("tcp://127.0.0.1:%1").arg(server.port())),
              tc::OpenError::None);
    QSignalSpy chunks(&net.link, &tc::SerialLink::receiveData);
    QSignalSpy arriving(&net.link, &tc::SerialLink::bytesArriving);
    const tc::LineOutcome slow = net.ask(ReadOf(0, 2));
    EXPECT_EQ(slow.result, tc::RequestResult::Answered) << tc::OutcomeText(slow).toStdString();
    EXPECT_EQ(slow.registers, (std::vector<uint16_t>{10, 20}));
    // Nine bytes 3 ms apart: one chunk, complete at its ninth byte, not 100 ms later.
    EXPECT_EQ(chunks.count(), 1);
    EXPECT_LT(slow.firstByteUs - slow.sentUs, 100'000);
    // Its first byte was announced, stamped as the chunk is.
    ASSERT_EQ(arriving.count(), 1);
    EXPECT_EQ(arriving.at(0).at(0).toLongLong(), slow.firstByteUs);
}

TEST(NetLinkFaults, ADroppedConnectionIsSaidAndMadeAgain) {
    ScriptedServer server(ScriptedServer::Way::DropMidReply);
    NetLine net;
    ASSERT_EQ(net.open(QStringLiteral("tcp://127.0.0.1:%1").arg(server.port())),
              tc::OpenError::None);
    QSignalSpy dropped(&net.link, &tc::SerialLink::connectionDropped);
    QSignalSpy restored(&net.link, &tc::SerialLink::connectionRestored);

    // Four bytes of the reply, then the server hangs up: the part is refused, the link stays
    // open for the panel and connects again after half a second.
    const tc::LineOutcome cut = net.ask(ReadOf(0, 2));
    EXPECT_EQ(cut.result, tc::RequestResult::Refused) << tc::OutcomeText(cut).toStdString();
    EXPECT_EQ(cut.refusal, tc::Refusal::TooShort);
    EXPECT_TRUE(CoreRig::waitFor([&] { return dropped.count() == 1; }, 1000));
    EXPECT_TRUE(net.link.isOpen());
    EXPECT_EQ(net.link.lastFault(), tc::NetFault::Dropped);

    // Meanwhile a request goes unanswered, as on a silent serial line.
    tc::LineRequest quick = ReadOf(0, 2);
    quick.timeoutUs = 100'000;
    server.setWay(ScriptedServer::Way::Whole);
    if (!net.link.connected()) {
        EXPECT_EQ(net.ask(quick).result, tc::RequestResult::NoAnswer);
    }

    ASSERT_TRUE(CoreRig::waitFor([&] { return restored.count() == 1; }, 2000));
    EXPECT_EQ(server.connections, 2);
    const tc::LineOutcome again = net.ask(ReadOf(0, 2));
    EXPECT_EQ(again.result, tc::RequestResult::Answered) << tc::OutcomeText(again).toStdString();
}

// libmodbus's TCP server as the gateway, with the registers 0..9 (or as many as asked)
// holding 100 + i; while `failing` is set it answers every request with exception 0x0B.
class ModbusTcpGateway {
  public:
    explicit ModbusTcpGateway(int registers = 10) {
        port = FreeLoopbackPort();
        m_ctx = modbus_new_tcp("127.0.0.1", port);
        m_map = modbus_mapping_new(0, 0, registers, 0);
        for (int i = 0; i < registers; ++i)
            m_map->tab_registers[i] = uint16_t(100 + i);
        m_listen = modbus_tcp_listen(m_ctx, 1);
        m_thread = std::thread([this] { serve(); });
    }
    ~ModbusTcpGateway() {
        m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
        modbus_mapping_free(m_map);
        modbus_free(m_ctx);
    }
    uint16_t port = 0;
    std::atomic<bool> failing{false};

  private:
    void serve() {
        if (m_listen < 0 || modbus_tcp_accept(m_ctx, &m_listen) < 0)
            return;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            const int n = modbus_receive(m_ctx, query);
            if (n < 0)
                break; // the panel closed the connection
            if (n == 0)
                continue;
            if (failing)
                modbus_reply_exception(m_ctx, query, MODBUS_EXCEPTION_GATEWAY_TARGET);
            else
                modbus_reply(m_ctx, query, n, m_map);
        }
        modbus_close(m_ctx);
    }
    modbus_t *m_ctx;
    modbus_mapping_t *m_map;
    int m_listen = -1;
    std::thread m_thread;
};

TEST(ModbusTcpLink, ReadsThroughAGatewayAndSaysItsExceptions) {
    ModbusTcpGateway gateway;
    {
        NetLine net;
        ASSERT_EQ(net.open(QStringLiteral("mbtcp://127.0.0.1:%1").arg(gateway.port)),
                  tc::OpenError::None);
        const tc::LineOutcome read = net.ask(ReadOf(2, 3));
        EXPECT_EQ(read.result, tc::RequestResult::Answered) << tc::OutcomeText(read).toStdString();
        EXPECT_EQ(read.registers, (std::vector<uint16_t>{102, 103, 104}));
        // The frame as sent: MBAP header (transaction 1, length 6, unit 1) and the PDU, no CRC.
        EXPECT_EQ(net.link.transportName(), QStringLiteral("mbtcp"));
        EXPECT_EQ(net.link.lastWireFrame(),
                  Q({0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x02, 0x00, 0x03}));

        gateway.failing = true;
        const tc::LineOutcome failed = net.ask(ReadOf(2, 3));
        EXPECT_EQ(failed.result, tc::RequestResult::Exception);
        EXPECT_EQ(failed.exceptionCode, 0x0B);
        EXPECT_EQ(tc::ExceptionName(0x0B), QStringLiteral("网关目标设备响应失败"));
        EXPECT_EQ(tc::ExceptionName(0x0A), QStringLiteral("网关路径不可用"));
    }
}

// One log for every link: a gateway that answers 0B (its station did not respond) for a while
// is the loss and the return of communication in the event log, in the words of a serial line.
TEST(ModbusTcpLink, AGatewayAnswering0BIsALossOfCommunicationInTheEventLog) {
    ModbusTcpGateway gateway(60);
    tc::NetLink link;
    link.setCommName(QStringLiteral("mbtcp://127.0.0.1:%1").arg(gateway.port));
    ASSERT_EQ(link.open(), tc::OpenError::None);
    tc::PanelCore core(&link);
    core.line().setStation(1);
    core.line().setCommunication(true);
    QTemporaryDir folder;
    tc::EventLog log;
    log.setFolder(folder.path());
    tc::EventWatcher watcher(log);
    watcher.listenTo(core);
    QStringList logged;
    QObject::connect(&log, &tc::EventLog::eventLogged,
                     [&](const tc::LoggedEvent &e) { logged << e.text; });
    int stored = 0;
    QObject::connect(&core, &tc::PanelCore::blockStored, [&](const auto &) { ++stored; });
    const auto tickUntil = [&](const std::function<bool()> &done) {
        for (int i = 0; i < 20 && !done(); ++i) {
            core.line().queueTick();
            QTest::qWait(300);
        }
        return done();
    };
    const auto saidOnce = [&](const QString &start) {
        return std::count_if(logged.begin(), logged.end(),
                             [&](const QString &t) { return t.startsWith(start); }) == 1;
    };
    ASSERT_TRUE(tickUntil([&] { return stored >= 3; }));
    gateway.failing = true;
    ASSERT_TRUE(tickUntil([&] { return saidOnce(QStringLiteral("通讯中断：")); }))
        << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("通讯中断：1 次读取无应答")));
    tickUntil([] { return false; }); // a few more ticks of 0B: said once
    gateway.failing = false;
    ASSERT_TRUE(tickUntil([&] { return saidOnce(QStringLiteral("通讯恢复：")); }))
        << logged.join('\n').toStdString();
    EXPECT_TRUE(saidOnce(QStringLiteral("通讯中断：")));
    link.close();
}

} // namespace
