/*
 * Recomputes, from the text an operator sees, the frame a press should put on the line.
 * StrictNumber() turns a text into a double or none, RegisterValue() scales it into a register
 * word, StationFromAddressText() names the station, and WriteFrame() packs the three values and
 * closes them with the CRC. The functions share no state and none calls another; the caller chains
 * them and stops at an empty result.
 */
#include "expected_write.h"

#include "support/reference_crc.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace expected {

namespace {

bool Digit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

std::optional<double> StrictNumber(const QString &text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        if (Digit(text[i]))
            ++digits;
        else if (text[i] == u'.' && !point)
            point = true;
        else
            break;
    }
    // Digits count on both sides of the point, so ".5" and "5." pass while "-" and "." do not.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        int exponentDigits = 0;
        for (; i < n && Digit(text[i]); ++i)
            ++exponentDigits;
        // "1e" is rejected whole, where strtod would read the 1 and stop.
        if (exponentDigits == 0)
            return std::nullopt;
    }
    const qsizetype end = i;
    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return std::nullopt;
    // Only ASCII digits, signs, "." and "e" are left, so strtod in the C locale reads all of it.
    const std::string number = text.mid(start, end - start).toStdString();
    return std::strtod(number.c_str(), nullptr);
}

uint16_t RegisterValue(double number, int factor) {
    double x = number * factor;
    // Clamped while still a double: 1e999 reaches here as infinity and must become 9999 before the
    // casts.
    if (x > 9999.0)
        x = 9999.0;
    if (x < -1999.0)
        x = -1999.0;
    // floor keeps rest in [0, 1) for negatives too: -2.5 gives -3 and 0.5, and the odd -3 moves up
    // to -2.
    double whole = std::floor(x);
    const double rest = x - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return static_cast<uint16_t>(static_cast<int32_t>(whole) & 0xFFFF);
}

StationOfText StationFromAddressText(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    const QString rest = text.mid(i);
    bool anyDigit = false;
    bool allDigits = !rest.isEmpty();
    for (QChar c : rest) {
        anyDigit = anyDigit || Digit(c);
        allDigits = allDigits && Digit(c);
    }
    if (!anyDigit)
        return {true, std::nullopt};
    if (rest.startsWith(u'-') && rest.size() > 1) {
        bool negative = true;
        for (QChar c : rest.mid(1))
            negative = negative && Digit(c);
        if (negative)
            return {true, std::nullopt};
    }
    // Leading zeros are digits like the others, so "01" names station 1.
    if (!allDigits || rest.size() > 6)
        return {};
    const int value = rest.toInt();
    if (value < 1 || value > 247)
        return {true, std::nullopt};
    return {true, static_cast<uint8_t>(value)};
}

Bytes WriteFrame(uint8_t station, uint8_t reg, uint16_t value) {
    Bytes frame{station,
                0x06,
                0x00,
                reg,
                static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value & 0xFF)};
    return WithReferenceCrc(frame);
}

} // namespace expected
