/*
 * Reads hex text into bytes and a leading number out of a text, without failing: characters that
 * do not fit are skipped or end the number. Both readers take their digits from HexValue, whose -1
 * marks a character that is no digit, and TextToInt counts in 64 bits before Saturate brings the
 * result into 32.
 */
#include "modbus/text_routines.h"
#include <cstdint>

namespace {
int HexValue(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}
// The stop rule lets a few values past the 32-bit range through (decimal "2147483649",
// hexadecimal "FFFFFFFF"); they saturate instead of wrapping to a number of the other sign.
int32_t Saturate(int64_t v) {
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
} // namespace

QByteArray HexTextToBytes(const QString &text) {
    QByteArray out;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        if (HexValue(text[i]) < 0) {
            ++i;
            continue;
        }
        const int high = HexValue(text[i]);
        const int low = i + 1 < n ? HexValue(text[i + 1]) : -1;
        out.append(static_cast<char>(low >= 0 ? high * 16 + low : high));
        // Two also after a lone digit: the character passed over, if there is one, was just found
        // to be no hex digit. An odd run pairs from the left, so 123 gives 12 03.
        i += 2;
    }
    return out;
}

int32_t TextToInt(const QString &text) {
    const int n = text.size();
    int i = 0;
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') ||
                  text[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    const int64_t limit = hex ? 268435455 : 214748364;
    const int base = hex ? 16 : 10;
    int64_t value = 0;
    while (i < n) {
        const int d = HexValue(text[i]);
        // The limit is tested before the digit is added, so 2147483649 is read whole and saturates
        // to 2147483647, while 12345678901 stops at 1234567890.
        if (d < 0 || d >= base || value > limit)
            return Saturate(value); // stopped early: the sign does not count
        value = value * base + d;
        ++i;
    }
    return Saturate(negative ? -value : value);
}

QString FirstChars(const QString &text, int32_t n) {
    // QString::left returns the whole text for a negative count, so this must come first.
    if (n <= 0)
        return QString();
    return text.left(n);
}
