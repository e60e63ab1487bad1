#pragma once
#include "net/net_address.h"
#include "net/net_worker.h"
#include "serial/line_settings.h"
#include "serial/serial_link.h"

#include <QThread>

namespace tc {

// The link to a controller behind a network address (tcp://, rfc2217://, mbtcp://). Behaves to
// the line master as a serial port: open connects (or says why not), transmit queues an RTU
// frame, receiveData delivers each reply as one chunk. The socket lives on a thread of the
// link's own, like the serial adapter's port.
//
// A connection the device server drops does not close the link: it reconnects (see
// NetWorker) and says so with connectionDropped and connectionRestored; meanwhile requests go
// unanswered. Line settings matter to rfc2217:// alone, which sends them to the device server
// on connecting and whenever they change.
class NetLink : public SerialLink {
    Q_OBJECT
  public:
    explicit NetLink(QObject *parent = nullptr);
    ~NetLink() override;

    void setCommName(const QString &name) override { m_commName = name; }
    QString commName() const override { return m_commName; }
    void setBaudRate(uint32_t baud) override;
    uint32_t baudRate() const override { return m_settings.baud; }
    void setFormat(Parity parity, StopBits stopBits) override;
    Parity parity() const override { return m_settings.parity; }
    StopBits stopBits() const override { return m_settings.stopBits; }

    // NotFound for a host that cannot be found or a name that is no network address,
    // SetupFailed for a refused or timed out connection (lastFault tells which).
    OpenError open() override;
    void close() override;
    bool isOpen() const override;
    bool transmit(const uint8_t *bytes, uint16_t length) override;
    QString openFailureText() const override;
    QString transportName() const override;
    QByteArray lastWireFrame() const override { return m_lastWire; }

    // How long open waits for the connection (NetWorker::kConnectTimeoutMs unless set).
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    int connectTimeoutMs() const { return m_connectTimeoutMs; }

    NetFault lastFault() const { return m_worker->lastFault(); }
    bool connected() const { return m_open && m_worker->isConnected(); }
    std::optional<NetAddress> address() const { return ParseNetAddress(m_commName); }

  private:
    void applyToOpenLink();

    QString m_commName;
    LineSettings m_settings;
    bool m_open = false;
    NetFault m_openFault = NetFault::None;
    quint64 m_session = 0;
    std::optional<NetAddress> m_address; // of the connection open
    uint16_t m_transaction = 0;
    int m_connectTimeoutMs = NetWorker::kConnectTimeoutMs;
    QByteArray m_lastWire;
    std::shared_ptr<ChunkBacklog> m_backlog = std::make_shared<ChunkBacklog>();
    QThread m_thread;
    NetWorker *m_worker;
};

// The operator's words for a fault of the connection to address; a timed out one names the
// time waited ("3 秒", "0.3 秒").
QString NetFaultText(NetFault fault, const NetAddress &address,
                     int connectTimeoutMs = NetWorker::kConnectTimeoutMs);

} // namespace tc
