#pragma once
#include "net/mbap_codec.h"
#include "net/net_address.h"
#include "net/reply_framer.h"
#include "net/telnet_codec.h"
#include "serial/chunk_outlet.h"
#include "serial/line_settings.h"
#include "serial/serial_link.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>

#include <atomic>
#include <memory>

class QTcpSocket;
class QTimer;

namespace tc {

// An RTU frame as the transport puts it on the wire: as it is (tcp), with every 0xFF doubled
// (rfc2217), or as MBAP header and PDU with transaction (mbtcp).
QByteArray WireFrame(Transport transport, const QByteArray &rtuFrame, uint16_t transaction);

// Why a connection could not be made or was lost.
enum class NetFault { None, HostNotFound, Refused, TimedOut, Dropped, Other };

// The I/O side of NetLink, on the link's own thread like the serial worker: the socket, the
// reply framing of its stream (by length or silence, or by MBAP header), the Telnet side of
// RFC 2217 and the reconnection after the device server dropped the connection.
//
// Reconnection: while the link is open and the connection is gone, it is tried again after
// 0.5, 1, 2, 4 and then every 5 s. Bytes handed over meanwhile are dropped, so the panel's
// requests go unanswered as on a silent serial line.
class NetWorker : public QObject {
    Q_OBJECT
  public:
    // backlog: the bound on chunks under way to the link's owning thread, shared with it.
    explicit NetWorker(std::shared_ptr<ChunkBacklog> backlog, QObject *parent = nullptr);
    ~NetWorker() override;

    // Connects within timeoutMs (blocking the worker's thread).
    OpenError openConnection(const NetAddress &address, const LineSettings &settings,
                             quint64 session, int timeoutMs = kConnectTimeoutMs);
    void closeConnection();
    void applyLineSettings(const LineSettings &settings);
    // rtuFrame as wire carries it (made by WireFrame); transaction: its MBAP transaction id.
    void write(const QByteArray &rtuFrame, const QByteArray &wire, uint16_t transaction);

    NetFault lastFault() const { return m_lastFault.load(); }
    bool isOpen() const { return m_open.load(); }
    bool isConnected() const { return m_connected.load(); }

    static constexpr int kConnectTimeoutMs = 3000;

  signals:
    void chunkReceived(quint64 session, const QByteArray &bytes, qint64 firstByteUs);
    // Chunks were dropped on their way (see ChunkBacklog::noticeDue).
    void dropsNoticed(quint64 session);
    // The first byte of a chunk the framer holds open, before it is complete.
    void bytesArriving(quint64 session, qint64 firstByteUs);
    void connectionDropped(quint64 session);
    void connectionRestored(quint64 session);

  private:
    void readAvailable();
    void silenceElapsed();
    void deliverCompleted(int64_t nowUs);
    void closeOpenChunk(int64_t nowUs);
    void handOn(const QByteArray &bytes, int64_t firstByteUs);
    void armSilenceTimer(int64_t nowUs);
    void socketError(QAbstractSocket::SocketError error);
    void socketConnected();
    void socketDisconnected();
    void scheduleReconnect();
    void reconnect();
    void startSession();
    static NetFault FaultOf(QAbstractSocket::SocketError error);

    QTcpSocket *m_socket;
    QTimer *m_silence;
    QTimer *m_retry;
    ReplyFramer m_framer;
    std::shared_ptr<ChunkBacklog> m_backlog;
    ChunkOutlet m_outlet;
    TelnetCodec m_telnet;
    MbapCodec m_mbap;
    NetAddress m_address;
    LineSettings m_settings;
    quint64 m_session = 0;
    int m_retries = 0;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_connected{false};
    std::atomic<NetFault> m_lastFault{NetFault::None};
};

} // namespace tc
