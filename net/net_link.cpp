/*
 * Runs a network connection for the line master's thread while the socket work happens in a
 * NetWorker on a second thread. Opening and closing wait for the worker; frames and changed line
 * settings are queued to it, so they reach it in the order they were issued. Its reports come back
 * as queued signals carrying the session number they were made under, and are passed on only while
 * that session is the open one. The chunk backlog is shared by both threads: the worker admits
 * bytes to it and this side takes them off again.
 */
#include "net/net_link.h"

namespace tc {

NetLink::NetLink(QObject *parent) : SerialLink(parent), m_worker(new NetWorker(m_backlog)) {
    m_thread.setObjectName(QStringLiteral("network I/O"));
    m_worker->moveToThread(&m_thread);
    // The worker has no parent, because an object with one cannot be moved to another thread. It
    // is therefore deleted through the thread's finished signal.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Reports of an earlier opening, still queued when it closed, are dropped by session.
    connect(m_worker, &NetWorker::chunkReceived, this,
            [this](quint64 session, const QByteArray &bytes, qint64 firstByteUs) {
                // Both calls come before the session check: bytes of a stale chunk were admitted
                // too and must leave the backlog, and drops of an earlier session must not be
                // reported under a later one.
                m_backlog->taken(std::size_t(bytes.size()));
                const DroppedBytes dropped = m_backlog->takeDropped();
                if (!m_open || session != m_session)
                    return;
                if (dropped.any())
                    emit receiveOverflow(dropped.chunks, dropped.bytes);
                emit receiveData(this, bytes, firstByteUs);
            });
    connect(m_worker, &NetWorker::dropsNoticed, this, [this](quint64 session) {
        const DroppedBytes dropped = m_backlog->takeDropped();
        if (m_open && session == m_session && dropped.any())
            emit receiveOverflow(dropped.chunks, dropped.bytes);
    });
    connect(m_worker, &NetWorker::bytesArriving, this, [this](quint64 session, qint64 firstByteUs) {
        if (m_open && session == m_session)
            emit bytesArriving(firstByteUs);
    });
    connect(m_worker, &NetWorker::connectionDropped, this, [this](quint64 session) {
        if (m_open && session == m_session)
            emit connectionDropped();
    });
    connect(m_worker, &NetWorker::connectionRestored, this, [this](quint64 session) {
        if (m_open && session == m_session)
            emit connectionRestored();
    });
    m_thread.start();
}

// The order matters: close makes a blocking call that needs the worker's event loop still running,
// so quit comes after it. The wait keeps the QThread from being destroyed while it runs.
NetLink::~NetLink() {
    close();
    m_thread.quit();
    m_thread.wait();
}

void NetLink::setBaudRate(uint32_t baud) {
    if (baud == m_settings.baud)
        return;
    m_settings.baud = baud;
    applyToOpenLink();
}

void NetLink::setFormat(Parity parity, StopBits stopBits) {
    if (parity == m_settings.parity && stopBits == m_settings.stopBits)
        return;
    m_settings.parity = parity;
    m_settings.stopBits = stopBits;
    applyToOpenLink();
}

void NetLink::applyToOpenLink() {
    // With the link closed the new settings just stay in m_settings, and the next open hands them
    // over.
    if (!m_open)
        return;
    const LineSettings settings = m_settings;
    NetWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, settings] { worker->applyLineSettings(settings); }, Qt::QueuedConnection);
}

OpenError NetLink::open() {
    if (m_open)
        return OpenError::AlreadyOpen;
    const std::optional<NetAddress> address = ParseNetAddress(m_commName);
    if (!address) {
        m_openFault = NetFault::HostNotFound;
        return OpenError::NotFound;
    }
    const quint64 session = ++m_session;
    const LineSettings settings = m_settings;
    NetWorker *worker = m_worker;
    OpenError result = OpenError::SetupFailed;
    const int timeoutMs = m_connectTimeoutMs;
    // The blocking call makes it valid to write result by reference, and holds the caller for up
    // to the connect timeout. Called from the worker's own thread it would deadlock.
    QMetaObject::invokeMethod(
        worker,
        [&result, worker, address, settings, session, timeoutMs] {
            result = worker->openConnection(*address, settings, session, timeoutMs);
        },
        Qt::BlockingQueuedConnection);
    m_open = result == OpenError::None;
    m_openFault = m_worker->lastFault();
    m_address = address;
    m_transaction = 0;
    m_lastWire.clear();
    return result;
}

void NetLink::close() {
    if (!m_open)
        return;
    // Clearing the flag and moving the session on before the worker is told makes reports already
    // queued stale, even if the link is opened again before they are handled.
    m_open = false;
    ++m_session;
    NetWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->closeConnection(); }, Qt::BlockingQueuedConnection);
}

// Stays true while the worker is reconnecting, since a dropped connection does not clear the
// worker's open flag.
bool NetLink::isOpen() const { return m_open && m_worker->isOpen(); }

bool NetLink::transmit(const uint8_t *bytes, uint16_t length) {
    if (length == 0 || bytes == nullptr || !isOpen())
        return false;
    // A deep copy, so the caller may reuse its buffer at once. The result true means queued, not
    // sent: the worker discards the frame if it is disconnected by then.
    const QByteArray copy(reinterpret_cast<const char *>(bytes), length);
    // The first frame after an open has number 1, and after 65535 the count wraps to 0. It
    // advances for the other transports too, which ignore it.
    const uint16_t transaction = ++m_transaction;
    const QByteArray wire = WireFrame(m_address->transport, copy, transaction);
    m_lastWire = wire;
    NetWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, copy, wire, transaction] { worker->write(copy, wire, transaction); },
        Qt::QueuedConnection);
    return true;
}

QString NetLink::transportName() const {
    return m_address ? QString::fromLatin1(TransportName(m_address->transport)) : QString();
}

QString NetLink::openFailureText() const {
    // Parsed afresh from the name, because an open that fails on the name returns before it sets
    // m_address.
    const std::optional<NetAddress> a = ParseNetAddress(m_commName);
    if (!a)
        return QStringLiteral("%1 不是网络地址。").arg(m_commName);
    return NetFaultText(m_openFault, *a, m_connectTimeoutMs);
}

QString NetFaultText(NetFault fault, const NetAddress &address, int connectTimeoutMs) {
    const QString where = AddressText(address);
    switch (fault) {
    case NetFault::None:
        return {};
    case NetFault::HostNotFound:
        return QStringLiteral("找不到主机 %1：请检查主机名或 IP 地址。").arg(address.host);
    case NetFault::Refused:
        return QStringLiteral("%1 拒绝连接：该端口上没有串口服务器在监听。").arg(where);
    case NetFault::TimedOut:
        return QStringLiteral("连接 %1 超时（%2 秒内无响应）：请检查地址和网络。")
            .arg(where)
            .arg(QString::number(connectTimeoutMs / 1000.0));
    case NetFault::Dropped:
        return QStringLiteral("串口服务器 %1 断开了连接，正在重新连接。").arg(where);
    case NetFault::Other:
        return QStringLiteral("无法连接 %1。").arg(where);
    }
    return {};
}

} // namespace tc

#include "moc_net_link.cpp"
