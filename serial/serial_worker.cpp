#include "serial/serial_worker.h"

#include "serial/line_clock.h"

#include <QFile>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tc {
namespace {

QSerialPort::Parity ToQt(Parity p) {
    switch (p) {
    case Parity::None:
        return QSerialPort::NoParity;
    case Parity::Odd:
        return QSerialPort::OddParity;
    case Parity::Even:
        return QSerialPort::EvenParity;
    case Parity::Mark:
        return QSerialPort::MarkParity;
    case Parity::Space:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits ToQt(StopBits s) {
    return s == StopBits::Two ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

// QSerialPort names most failures by text only, so the error number comes from opening the
// device once more the way it does: EIO for a ttyS without a UART behind it, ENOTTY for a
// file that is no terminal. 0 when that open succeeds on a terminal.
int ProbeOpenErrno(const QByteArray &native) {
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::isatty(fd) ? 0 : ENOTTY;
    ::close(fd);
    return result;
}

} // namespace

SerialWorker::SerialWorker(std::shared_ptr<ChunkBacklog> backlog, QObject *parent)
    : QObject(parent), m_port(new QSerialPort(this)), m_silence(new QTimer(this)),
      m_backlog(std::move(backlog)), m_outlet(m_backlog.get()) {
    m_silence->setSingleShot(true);
    m_silence->setTimerType(Qt::PreciseTimer);
    m_port->setReadBufferSize(0);

    connect(m_port, &QSerialPort::readyRead, this, &SerialWorker::readAvailable);
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialWorker::handleError);
    connect(m_silence, &QTimer::timeout, this, &SerialWorker::silenceElapsed);
}

SerialWorker::~SerialWorker() = default;

OpenError SerialWorker::openPort(const QString &path, const LineSettings &settings,
                                 quint64 session) {
    m_lastOpenErrno = 0;
    if (m_port->isOpen())
        return OpenError::AlreadyOpen;
    if (path.isEmpty()) {
        m_lastOpenErrno = ENOENT;
        return OpenError::NotFound;
    }

    // QSerialPort applies its stored settings while opening and gives up the open when the
    // driver refuses one, so it opens with settings every device takes; the chosen ones follow,
    // where a refusal is harmless.
    m_port->setPortName(path);
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite))
        return classifyOpenFailure(path);

    m_session = session;
    m_chunker.reset();
    m_outlet.reset();
    m_portOpen = true;
    applyLineSettings(settings);
    m_port->clear(QSerialPort::AllDirections);
    m_port->clearError();
    return OpenError::None;
}

OpenError SerialWorker::classifyOpenFailure(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    switch (m_port->error()) {
    case QSerialPort::DeviceNotFoundError: {
        // ENOENT for a path that is not there; a node without its device gives ENODEV/ENXIO.
        struct stat st {};
        if (::stat(native.constData(), &st) != 0) {
            m_lastOpenErrno = errno;
        } else {
            const int probed = ProbeOpenErrno(native);
            m_lastOpenErrno = probed != 0 ? probed : ENODEV;
        }
        return OpenError::NotFound;
    }
    case QSerialPort::PermissionError:
        // Qt reports a device held by another program (its lock file, TIOCEXCL) and a device
        // without access rights alike.
        if (::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
            m_lastOpenErrno = EACCES;
            return OpenError::PermissionDenied;
        }
        m_lastOpenErrno = EBUSY;
        return OpenError::Busy;
    case QSerialPort::OpenError:
        return OpenError::AlreadyOpen;
    default:
        m_lastOpenErrno = ProbeOpenErrno(native);
        return OpenError::SetupFailed;
    }
}

void SerialWorker::closePort() {
    if (!m_port->isOpen()) {
        m_portOpen = false;
        return;
    }
    m_port->clear(QSerialPort::AllDirections);
    shutDownPort();
}

void SerialWorker::shutDownPort() {
    m_portOpen = false;
    m_silence->stop();
    m_chunker.reset();
    m_outlet.reset();
    m_port->close();
}

// The silence that ends a frame at baud: 3.5 characters of 11 bits, 1.75 ms above 19200.
static int64_t FrameSilenceUs(uint32_t baud) {
    if (baud == 0 || baud > 19200)
        return 1'750;
    return int64_t{11} * 3'500'000 / baud;
}

