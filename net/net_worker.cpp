/*
 * Owns the TCP socket and turns its byte stream into reply chunks, on a thread whose event loop
 * drives the slots. Received bytes go either through the MBAP codec or, after Telnet decoding for
 * rfc2217, into the framer, which closes a chunk by length or by silence; a single-shot timer
 * wakes it for the silence. Finished chunks pass the shared backlog before they are emitted. Two
 * flags steer the rest: m_open says the link is wanted, m_connected that the socket is usable, and
 * open without connected is the state in which reconnection runs.
 */
#include "net/net_worker.h"

#include "serial/line_clock.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace tc {
namespace {

constexpr int kRetryDelaysMs[] = {500, 1000, 2000, 4000, 5000};

} // namespace

QByteArray WireFrame(Transport transport, const QByteArray &rtuFrame, uint16_t transaction) {
    switch (transport) {
    case Transport::RawTcp:
        return rtuFrame;
    case Transport::Rfc2217:
        return TelnetCodec::data(rtuFrame);
    case Transport::ModbusTcp:
        return MbapCodec::Request(rtuFrame, transaction);
    }
    return rtuFrame;
}

// The socket and timers are children of the worker, so moveToThread takes them along. m_outlet
// gets its pointer from the member m_backlog, as the parameter has been moved from by then; this
// relies on m_backlog being declared before m_outlet.
NetWorker::NetWorker(std::shared_ptr<ChunkBacklog> backlog, QObject *parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_silence(new QTimer(this)),
      m_retry(new QTimer(this)), m_backlog(std::move(backlog)), m_outlet(m_backlog.get()) {
    m_silence->setSingleShot(true);
    m_silence->setTimerType(Qt::PreciseTimer);
    m_retry->setSingleShot(true);
    connect(m_socket, &QTcpSocket::readyRead, this, &NetWorker::readAvailable);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &NetWorker::socketError);
    connect(m_socket, &QTcpSocket::connected, this, &NetWorker::socketConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &NetWorker::socketDisconnected);
    connect(m_silence, &QTimer::timeout, this, &NetWorker::silenceElapsed);
    connect(m_retry, &QTimer::timeout, this, &NetWorker::reconnect);
}

NetWorker::~NetWorker() = default;

NetFault NetWorker::FaultOf(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return NetFault::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return NetFault::Refused;
    case QAbstractSocket::SocketTimeoutError:
        return NetFault::TimedOut;
    case QAbstractSocket::RemoteHostClosedError:
        return NetFault::Dropped;
    default:
        return NetFault::Other;
    }
}

OpenError NetWorker::openConnection(const NetAddress &address, const LineSettings &settings,
                                    quint64 session, int timeoutMs) {
    if (m_open)
        return OpenError::AlreadyOpen;
    m_address = address;
    m_settings = settings;
    m_session = session;
    m_lastFault = NetFault::None;
    m_socket->abort();
    m_socket->connectToHost(address.host, address.port);
    if (!m_socket->waitForConnected(timeoutMs)) {
        // waitForConnected gives SocketTimeoutError when the time is up.
        m_lastFault = FaultOf(m_socket->error());
        m_socket->abort();
        return m_lastFault == NetFault::HostNotFound ? OpenError::NotFound : OpenError::SetupFailed;
    }
    m_open = true;
    m_retries = 0;
    // socketConnected ran inside waitForConnected, before m_open was set: start here.
    startSession();
    return OpenError::None;
}

// Runs for the first connection and for each reconnection. It clears the framing state so that
// bytes of the old stream cannot join the new one, and repeats the Telnet greeting and line
// settings, which the device server is sent per connection.
void NetWorker::startSession() {
    m_connected = true;
    // Turns off Nagle's algorithm, so a short request is not held back to be merged with later
    // data.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_framer.reset();
    m_outlet.reset();
    m_mbap.reset();
    m_telnet.reset();
    if (m_address.transport == Transport::Rfc2217)
        m_socket->write(m_telnet.greeting() + TelnetCodec::lineSettings(m_settings));
}

void NetWorker::closeConnection() {
    // Both flags go down before the abort, because the disconnected signal it can raise would
    // otherwise be taken for a drop and start a reconnection.
    m_open = false;
    m_connected = false;
    m_retry->stop();
    m_silence->stop();
    m_framer.reset();
    m_outlet.reset();
    m_socket->abort();
}

void NetWorker::applyLineSettings(const LineSettings &settings) {
    // Stored even while disconnected: startSession sends the stored settings once the connection
    // is back.
    m_settings = settings;
    if (m_connected && m_address.transport == Transport::Rfc2217)
        m_socket->write(TelnetCodec::lineSettings(settings));
}

void NetWorker::write(const QByteArray &rtuFrame, const QByteArray &wire, uint16_t transaction) {
    if (!m_connected)
        return;
    // MBAP replies are matched by transaction id, so this path leaves the framer alone. On either
    // path the expected reply is set before the request is written.
    if (m_address.transport == Transport::ModbusTcp) {
        m_mbap.expect(transaction);
    } else {
        closeOpenChunk(LineClockUs());
        m_framer.expectReplyTo(reinterpret_cast<const uint8_t *>(rtuFrame.constData()),
                               std::size_t(rtuFrame.size()));
    }
    m_socket->write(wire);
}

