#pragma once
#include "modbus/frames.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tc {

// How long a read waits for the first byte of its answer. 1 s covers a slow controller (some
// answer 600-900 ms after a read) and leaves the 500 ms poll tick its rhythm with a controller
// that answers at once.
inline constexpr int64_t kResponseTimeoutUs = 1'000'000;

enum class RequestKind { Read, Write };

// The Modbus exception code of a busy controller, and the waits before a request that asked
// to be retried on it is asked again: 0.5, 1 and 2 s, then its exception is its outcome.
inline constexpr uint8_t kBusyException = 6;
inline constexpr int kBusyBackOffMs[] = {500, 1000, 2000};

// Who asked for a request; the traffic monitor and the event log name it.
enum class RequestPurpose {
    Poll,           // a read of block 0, 1 or 2 by the poll tick
    OperatorWrite,  // a SET/ENTER second press
    ProgramCommand, // RUN, UP, DOWN, STOP, TURN
    ReadBack,       // a read that checks a write took
    BackupRead,     // reading a parameter set
    RestoreWrite,   // writing a parameter set back
    ScanProbe,      // looking for a controller
    ProgramRead,    // the program window reading its table
    ProgramWrite,   // the program window writing a cell of its table
    OverviewRead,   // the station overview reading another station
    PlantCommand,   // a command from the plant: a set value or RUN/STOP (publishing)
    PlantRead,      // the controller's unit setting, for the plant's entities (publishing)
};

// Who asked for a request: the event log and the traffic monitor name it.
enum class RequestSource {
    Panel,           // the poll cycle
    Operator,        // a SET/ENTER or a program button of the panel
    ParameterWindow, // a backup or restore
    ProgramWindow,   // the program window's table
    Wizard,          // the connection wizard
    Plant,           // a command from the plant (publishing)
    Overview,        // the station overview
};

// How a request ended.
enum class RequestResult {
    Answered,  // a read's registers, or a write's exact echo
    Refused,   // a reply that failed a check (refusal says which)
    Exception, // a Modbus exception reply (exceptionCode)
    NoAnswer,  // nothing within the response timeout
    Cancelled, // never ended on the line (cancelReason says why)
};

enum class CancelReason {
    None,
    PortClosed,
    StationChanged,
    CommunicationOff,
    ByCaller,
    Superseded, // another request was handed to the line at once in its place (sendNow)
};

// What became of a chunk that no request took.
enum class ChunkFate {
    OwnRequest, // nothing but our own read request, sent back by an echoing adapter
    Unclaimed,  // no request on the line when it began, or it began before that one went out,
                // or a sound read reply while a write waits for its echo
    Late,       // it began after the timeout of the request on the line, which it ended
};

// Requests of the panel itself, which go ahead of the jobs' and keep the poll's rhythm.
inline bool IsPanelSource(RequestSource source) {
    return source == RequestSource::Panel || source == RequestSource::Operator;
}

// Why a reply was refused, in the order the checks run.
enum class Refusal {
    None,
    TooShort,      // fewer bytes than the request's answer has
    WrongStation,  // byte 0 is not the station asked
    WrongFunction, // byte 1 is not the request's function
    BadByteCount,  // byte 2 is not twice the registers asked
    BadCrc,        // the last two bytes are not the CRC of the rest
    BadEcho,       // a write's echo that differs from the request
};

// One Read Holding Registers (03) of count registers from first, or one Write Single
// Register (06) of value to first.
struct LineRequest {
    RequestKind kind = RequestKind::Read;
    RequestPurpose purpose = RequestPurpose::BackupRead;
    uint8_t station = 1;
    uint16_t first = 0;
    uint16_t count = 1; // a read: 1..125
    uint16_t value = 0; // a write
    // How long the request waits for the first byte of its answer.
    int64_t timeoutUs = kResponseTimeoutUs;
    // How long after its timeout the line master waits for an answer that began in time to
    // reach it (the silence that ends its chunk). Unset: 150 ms, the panel's 100 ms silence and
    // a margin. Set (a scan's probe, on a link whose chunks end after the line's own
    // inter-frame silence), the request ends unanswered that long after its timeout unless
    // bytes are arriving (SerialLink::bytesArriving) since it went out: it then waits for
    // their chunk, which decides (an answer, or a late one).
    std::optional<int64_t> deliveryUs;
    // Holds the request until the panel's station and communication allow it: a request of
    // the panel's own line (backup, restore) is cancelled when the station changes or
    // communication is unticked; a scan probe on a line of its own sets this false.
    bool followsPanel = true;
    // A busy controller (exception 06) is asked again after each of kBusyBackOffMs.
    bool retryWhenBusy = false;
    RequestSource source = RequestSource::ParameterWindow;
    // A write's item as the event log names it ("SV", "ALT1", "S3", "RUN"); a read-back's item
    // is the one its write wrote.
    QString item;
    // A write's Display text before it and its value as the Display would show it ("25.5").
    QString shownBefore;
    QString sentShown;
    // A read-back: the value its write wrote, compared with the first register read (its low
    // byte alone when expectLowByte), and the divisor the value is shown with.
    std::optional<uint16_t> expected;
    bool expectLowByte = false;
    int shownFactor = 1;
};

struct LineOutcome {
    RequestResult result = RequestResult::Cancelled;
    std::vector<uint16_t> registers; // Answered read: the registers, first to last
    Refusal refusal = Refusal::None;
    uint8_t exceptionCode = 0;
    CancelReason cancelReason = CancelReason::None;
    int64_t sentUs = 0;              // LineClockUs() when it was handed over (0: never)
    int64_t endedUs = 0;             // when the outcome was known
    int64_t firstByteUs = 0;         // the answer's first byte (0: none)
    QByteArray reply;                // the chunk that ended it, our own echoed request skipped
    RequestFrame frame{};            // the request as it went out (zeros: never sent)
    bool adapterEchoSkipped = false; // our own request stood at the chunk's front
    int busyRetries = 0;             // times it was asked again after exception 06
    // An exception 06 that will be asked again: announced (requestEnded), not yet its end.
    bool retrying = false;
};

using RequestDone = std::function<void(const LineOutcome &)>;

// The request's 8 bytes, CRC closed (byte sent first, second).
RequestFrame BuildRequestFrame(const LineRequest &request);

// Checks a chunk as the answer to request: station, exception bit, function, length, byte
// count (a read) or echo (a write), CRC. Fills result, registers, refusal and exception code.
LineOutcome CheckAnswer(const LineRequest &request, const uint8_t *data, size_t n);

// A request's outcome for the operator, in the panel's language: "已应答", "拒收：bad CRC",
// "异常 02", "无应答", "已取消".
QString OutcomeText(const LineOutcome &outcome);

// Short texts for logs and test messages.
const char *RefusalText(Refusal refusal);
const char *RequestResultText(RequestResult result);

} // namespace tc

Q_DECLARE_METATYPE(tc::LineRequest)
Q_DECLARE_METATYPE(tc::LineOutcome)
