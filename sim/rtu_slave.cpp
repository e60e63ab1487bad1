/*
 * Turns one received Modbus RTU frame into at most one reply frame, and changes the controller
 * model only for a valid write. A frame passes the length, CRC and station checks in handle()
 * before answer() looks at its function and ranges. Data and exception replies leave through
 * Close(), which appends the CRC. Each request overwrites the stored outcome, so lastOutcome() has
 * to be read before the next one.
 */
#include "sim/rtu_slave.h"

#include "modbus/crc.h"

namespace sim {
namespace {
constexpr uint8_t kFnRead = 0x03;
constexpr uint8_t kFnWrite = 0x06;
constexpr uint8_t kExceptionFlag = 0x80;

// Modbus sends the high byte first: 01 2C reads as 300.
int Word(const uint8_t *p) { return p[0] << 8 | p[1]; }
} // namespace

RtuSlave::RtuSlave(ControllerModel &model, uint8_t station) : m_model(model), m_station(station) {}

Bytes RtuSlave::Close(Bytes frame) {
    // ModbusCrc16 returns the CRC with its bytes exchanged: its high byte goes first.
    const uint16_t crc = ModbusCrc16(frame.data(), static_cast<int32_t>(frame.size()));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    return frame;
}

Bytes RtuSlave::ExceptionReply(uint8_t station, uint8_t function, ExceptionCode code) {
    return Close(
        {station, static_cast<uint8_t>(function | kExceptionFlag), static_cast<uint8_t>(code)});
}

std::optional<Bytes> RtuSlave::handle(const Bytes &request) {
    return handle(request.data(), request.size());
}

std::optional<Bytes> RtuSlave::handle(const uint8_t *request, size_t length) {
    // Four bytes are the least that hold a station, a function and a CRC, so request[0] and
    // request[1] exist from here on.
    if (length < 4 || !tc::CrcMatches(request, static_cast<int32_t>(length))) {
        m_lastOutcome = RequestOutcome::BadFrame;
        return std::nullopt;
    }
    const uint8_t station = request[0];
    if (station != m_station && station != kBroadcastStation) {
        m_lastOutcome = RequestOutcome::OtherStation;
        return std::nullopt;
    }
    // A broadcast write must still reach the model, so the request is carried out first and its
    // reply and outcome are replaced afterwards.
    auto reply = answer(request, length);
    if (station == kBroadcastStation) {
        m_lastOutcome = RequestOutcome::Broadcast;
        return std::nullopt;
    }
    return reply;
}

std::optional<Bytes> RtuSlave::answer(const uint8_t *request, size_t length) {
    const uint8_t station = request[0];
    const uint8_t function = request[1];
    auto fail = [&](ExceptionCode code) {
        m_lastOutcome = RequestOutcome::Exception;
        return ExceptionReply(station, function, code);
    };
    if (function != kFnRead && function != kFnWrite)
        return fail(ExceptionCode::IllegalFunction);
    // Four bytes satisfy handle(), so the length is settled before the words at offsets 2 and 4
    // are read.
    if (length != kRequestLength)
        return fail(ExceptionCode::IllegalValue);

    const int address = Word(request + 2);
    const int valueOrCount = Word(request + 4);
    if (function == kFnRead) {
        // A broadcast read has nobody to answer it; leave the model alone.
        if (station == kBroadcastStation)
            return std::nullopt;
        if (valueOrCount < 1 || valueOrCount > kMaxReadCount)
            return fail(ExceptionCode::IllegalValue);
        // With 100 registers, 10 from address 90 would pass and 10 from 91 would not.
        if (address + valueOrCount > kRegisterCount)
            return fail(ExceptionCode::IllegalAddress);
        m_lastOutcome = RequestOutcome::Answered;
        return readReply(station, address, valueOrCount);
    }
    if (address >= kRegisterCount)
        return fail(ExceptionCode::IllegalAddress);
    m_model.write(address, static_cast<uint16_t>(valueOrCount));
    m_lastOutcome = RequestOutcome::Answered;
    // The echo needs no Close(): the unchanged bytes already end in a matching CRC.
    return Bytes(request, request + length);
}

Bytes RtuSlave::readReply(uint8_t station, int first, int count) const {
    // The byte count fits its single byte because answer() allows at most 125 registers, which
    // makes 250.
    Bytes frame{station, kFnRead, static_cast<uint8_t>(2 * count)};
    frame.reserve(5 + 2 * static_cast<size_t>(count));
    for (int a = first; a < first + count; ++a) {
        const uint16_t v = m_model.value(a);
        frame.push_back(static_cast<uint8_t>(v >> 8));
        frame.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return Close(std::move(frame));
}

} // namespace sim
