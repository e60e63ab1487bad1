#pragma once
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace tc {

// The register range a typed number is clamped to before it is written: a product above
// 9999 is sent as 9999 (0x270F), one below -1999 as -1999 (0xF831). No message is given.
inline constexpr double kHighestWrittenValue = 9999.0;
inline constexpr double kLowestWrittenValue = -1999.0;

// The number a text holds, or none when the text is not exactly one decimal number:
// optional spaces, one optional "+" or "-", digits with at most one decimal separator of
// the locale (".5" and "5." are numbers), an optional exponent ("e" or "E", an optional sign,
// digits), optional spaces. Tabs, line breaks, group separators, letters and a second sign or
// separator are rejected. "1e999" is +infinity, "1e-999" is 0.
std::optional<double> ParseDecimalNumber(const QString &text, const QLocale &locale);

// Typed text to the 16-bit register value: the number times factor (1, 10 or 100) as a
// double, clamped to 9999 and then to -1999, rounded to the nearest integer with ties to the
// even neighbour, and taken as its low 16 bits in two's complement.
// "25.5" x 10 -> 255 (0x00FF); "24.5" x 1 -> 24; "0.25" x 10 -> 2; "-2.5" x 1 -> 0xFFFE;
// "-500" x 10 -> 0xF831. None when the text is not a number (ParseDecimalNumber).
std::optional<uint16_t> EncodeSetValue(const QString &text, int factor, const QLocale &locale);

// The message shown for a rejected text: 'TEXT' is not a valid floating point value.
QString InvalidNumberMessage(const QString &text);

} // namespace tc
