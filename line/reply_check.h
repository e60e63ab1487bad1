#pragma once
#include <cstddef>
#include <cstdint>

namespace tc {

// The only reply the panel takes is the 45-byte answer to a read of 20 registers:
// station, 03, 40, twenty big-endian registers, CRC (byte sent first, second).
inline constexpr size_t kReadReplySize = 45;
inline constexpr uint8_t kReadReplyByteCount = 40;

enum class ReplyStatus {
    Ok,            // a complete read reply from the chosen station
    TooShort,      // fewer than 2 bytes, or a function-03 answer of fewer than 45 bytes
    WrongStation,  // byte 0 is not the station the request went to (or none is chosen)
    Exception,     // byte 1 has the exception bit 0x80 set (a Modbus exception reply)
    WrongFunction, // byte 1 is not 03 (a write echo, say)
    BadByteCount,  // byte 2 is not 40
    BadCrc,        // bytes 43, 44 do not hold the CRC of bytes 0 to 42
};

// Checks the first 45 of n bytes as a read reply; bytes after the 45th are ignored.
// The checks run in the order a Modbus master makes them: station, exception bit, function,
// length, byte count, CRC. So an exception reply from our station reads as Exception and
// an 8-byte write echo as WrongFunction, not both as TooShort.
ReplyStatus CheckReadReply(const uint8_t *data, size_t n, uint8_t station);

// A short English text for logs and test messages: "ok", "too short" ...
const char *ReplyStatusText(ReplyStatus status);

} // namespace tc