void SerialWorker::applyLineSettings(const LineSettings &settings) {
    m_chunker.setSettleUs(FrameSilenceUs(settings.baud));
    {
        QMutexLocker lock(&m_askedLock);
        m_asked = settings;
        ++m_applyCount;
    }
    if (!m_port->isOpen())
        return;
    m_applying = true;
    m_port->setDataBits(QSerialPort::Data8);
    // A rate of 0 would be B0 to termios, which hangs up the line instead of setting a speed.
    if (settings.baud > 0 && settings.baud <= uint32_t(std::numeric_limits<qint32>::max()))
        m_port->setBaudRate(qint32(settings.baud));
    m_port->setParity(ToQt(settings.parity));
    m_port->setStopBits(ToQt(settings.stopBits));
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->setDataTerminalReady(true);
    m_port->setRequestToSend(true);
    m_port->clearError();
    m_applying = false;
}

void SerialWorker::setChunkSilenceUs(int64_t silenceUs) {
    m_chunker = ReplyFramer(silenceUs, std::size_t{kMaxChunkBytes});
    m_chunker.setSettleUs(FrameSilenceUs(requestedLineSettings().baud));
}

void SerialWorker::write(const QByteArray &bytes) {
    if (!m_port->isOpen())
        return;
    closeOpenChunk(LineClockUs());
    m_chunker.expectReplyTo(reinterpret_cast<const uint8_t *>(bytes.constData()),
                            std::size_t(bytes.size()));
    m_port->write(bytes);
}

// A request goes out: the bytes that came before it are no answer to it, and end their chunk
// now instead of running on into its answer.
void SerialWorker::closeOpenChunk(int64_t nowUs) {
    if (m_chunker.hasOpenChunk())
        deliverCompleted(std::max(nowUs, m_chunker.deadlineUs()));
    m_outlet.cut();
    m_silence->stop();
}

LineSettings SerialWorker::requestedLineSettings() const {
    QMutexLocker lock(&m_askedLock);
    return m_asked;
}

int SerialWorker::applyCount() const {
    QMutexLocker lock(&m_askedLock);
    return m_applyCount;
}

void SerialWorker::readAvailable() {
    const int64_t now = LineClockUs();
    const QByteArray bytes = m_port->readAll();
    // The silence of the open chunk may have passed already: it is delivered first.
    deliverCompleted(now);
    const bool starting = !m_chunker.hasOpenChunk() && !bytes.isEmpty();
    if (starting)
        emit chunkStarted(m_session, now);
    m_chunker.feed(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), now);
    deliverCompleted(now);
    armSilenceTimer(now);
}

void SerialWorker::silenceElapsed() {
    const int64_t now = LineClockUs();
    deliverCompleted(now);
    armSilenceTimer(now);
}

void SerialWorker::deliverCompleted(int64_t nowUs) {
    for (const SilenceChunker::Chunk &c : m_chunker.poll(nowUs))
        if (m_outlet.pass(c))
            handOn(c);
    if (m_backlog->noticeDue())
        emit dropsNoticed(m_session);
}

void SerialWorker::handOn(const SilenceChunker::Chunk &c) {
    if (!m_backlog->admit(c.bytes.size()))
        return;
    emit chunkReceived(
        m_session,
        QByteArray(reinterpret_cast<const char *>(c.bytes.data()), qsizetype(c.bytes.size())),
        c.firstByteUs);
}

void SerialWorker::armSilenceTimer(int64_t nowUs) {
    if (!m_chunker.hasOpenChunk()) {
        m_silence->stop();
        return;
    }
    // Rounded up, so the timer never fires before the silence is over; if it does anyway,
    // silenceElapsed finds the chunk still open and arms it again.
    const int64_t waitUs = m_chunker.deadlineUs() - nowUs;
    m_silence->start(waitUs <= 0 ? 0 : int((waitUs + 999) / 1000));
}

void SerialWorker::handleError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    if (m_applying || !m_portOpen)
        return;
    // A vanished device (adapter pulled, pseudo-terminal master closed) keeps raising
    // ReadError/ResourceError as long as the port stays open, about 700,000 times a second;
    // closing it here is the only way to stop that.
    shutDownPort();
    emit portLost(m_session);
}

} // namespace tc

#include "moc_serial_worker.cpp"
