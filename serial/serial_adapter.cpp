/*
 * Drives a serial port through a worker living on its own I/O thread. Opening, closing and
 * changing settings wait until the worker has done them, so they must not be called from that
 * thread, where they would deadlock; sending is only queued. What the worker reports comes back as
 * signals tagged with a session number, and reports from an earlier session are not passed on.
 */
#include "serial/serial_adapter.h"

#include "serial/port_names.h"
#include "serial/serial_worker.h"

namespace tc {

SerialAdapter::SerialAdapter(QObject *parent)
    : SerialLink(parent), m_worker(new SerialWorker(m_backlog)) {
    m_thread.setObjectName(QStringLiteral("serial I/O"));
    // The worker has no parent because Qt cannot move an object that has one; it is deleted
    // through the thread's finished signal instead.
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SerialWorker::chunkReceived, this, &SerialAdapter::takeChunk);
    connect(m_worker, &SerialWorker::chunkStarted, this, &SerialAdapter::takeChunkStart);
    connect(m_worker, &SerialWorker::portLost, this, &SerialAdapter::takePortLost);
    connect(m_worker, &SerialWorker::dropsNoticed, this, &SerialAdapter::takeDrops);
    m_thread.start();
}

SerialAdapter::~SerialAdapter() {
    // Closing comes before quit() because its blocking call needs the worker's event loop still
    // running.
    close();
    m_thread.quit();
    m_thread.wait();
}

void SerialAdapter::setCommName(const QString &name) { m_commName = name; }

void SerialAdapter::setBaudRate(uint32_t baud) {
    if (baud == m_settings.baud)
        return;
    m_settings.baud = baud;
    applyToOpenPort();
}

void SerialAdapter::setFormat(Parity parity, StopBits stopBits) {
    if (parity == m_settings.parity && stopBits == m_settings.stopBits)
        return;
    m_settings.parity = parity;
    m_settings.stopBits = stopBits;
    applyToOpenPort();
}

void SerialAdapter::applyToOpenPort() {
    // With no open port the settings are just stored, and the next open() hands them over.
    if (!isOpen())
        return;
    const LineSettings settings = m_settings;
    SerialWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, settings] { worker->applyLineSettings(settings); },
        Qt::BlockingQueuedConnection);
}

OpenError SerialAdapter::open() {
    if (isOpen())
        return OpenError::AlreadyOpen;
    // A new session: chunks and losses still queued from an earlier opening are dropped.
    m_open = false;
    const quint64 session = ++m_session;
    const QString path = DevicePathForPortName(m_commName);
    const LineSettings settings = m_settings;
    SerialWorker *worker = m_worker;
    OpenError result = OpenError::SetupFailed;
    int sysErrno = 0;
    // The locals can be captured by reference because the blocking call returns only after the
    // lambda has run.
    QMetaObject::invokeMethod(
        worker,
        [&result, &sysErrno, worker, path, settings, session] {
            result = worker->openPort(path, settings, session);
            sysErrno = worker->lastOpenErrno();
        },
        Qt::BlockingQueuedConnection);
    m_open = result == OpenError::None;
    m_lastOpenErrno = sysErrno;
    return result;
}

void SerialAdapter::close() {
    if (!m_open)
        return;
    // Cleared before the worker is told, so chunks already queued are ignored when they arrive.
    m_open = false;
    ++m_session;
    SerialWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->closePort(); }, Qt::BlockingQueuedConnection);
}

bool SerialAdapter::isOpen() const { return m_open && m_worker->isPortOpen(); }

bool SerialAdapter::transmit(const uint8_t *bytes, uint16_t length) {
    if (length == 0 || bytes == nullptr || !isOpen())
        return false;
    // The worker writes later, when the caller's buffer may be gone, so it gets its own copy. True
    // means queued, not sent.
    const QByteArray copy(reinterpret_cast<const char *>(bytes), length);
    SerialWorker *worker = m_worker;
    // Queued calls to one receiver run in the order they were made, so blocks go out in order.
    QMetaObject::invokeMethod(
        worker, [worker, copy] { worker->write(copy); }, Qt::QueuedConnection);
    return true;
}

LineSettings SerialAdapter::requestedLineSettings() const {
    return m_worker->requestedLineSettings();
}

int SerialAdapter::lineSettingsApplyCount() const { return m_worker->applyCount(); }

void SerialAdapter::takeChunk(quint64 session, const QByteArray &bytes, qint64 firstByteUs) {
    // Done before the session check: a stale chunk must give back its place too, or the backlog
    // would stay partly full for later sessions.
    m_backlog->taken(std::size_t(bytes.size()));
    const DroppedBytes dropped = m_backlog->takeDropped();
    if (!m_open || session != m_session)
        return;
    if (dropped.any())
        emit receiveOverflow(dropped.chunks, dropped.bytes);
    emit receiveData(this, bytes, firstByteUs);
}

void SerialAdapter::takeDrops(quint64 session) {
    // Taking the counts also lets the next notice be raised, so it happens even for a stale
    // session. They may be zero when a chunk delivered earlier already reported them.
    const DroppedBytes dropped = m_backlog->takeDropped();
    if (m_open && session == m_session && dropped.any())
        emit receiveOverflow(dropped.chunks, dropped.bytes);
}

void SerialAdapter::setChunkSilenceUs(int64_t silenceUs) {
    SerialWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, silenceUs] { worker->setChunkSilenceUs(silenceUs); },
        Qt::BlockingQueuedConnection);
}

void SerialAdapter::takeChunkStart(quint64 session, qint64 firstByteUs) {
    if (!m_open || session != m_session)
        return;
    emit bytesArriving(firstByteUs);
}

void SerialAdapter::takePortLost(quint64 session) {
    if (!m_open || session != m_session)
        return;
    // Cleared before the signal, so a slot that reacts to it already finds the port closed and may
    // call open().
    m_open = false;
    emit portLost();
}

} // namespace tc

#include "moc_serial_adapter.cpp"
