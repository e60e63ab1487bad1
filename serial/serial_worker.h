#pragma once
#include "serial/chunk_outlet.h"
#include "serial/line_settings.h"
#include "serial/reply_framer.h"
#include "serial/serial_link.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <atomic>
#include <memory>

class QTimer;

namespace tc {

// The I/O side of SerialAdapter. It lives on the adapter's own thread and owns the QSerialPort
// and the silence timer there, so received bytes are stamped and cut into chunks while the
// user-interface thread sits in one of the panel's blocking pauses. A chunk ends when the
// reply the last request asks for is complete (its length is known from the request), or
// after the silence, whichever comes first.
//
// openPort, closePort, applyLineSettings and write must run on the worker's thread (the
// adapter calls them through queued or blocking-queued invocations). isPortOpen,
// requestedLineSettings and applyCount may be called from any thread.
class SerialWorker : public QObject {
    Q_OBJECT
  public:
    // backlog: the bound on chunks under way to the owning thread, shared with it.
    explicit SerialWorker(std::shared_ptr<ChunkBacklog> backlog, QObject *parent = nullptr);
    ~SerialWorker() override;

    // session tags every chunk and loss reported for this opening, so the adapter can drop
    // reports that were still queued when it closed the port.
    OpenError openPort(const QString &path, const LineSettings &settings, quint64 session);
    void closePort();
    // The system's error number behind the last failed openPort, 0 after a success.
    int lastOpenErrno() const { return m_lastOpenErrno; }
    void applyLineSettings(const LineSettings &settings);
    // The silence that ends a chunk from now on (kChunkSilenceMs unless set).
    void setChunkSilenceUs(int64_t silenceUs);
    void write(const QByteArray &bytes);

    bool isPortOpen() const { return m_portOpen.load(); }
    LineSettings requestedLineSettings() const;
    int applyCount() const;

  signals:
    void chunkReceived(quint64 session, const QByteArray &bytes, qint64 firstByteUs);
    // Chunks were dropped on their way (see ChunkBacklog::noticeDue).
    void dropsNoticed(quint64 session);
    void chunkStarted(quint64 session, qint64 firstByteUs);
    void portLost(quint64 session);

  private:
    void readAvailable();
    void silenceElapsed();
    void handleError(QSerialPort::SerialPortError error);
    void deliverCompleted(int64_t nowUs);
    void closeOpenChunk(int64_t nowUs);
    void handOn(const SilenceChunker::Chunk &chunk);
    void armSilenceTimer(int64_t nowUs);
    void shutDownPort();
    OpenError classifyOpenFailure(const QString &path);

    QSerialPort *m_port;
    QTimer *m_silence;
    // Chunks end by silence, or at the length of the reply the last request sent asks for.
    ReplyFramer m_chunker;
    std::shared_ptr<ChunkBacklog> m_backlog;
    ChunkOutlet m_outlet;
    quint64 m_session = 0;
    int m_lastOpenErrno = 0;
    // Set while line settings are handed to the driver: a setting it refuses (a
    // pseudo-terminal has no parity) raises an error that must not close the port.
    bool m_applying = false;
    std::atomic<bool> m_portOpen{false};

    mutable QMutex m_askedLock;
    LineSettings m_asked;
    int m_applyCount = 0;
};

} // namespace tc