// A request goes out: the bytes that came before it are no answer to it, and end their chunk
// now instead of running on into its answer (whose length would be counted from their start).
void NetWorker::closeOpenChunk(int64_t nowUs) {
    // Polling at the deadline or later makes the framer treat the silence as over: with now at
    // 3200 and the deadline at 5000 it is polled at 5000.
    if (m_framer.hasOpenChunk())
        deliverCompleted(std::max(nowUs, m_framer.deadlineUs()));
    m_outlet.cut();
    m_silence->stop();
}

void NetWorker::handOn(const QByteArray &bytes, int64_t firstByteUs) {
    // Bytes admitted here are taken off the backlog by NetLink when the signal arrives. A refused
    // chunk is not emitted; the callers then ask noticeDue whether to report the loss.
    if (m_backlog->admit(std::size_t(bytes.size())))
        emit chunkReceived(m_session, bytes, firstByteUs);
}

void NetWorker::readAvailable() {
    const int64_t now = LineClockUs();
    QByteArray bytes = m_socket->readAll();
    if (m_address.transport == Transport::ModbusTcp) {
        for (const MbapCodec::Reply &reply : m_mbap.take(bytes))
            handOn(reply.rtu, now);
        if (m_backlog->noticeDue())
            emit dropsNoticed(m_session);
        return;
    }
    if (m_address.transport == Transport::Rfc2217) {
        bytes = m_telnet.take(bytes);
        const QByteArray answer = m_telnet.reply();
        if (!answer.isEmpty())
            m_socket->write(answer);
    }
    // Must be worked out before feed, which changes the framer's state. An open chunk past its
    // deadline counts as ended, so these bytes start a new one. Telnet negotiation alone leaves
    // bytes empty and announces nothing.
    const bool opening =
        !bytes.isEmpty() && (!m_framer.hasOpenChunk() || now >= m_framer.deadlineUs());
    m_framer.feed(reinterpret_cast<const uint8_t *>(bytes.constData()), std::size_t(bytes.size()),
                  now);
    // Whoever waits for an answer is told it is coming, before a reply still short of its
    // length waits out the silence.
    if (opening)
        emit bytesArriving(m_session, now);
    deliverCompleted(now);
    armSilenceTimer(now);
}

void NetWorker::silenceElapsed() {
    // If the timer fires with the deadline still ahead, the chunk stays open and the timer is
    // armed again for the rest.
    const int64_t now = LineClockUs();
    deliverCompleted(now);
    armSilenceTimer(now);
}

void NetWorker::deliverCompleted(int64_t nowUs) {
    for (const ReplyFramer::Chunk &c : m_framer.poll(nowUs))
        if (m_outlet.pass(c))
            handOn(QByteArray(reinterpret_cast<const char *>(c.bytes.data()),
                              qsizetype(c.bytes.size())),
                   c.firstByteUs);
    if (m_backlog->noticeDue())
        emit dropsNoticed(m_session);
}

void NetWorker::armSilenceTimer(int64_t nowUs) {
    if (!m_framer.hasOpenChunk()) {
        m_silence->stop();
        return;
    }
    const int64_t waitUs = m_framer.deadlineUs() - nowUs;
    // Rounded up to whole milliseconds, so the timer is not set short of the deadline: 1500 us
    // gives 2 ms, where rounding down would give 1.
    m_silence->start(waitUs <= 0 ? 0 : int((waitUs + 999) / 1000));
}

void NetWorker::socketError(QAbstractSocket::SocketError error) {
    // Errors of the first connection attempt arrive here from inside waitForConnected with m_open
    // still false; openConnection handles those itself.
    if (!m_open)
        return;
    m_lastFault = FaultOf(error);
    // A failed reconnection attempt: try again later. A lost connection ends in
    // socketDisconnected, which does the same.
    if (!m_connected && m_socket->state() == QAbstractSocket::UnconnectedState)
        scheduleReconnect();
}

void NetWorker::socketConnected() {
    if (!m_open || m_connected)
        return;
    // The next drop starts again from the shortest delay.
    m_retries = 0;
    startSession();
    emit connectionRestored(m_session);
}

void NetWorker::socketDisconnected() {
    if (!m_open || !m_connected)
        return;
    m_connected = false;
    m_lastFault = NetFault::Dropped;
    // Bytes of a reply cut off by the drop are delivered as they are, as a serial line would.
    deliverCompleted(m_framer.deadlineUs());
    m_outlet.cut();
    m_silence->stop();
    m_framer.reset();
    emit connectionDropped(m_session);
    scheduleReconnect();
}

void NetWorker::scheduleReconnect() {
    // A pending retry is left alone, so two calls for one failure neither restart the wait nor
    // advance the delay twice.
    if (!m_open || m_retry->isActive())
        return;
    const int last = int(std::size(kRetryDelaysMs)) - 1;
    m_retry->start(kRetryDelaysMs[std::min(m_retries, last)]);
    ++m_retries;
}

void NetWorker::reconnect() {
    if (!m_open || m_connected)
        return;
    // Clears what is left of the previous attempt. The new one does not block: it ends in
    // socketConnected or in socketError, which schedules the next try.
    m_socket->abort();
    m_socket->connectToHost(m_address.host, m_address.port);
}

} // namespace tc

#include "moc_net_worker.cpp"
