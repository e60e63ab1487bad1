#pragma once
#include "controller/register_image.h"
#include "controller/response_decoder.h"
#include "line/line_request.h"
#include "line/reply_check.h"
#include "modbus/frames.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// What happened on the line and in the write path, as plain data. The panel core emits one of
// these for every fact; the window, the trend, the record, the event log and the traffic
// monitor listen. Two clocks stamp every event:
//   lineUs  LineClockUs(), monotonic, the clock the serial adapter stamps received bytes with;
//           differences of two lineUs are the gaps on the line.
//   wallMs  QDateTime::currentMSecsSinceEpoch() at the same moment, for the record and logs.
namespace tc {

// A request handed to the line (after the bytes were queued, before the pause that follows).
struct FrameSentEvent {
    int64_t lineUs = 0;
    int64_t wallMs = 0;
    RequestKind kind = RequestKind::Read;
    int block = 0; // a read: 0, 1 or 2
    uint8_t station = 0;
    RequestFrame frame{};
    RequestPurpose purpose = RequestPurpose::Poll;
    RequestSource source = RequestSource::Panel;
    // A network link's transport ("mbtcp" ...) and the frame's bytes as it put them on the
    // wire; both empty on a serial port.
    QString transport;
    QByteArray wire;
};

// ChunkVerdict (controller/response_decoder.h): how a received chunk was taken.
struct ChunkEvent {
    int64_t firstByteUs = 0; // lineUs of the chunk's first byte
    int64_t wallMs = 0;
    QByteArray bytes; // the chunk as it came off the line, echoed request included
    ChunkVerdict verdict = ChunkVerdict::Refused;
    ReplyStatus status = ReplyStatus::TooShort; // the read-reply check, where it ran
    uint8_t exceptionCode = 0;                  // status Exception: byte 2 of the reply
    int block = -1; // Decoded: the block stored; LateReply: the block it answers, if known
    bool adapterEchoSkipped = false; // our own request stood at its front and was skipped
    // lineUs of the request the chunk is taken to answer; none when no request was on the line.
    std::optional<int64_t> requestLineUs;
    // The request it answers (a chunk no request took: Poll, Panel).
    RequestPurpose purpose = RequestPurpose::Poll;
    RequestSource source = RequestSource::Panel;
    // No request could take it: none was on the line, or it began before that one went out.
    bool stray = false;
};

// Received chunks dropped on their way to the line master (a stream that keeps coming, a
// backlog full while the window thread was busy), and their bytes, since the last such event.
struct LineOverflowEvent {
    int64_t lineUs = 0;
    int64_t wallMs = 0;
    uint64_t chunks = 0;
    uint64_t bytes = 0;
};

// A block of a read reply stored into the register image. image is the whole image right
// after the store (its decimal point is the one the block's texts were formatted with).
struct BlockStoredEvent {
    int64_t lineUs = 0;
    int64_t wallMs = 0;
    int block = 0;
    TRegisterImage image{};
    // The controller's decimal point has been read since the port opened, the station changed
    // or the line was silent for long: only then do the scaled values mean what they say.
    bool decimalPointKnown = true;
};

// A read whose response timeout passed without an answer.
struct ReadUnansweredEvent {
    int64_t lineUs = 0; // when the timeout was noticed
    int64_t wallMs = 0;
    int block = 0;
    int64_t requestLineUs = 0;
    int missedInARow = 0; // reads without an answer since the last stored reply, this one included
    // A poll read (block 0..2), or a job's read (block -1, missedInARow 0).
    RequestPurpose purpose = RequestPurpose::Poll;
    RequestSource source = RequestSource::Panel;
};

// Who made a write: the operator at the panel (a SET/ENTER, a program button), a restore of a
// parameter set, the program window, or the plant (a set value; RUN/STOP, which reads as a
// program button does).
enum class WriteSource { SetButton, ProgramCommand, Restore, ProgramWindow, Plant, PlantProgram };

// A write the operator asked for, after its frame was handed to the line (or not: onLine is
// false when communication was off or no station is chosen, and no echo can follow).
struct WriteSentEvent {
    int64_t lineUs = 0;
    int64_t wallMs = 0;
    WriteSource source = WriteSource::SetButton;
    QString item; // "SV", "S1", "T3", "AL1", "P1" ... or "RUN", "UP", "DOWN", "STOP", "TURN"
    uint8_t reg = 0;
    uint8_t station = 0; // 0 when none is chosen
    QString shownBefore; // the Display's text at the press ("" for a program command)
    uint16_t raw = 0;    // the register value sent
    QString sentShown;   // raw as the Display would show it ("25.5"); "" for a program command
    bool onLine = false;
    RequestFrame frame{};
    // Not made at all, and why ("未发出：小数点未知"); empty for a write that was made.
    QString refused;
};

enum class WriteOutcome {
    Confirmed, // its exact echo came back
    Refused,   // another chunk came instead (an exception reply, garbage ...)
    Released,  // no chunk within the release time; polling resumed
    Cancelled, // it waited for the line and never went out: the station changed,
               // communication was unticked or the port closed (cancelReason)
};

struct WriteEndedEvent {
    int64_t lineUs = 0;
    int64_t wallMs = 0;
    WriteOutcome outcome = WriteOutcome::Released;
    int64_t elapsedUs = 0; // since this write was handed to the line
    WriteSource source = WriteSource::SetButton;
    QString item; // as in its WriteSentEvent
    uint8_t reg = 0;
    uint16_t raw = 0;
    QByteArray reply;                           // the chunk that ended it (empty when released)
    ReplyStatus status = ReplyStatus::TooShort; // Refused: what the chunk was
    uint8_t exceptionCode = 0;                  // Refused by an exception reply
    CancelReason cancelReason = CancelReason::None;
};

// What the controller shows at the write's read position after its echo was confirmed: the
// first read of that block sent after the echo is compared with the value written.
enum class ReadBackOutcome {
    Matches,        // the controller shows what was written
    Differs,        // it shows another value: clamped, refused silently, or the write register
                    // is not where the item is read from
    NoReadPosition, // the item is read from nowhere (a program command, an item no reply holds)
    Failed,         // the read-back itself got no sound answer (failure says why)
};

struct WriteReadBackEvent {
    int64_t lineUs = 0;
    int64_t wallMs = 0;
    WriteSource source = WriteSource::SetButton;
    QString item;
    ReadBackOutcome outcome = ReadBackOutcome::NoReadPosition;
    uint8_t writeRegister = 0;
    int readRegister = -1; // none for NoReadPosition
    uint16_t raw = 0;      // the value written
    uint16_t readRaw = 0;  // the value read back
    QString readShown;     // readRaw as the Display would show it
    QString failure;       // Failed: the read's outcome ("无应答", "拒收：bad CRC" ...)
};

// Dropped: a network link's device server dropped the connection, which the link makes again
// (Restored); the port stays open meanwhile.
enum class PortChange { Opened, Closed, Failed, Vanished, Dropped, Restored };

struct PortEvent {
    int64_t lineUs = 0;
    int64_t wallMs = 0;
    PortChange change = PortChange::Opened;
    QString path;   // the device as opened ("/dev/ttyUSB0")
    QString reason; // Failed: why, in a short text for the operator; empty otherwise
};

} // namespace tc
