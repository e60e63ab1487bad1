/*
 * Judges a chunk as the panel's fixed 45-byte read reply through a chain of checks in which the
 * first failure decides the status; no registers are decoded here.
 */
#include "line/reply_check.h"

#include "modbus/crc.h"
#include "modbus/frames.h"

namespace tc {

ReplyStatus CheckReadReply(const uint8_t *data, size_t n, uint8_t station) {
    if (n < 2)
        return ReplyStatus::TooShort;
    if (data[0] != station)
        return ReplyStatus::WrongStation;
    // Neither length nor CRC is checked on this path, so the two bytes 01 83 from station 1
    // already give Exception.
    if (data[1] & 0x80)
        return ReplyStatus::Exception;
    if (data[1] != kFnReadHolding)
        return ReplyStatus::WrongFunction;
    // Length comes before byte count here, so a sound 9-byte answer to a 2-register read is
    // TooShort.
    if (n < kReadReplySize)
        return ReplyStatus::TooShort;
    if (data[2] != kReadReplyByteCount)
        return ReplyStatus::BadByteCount;
    if (!CrcMatches(data, static_cast<int32_t>(kReadReplySize)))
        return ReplyStatus::BadCrc;
    return ReplyStatus::Ok;
}

const char *ReplyStatusText(ReplyStatus status) {
    switch (status) {
    case ReplyStatus::Ok:
        return "ok";
    case ReplyStatus::TooShort:
        return "too short";
    case ReplyStatus::WrongStation:
        return "wrong station";
    case ReplyStatus::Exception:
        return "exception reply";
    case ReplyStatus::WrongFunction:
        return "wrong function";
    case ReplyStatus::BadByteCount:
        return "bad byte count";
    case ReplyStatus::BadCrc:
        return "bad CRC";
    }
    return "unknown";
}

} // namespace tc
