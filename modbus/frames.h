#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace tc {

using RequestFrame = std::array<uint8_t, 8>;

inline constexpr uint8_t kFnReadHolding = 0x03;
inline constexpr uint8_t kFnWriteSingle = 0x06;

// The one frame builder: station, function, a 16-bit address and a 16-bit word (a read's
// count, a write's value), both high byte first, then the CRC (byte sent first, second).
RequestFrame BuildFrame(uint8_t station, uint8_t function, uint16_t address, uint16_t word);

// Read Holding Registers: station, 03, 00, first, 00, count, CRC (byte sent first, second).
// Station 1, first 0, count 20 gives 01 03 00 00 00 14 45 C5.
RequestFrame BuildReadFrame(uint8_t station, uint8_t firstRegister, uint8_t count);

// Write Single Register: station, 06, 00, register, value high, value low, CRC.
// Station 1, register 1, value 250 gives 01 06 00 01 00 FA 58 49.
RequestFrame BuildWriteFrame(uint8_t station, uint8_t reg, uint8_t valueHi, uint8_t valueLo);

// Upper-case hex, two digits a byte, no separators ("0103000000144" ...): the form in which
// the send operations render a frame before turning it back into bytes.
QString FrameToHexText(const RequestFrame &frame);

// The station a request goes to, from the text of the address list. A text whose number
// (TextToInt) lies outside 1..247 names no station: 0 would be a broadcast that every
// controller on the bus obeys, and 300 would wrap to station 44, a controller the operator
// did not choose. Such a request is not sent at all.
std::optional<uint8_t> StationFromText(const QString &text);

inline constexpr int32_t kMinStation = 1;
// The address list offers stations 1 to 120; a higher one up to kMaxStation may be typed.
inline constexpr int kFirstListedStation = 1;
inline constexpr int kLastListedStation = 120;
inline constexpr int32_t kMaxStation = 247;

} // namespace tc
