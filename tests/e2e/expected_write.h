#pragma once
// What a press should put on the line, worked out without the panel's own number, station or
// CRC routines: the tests compare the panel's frames with these.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace expected {

using Bytes = std::vector<uint8_t>;

// The number an Editor text holds under the C locale, or none: optional spaces, one optional
// sign, digits with at most one ".", an optional exponent (e/E, optional sign, digits),
// optional spaces. Tabs, line breaks, commas, other letters and a second sign are not numbers.
std::optional<double> StrictNumber(const QString &text);

// The register value of number x factor: clamped to 9999 and then to -1999, rounded to the
// nearest integer with ties to the even one, as 16-bit two's complement.
// 25.5 x 10 -> 255; 0.25 x 10 -> 2; 2.5 x 1 -> 2; 1e9 x 1 -> 9999; -500 x 10 -> 0xF831.
uint16_t RegisterValue(double number, int factor);

// The station a text in the address box names. Modelled for the texts the tests put there:
// leading spaces, then digits only (1..247 name a station; "0", "300" none), or text without
// a digit ("abc", "", "-": none), or "-" and digits (none). Other texts are outside the model:
// known is false.
struct StationOfText {
    bool known = false;
    std::optional<uint8_t> station;
};
StationOfText StationFromAddressText(const QString &text);

// Write Single Register closed with the reference CRC.
Bytes WriteFrame(uint8_t station, uint8_t reg, uint16_t value);

} // namespace expected
