#pragma once
#include "serial/chunk_outlet.h"
#include "serial/line_settings.h"
#include "serial/serial_link.h"

#include <QThread>

#include <memory>

namespace tc {

class SerialWorker;

// The serial link on a real device through QSerialPort. The port and its silence timer live on
// a thread of the adapter's own; chunks reach the owning (user-interface) thread as queued
// signals, so a chunk's bytes are stamped and cut on time while that thread is blocked.
// Every operation is called on the owning thread.
//
// Settings the panel does not choose: 8 data bits, no flow control, DTR and RTS on while open.
class SerialAdapter : public SerialLink {
    Q_OBJECT
  public:
    explicit SerialAdapter(QObject *parent = nullptr);
    ~SerialAdapter() override;

    void setCommName(const QString &name) override;
    QString commName() const override { return m_commName; }
    void setBaudRate(uint32_t baud) override;
    uint32_t baudRate() const override { return m_settings.baud; }
    void setFormat(Parity parity, StopBits stopBits) override;
    Parity parity() const override { return m_settings.parity; }
    StopBits stopBits() const override { return m_settings.stopBits; }

    OpenError open() override;
    int lastOpenErrno() const override { return m_lastOpenErrno; }
    void close() override;
    bool isOpen() const override;
    bool transmit(const uint8_t *bytes, uint16_t length) override;

    // The silence that ends a chunk, kChunkSilenceMs unless set (a scan uses the line's own
    // inter-frame silence). Taken by the port at once, open or not.
    void setChunkSilenceUs(int64_t silenceUs);

    // The line settings last handed to the driver, including ones it refused (a
    // pseudo-terminal takes no parity), and how often settings have been handed over.
    LineSettings requestedLineSettings() const;
    int lineSettingsApplyCount() const;

  private:
    void takeChunk(quint64 session, const QByteArray &bytes, qint64 firstByteUs);
    void takeChunkStart(quint64 session, qint64 firstByteUs);
    void takeDrops(quint64 session);
    void takePortLost(quint64 session);
    void applyToOpenPort();

    QString m_commName;
    LineSettings m_settings;
    bool m_open = false;
    int m_lastOpenErrno = 0;
    quint64 m_session = 0;
    std::shared_ptr<ChunkBacklog> m_backlog = std::make_shared<ChunkBacklog>();
    QThread m_thread;
    SerialWorker *m_worker;
};

} // namespace tc
