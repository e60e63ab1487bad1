/*
 * Turns a few test values into filled-in request and chunk events, so that counters, hints and
 * windows can be fed without a serial line. The request time passed to Chunk is what ties an
 * answer to its Read. Verdict and status are taken as given and not worked out from the bytes, so
 * the caller must keep the two in agreement.
 */
#pragma once
#include "core/panel_events.h"
#include "support/reference_crc.h"

#include <QByteArray>
#include <vector>

// Small builders of the panel core's events for the diagnostics tests. Frames carry their
// CRC from the bitwise reference, apart from the code under test.
namespace diagtest {

inline QByteArray Bytes(const std::vector<uint8_t> &v) {
    return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<qsizetype>(v.size()));
}

inline std::vector<uint8_t> ReadReply(uint8_t station = 1) {
    // 0x28 announces 40 data bytes, the answer to the 20 registers that Read asks for.
    std::vector<uint8_t> r{station, 0x03, 0x28};
    for (int i = 0; i < 40; ++i)
        r.push_back(static_cast<uint8_t>(i));
    return WithReferenceCrc(r);
}

inline tc::FrameSentEvent Read(int64_t lineUs, int block = 0, uint8_t station = 1) {
    tc::FrameSentEvent e;
    e.lineUs = lineUs;
    e.kind = tc::RequestKind::Read;
    e.block = block;
    e.station = station;
    // Block 1 starts at register 20. The address has one byte here, so blocks above 12 would wrap.
    const auto f =
        WithReferenceCrc({station, 0x03, 0x00, static_cast<uint8_t>(block * 20), 0x00, 0x14});
    std::copy(f.begin(), f.end(), e.frame.begin());
    return e;
}

inline tc::FrameSentEvent Write(int64_t lineUs, uint8_t reg, uint16_t value, uint8_t station = 1) {
    tc::FrameSentEvent e;
    e.lineUs = lineUs;
    e.kind = tc::RequestKind::Write;
    e.station = station;
    const auto f = WithReferenceCrc({station, 0x06, 0x00, reg, static_cast<uint8_t>(value >> 8),
                                     static_cast<uint8_t>(value & 0xFF)});
    std::copy(f.begin(), f.end(), e.frame.begin());
    return e;
}

inline tc::ChunkEvent Chunk(int64_t firstByteUs, const std::vector<uint8_t> &bytes,
                            tc::ChunkVerdict verdict, tc::ReplyStatus status,
                            std::optional<int64_t> requestUs, int block = -1) {
    tc::ChunkEvent e;
    e.firstByteUs = firstByteUs;
    e.bytes = Bytes(bytes);
    e.verdict = verdict;
    e.status = status;
    e.block = block;
    e.requestLineUs = requestUs;
    // The code follows station and function: {1, 0x83, 2} gives 2. A shorter chunk leaves the
    // field untouched.
    if (status == tc::ReplyStatus::Exception && bytes.size() > 2)
        e.exceptionCode = bytes[2];
    return e;
}

} // namespace diagtest
