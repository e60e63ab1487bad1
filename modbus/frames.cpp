/*
 * Builds the eight-byte Modbus requests that read and write holding registers, and turns a station
 * text into a station number or none. Reads and writes both go through BuildFrame, so byte order
 * and CRC are settled in one place.
 */
#include "modbus/frames.h"

#include "modbus/crc.h"
#include "modbus/text_routines.h"

namespace tc {

RequestFrame BuildFrame(uint8_t station, uint8_t function, uint16_t address, uint16_t word) {
    RequestFrame f{station,
                   function,
                   static_cast<uint8_t>(address >> 8),
                   static_cast<uint8_t>(address & 0xFF),
                   static_cast<uint8_t>(word >> 8),
                   static_cast<uint8_t>(word & 0xFF),
                   0,
                   0};
    // The CRC result has its bytes exchanged already: its high byte goes first on the line.
    const uint16_t crc = ModbusCrc16(f.data(), 6);
    f[6] = static_cast<uint8_t>(crc >> 8);
    f[7] = static_cast<uint8_t>(crc & 0xFF);
    return f;
}

RequestFrame BuildReadFrame(uint8_t station, uint8_t firstRegister, uint8_t count) {
    return BuildFrame(station, kFnReadHolding, firstRegister, count);
}

RequestFrame BuildWriteFrame(uint8_t station, uint8_t reg, uint8_t valueHi, uint8_t valueLo) {
    return BuildFrame(station, kFnWriteSingle, reg, static_cast<uint16_t>(valueHi << 8 | valueLo));
}

QString FrameToHexText(const RequestFrame &frame) {
    QString text;
    text.reserve(16);
    // Two digits with a leading zero, so byte 5 becomes 05 and a frame is 16 characters.
    for (uint8_t b : frame)
        text += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

std::optional<uint8_t> StationFromText(const QString &text) {
    // The range is checked on the 32-bit number, before the cast to one byte; an empty text reads
    // as 0 and so gives no station.
    const int32_t n = TextToInt(text);
    if (n < kMinStation || n > kMaxStation)
        return std::nullopt;
    return static_cast<uint8_t>(n);
}

} // namespace tc
