#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace tc {

// What became of one line in the traffic monitor; the monitor colours and filters by it.
enum class TrafficVerdict {
    Request,    // a frame the panel handed to the line
    Stored,     // a read reply stored into the register image
    Confirmed,  // the exact echo of the pending write
    Refused,    // a chunk the panel did not take (CRC, station, function, byte count, length)
    Exception,  // a Modbus exception reply
    Late,       // a sound reply to an older request, not stored
    OwnEcho,    // nothing but our own request, sent back by an echoing adapter
    Unanswered, // a read whose response time passed without an answer
    Released,   // a write whose echo never came; polling resumed
};

// Refusals, exceptions, late answers, echoes alone, reads and writes without an answer.
bool IsErrorVerdict(TrafficVerdict verdict);

enum class TrafficDirection { Sent, Received, None };

// One line of the traffic monitor.
struct TrafficEntry {
    int64_t lineUs = 0; // LineClockUs() of the frame handed over or the chunk's first byte
    TrafficDirection direction = TrafficDirection::None;
    QByteArray bytes;
    TrafficVerdict verdict = TrafficVerdict::Request;
    QString text;                 // the decoded line
    std::optional<int64_t> gapUs; // a received chunk: since the request it is taken to answer
};

} // namespace tc
