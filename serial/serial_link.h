#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>

namespace tc {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, Two };

// Why an open failed; the window shows one message for all of them.
enum class OpenError { None, AlreadyOpen, NotFound, PermissionDenied, Busy, SetupFailed };
const char *OpenErrorText(OpenError e);

// What the panel needs of a serial port. One implementation drives a real device through
// QSerialPort (SerialAdapter); tests may put a fake behind the same interface.
//
// Contract:
// - setCommName: stored, used by the next open; an open port is not affected.
// - setBaudRate: a value equal to the stored one changes nothing; another is stored and, on an
//   open port, every line setting is applied at once. A value the driver refuses is not
//   reported and the port keeps working with what it had.
// - setFormat: parity and stop bits (always 8 data bits); stored, and on an open port applied
//   at once like a baud rate.
// - open: for this program alone; discards what is pending; starts receiving. Returns
//   OpenError::None on success. After a failure, lastOpenErrno() gives the system's error
//   number behind it (ENOENT, EACCES, EBUSY, EIO ...), 0 when there was none to name.
// - close: nothing when not open; otherwise stops, discards pending bytes, waits until its I/O
//   has stopped and releases the device.
// - transmit: copies the bytes, queues them and returns at once; false with nothing queued
//   when the port is not open or length is 0. Blocks from successive calls go out whole and in
//   order.
// - receiveData: raised on the thread that owns the link (the user-interface thread) once per
//   chunk: the bytes that arrived until 100 ms passed without one, at most 2048 bytes.
//   firstByteUs is LineClockUs() at the arrival of the chunk's first byte.
// - transportName / lastWireFrame: how a network link carries frames ("tcp", "rfc2217",
//   "mbtcp") and the bytes the last transmit put on the wire (the MBAP header and PDU, Telnet
//   escapes); both empty for a serial port, whose wire carries the frame as it is.
// - openFailureText: the link's own words for why the last open failed (a network link's
//   refused connection); empty when the panel describes the failure from the device itself.
// - bytesArriving: raised once per chunk when its first byte comes in, before the chunk is
//   complete, with the same firstByteUs: whoever waits for an answer knows that one is on
//   its way while the silence that ends it has not yet passed.
// - receiveOverflow: raised on the owning thread just before a chunk, when chunks or bytes
//   were dropped on their way since the last one: the link bounds what waits between its I/O
//   thread and the owning thread (ChunkBacklog), and hands a stream that keeps coming without
//   silence on as one chunk every 250 ms (ChunkOutlet). Bytes that came before a request went
//   out end their chunk when it goes out: they cannot be its answer.
// - portLost: the device vanished while open (adapter pulled, pseudo-terminal closed); the link
//   has already closed the port.
// - connectionDropped / connectionRestored: a network link's device server dropped the
//   connection and the link stays open and connects again; never raised for a serial port.
class SerialLink : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~SerialLink() override = default;

    virtual void setCommName(const QString &name) = 0;
    virtual QString commName() const = 0;
    virtual void setBaudRate(uint32_t baud) = 0;
    virtual uint32_t baudRate() const = 0;
    virtual void setFormat(Parity parity, StopBits stopBits) = 0;
    virtual Parity parity() const = 0;
    virtual StopBits stopBits() const = 0;

    virtual OpenError open() = 0;
    virtual int lastOpenErrno() const { return 0; }
    virtual QString openFailureText() const { return {}; }
    virtual QString transportName() const { return {}; }
    virtual QByteArray lastWireFrame() const { return {}; }
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool transmit(const uint8_t *bytes, uint16_t length) = 0;

  signals:
    void receiveData(QObject *sender, const QByteArray &buffer, qint64 firstByteUs);
    void bytesArriving(qint64 firstByteUs);
    void receiveOverflow(quint64 chunks, quint64 bytes);
    void portLost();
    void connectionDropped();
    void connectionRestored();
};

} // namespace tc
