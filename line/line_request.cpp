/*
 * Builds the 8-byte request and judges the bytes that come back, both from the same LineRequest,
 * so a write's echo can be compared with a freshly rebuilt frame. The first check that fails
 * settles the refusal, and every return path sets the result, which starts out as Cancelled. The
 * remaining functions only turn results into words and keep no state.
 */
#include "line/line_request.h"

#include "modbus/crc.h"

#include <cstring>

namespace tc {

RequestFrame BuildRequestFrame(const LineRequest &r) {
    if (r.kind == RequestKind::Read)
        return BuildFrame(r.station, kFnReadHolding, r.first, r.count);
    // A write carries its value where a read carries its register count.
    return BuildFrame(r.station, kFnWriteSingle, r.first, r.value);
}

// Checks in the order libmodbus confirms a reply: station, exception bit, length, function,
// byte count or echo, CRC. A read of 2 registers is answered by 9 bytes: station, 03, 04,
// four data bytes, CRC.
LineOutcome CheckAnswer(const LineRequest &r, const uint8_t *p, size_t n) {
    LineOutcome out;
    const auto refuse = [&out](Refusal why) {
        out.result = RequestResult::Refused;
        out.refusal = why;
        return out;
    };
    const uint8_t function = r.kind == RequestKind::Read ? kFnReadHolding : kFnWriteSingle;
    // Bytes 0 and 1 are read before the expected length is known, so both must exist.
    if (n < 2)
        return refuse(Refusal::TooShort);
    if (p[0] != r.station)
        return refuse(Refusal::WrongStation);
    // Only the asked function with the top bit set counts here: 03 becomes 0x83, 06 becomes 0x86.
    // Another function's exception falls through to WrongFunction.
    if (p[1] == (function | 0x80)) {
        if (n < 5)
            return refuse(Refusal::TooShort);
        if (!CrcMatches(p, 5))
            return refuse(Refusal::BadCrc);
        out.result = RequestResult::Exception;
        out.exceptionCode = p[2];
        return out;
    }
    if (p[1] != function)
        return refuse(Refusal::WrongFunction);
    if (r.kind == RequestKind::Write) {
        if (n < 8)
            return refuse(Refusal::TooShort);
        if (!CrcMatches(p, 8))
            return refuse(Refusal::BadCrc);
        const RequestFrame sent = BuildRequestFrame(r);
        // A good CRC proves only an intact frame; this comparison catches an echo naming another
        // register or value.
        if (std::memcmp(p, sent.data(), 8) != 0)
            return refuse(Refusal::BadEcho);
        out.result = RequestResult::Answered;
        return out;
    }
    const size_t expected = 5 + 2 * static_cast<size_t>(r.count);
    if (n < 3)
        return refuse(Refusal::TooShort);
    // Checked before the full length, so a short reply announcing another size is BadByteCount,
    // not TooShort. One byte holds at most 255, so a count above 127 can never match.
    if (p[2] != 2 * r.count)
        return refuse(Refusal::BadByteCount);
    if (n < expected)
        return refuse(Refusal::TooShort);
    // Covers just the expected bytes; anything after them is ignored.
    if (!CrcMatches(p, static_cast<int32_t>(expected)))
        return refuse(Refusal::BadCrc);
    out.result = RequestResult::Answered;
    out.registers.reserve(r.count);
    // High byte first: 0x01 then 0x2C gives 0x012C, 300.
    for (int k = 0; k < r.count; ++k)
        out.registers.push_back(static_cast<uint16_t>(p[3 + 2 * k] << 8 | p[4 + 2 * k]));
    return out;
}

QString OutcomeText(const LineOutcome &o) {
    switch (o.result) {
    case RequestResult::Answered:
        return QStringLiteral("已应答");
    case RequestResult::Refused:
        return QStringLiteral("拒收：%1").arg(QString::fromLatin1(RefusalText(o.refusal)));
    case RequestResult::Exception:
        return QStringLiteral("异常 %1").arg(o.exceptionCode, 2, 10, QLatin1Char('0'));
    case RequestResult::NoAnswer:
        return QStringLiteral("无应答");
    case RequestResult::Cancelled:
        return QStringLiteral("已取消");
    }
    return {};
}

const char *RefusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::None:
        return "none";
    case Refusal::TooShort:
        return "too short";
    case Refusal::WrongStation:
        return "wrong station";
    case Refusal::WrongFunction:
        return "wrong function";
    case Refusal::BadByteCount:
        return "bad byte count";
    case Refusal::BadCrc:
        return "bad CRC";
    case Refusal::BadEcho:
        return "echo differs";
    }
    return "?";
}

const char *RequestResultText(RequestResult result) {
    switch (result) {
    case RequestResult::Answered:
        return "answered";
    case RequestResult::Refused:
        return "refused";
    case RequestResult::Exception:
        return "exception";
    case RequestResult::NoAnswer:
        return "no answer";
    case RequestResult::Cancelled:
        return "cancelled";
    }
    return "?";
}

} // namespace tc
