#include "write/encode_set_value.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace tc {

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// strtod follows the process's LC_NUMERIC, which QCoreApplication sets from the environment
// (a German desktop would read "25.5" as 25). The normalised copy always uses ".", so it is
// converted under a fixed "C" locale of its own.
locale_t CNumericLocale() {
    static const locale_t kLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return kLocale;
}

// Rounds to the nearest integer, ties to the even neighbour, whatever rounding mode the
// floating-point unit is left in: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2, -0.4 -> 0.
double RoundHalfEven(double x) {
    const double below = std::floor(x);
    const double fraction = x - below;
    if (fraction > 0.5)
        return below + 1.0;
    if (fraction < 0.5)
        return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

} // namespace

std::optional<double> ParseDecimalNumber(const QString &text, const QLocale &locale) {
    const QString separator = locale.decimalPoint();
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n && text[i] == u' ')
        ++i;

    // Normalised copy: sign, digits, ".", digits, "e", sign, digits, all ASCII.
    std::string ascii;
    ascii.reserve(static_cast<size_t>(n) + 2);
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ascii += static_cast<char>(text[i++].unicode());

    int mantissaDigits = 0;
    bool separatorSeen = false;
    while (i < n) {
        if (IsDigit(text[i])) {
            ascii += static_cast<char>(text[i++].unicode());
            ++mantissaDigits;
        } else if (!separatorSeen && !separator.isEmpty() &&
                   QStringView(text).mid(i).startsWith(separator)) {
            ascii += '.';
            separatorSeen = true;
            i += static_cast<int>(separator.size());
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;

    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ascii += static_cast<char>(text[i++].unicode());
        int exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            ascii += static_cast<char>(text[i++].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }

    while (i < n && text[i] == u' ')
        ++i;
    if (i != n)
        return std::nullopt;

    // Overflow gives +-HUGE_VAL (infinity) and underflow 0 or a denormal; both are fine here.
    char *end = nullptr;
    const double value = strtod_l(ascii.c_str(), &end, CNumericLocale());
    if (end != ascii.c_str() + ascii.size() || std::isnan(value))
        return std::nullopt;
    return value;
}

std::optional<uint16_t> EncodeSetValue(const QString &text, int factor, const QLocale &locale) {
    const std::optional<double> number = ParseDecimalNumber(text, locale);
    if (!number)
        return std::nullopt;
    double product = *number * static_cast<double>(factor);
    if (std::isnan(product)) // infinity times a factor of 0
        return std::nullopt;
    if (product > kHighestWrittenValue)
        product = kHighestWrittenValue;
    if (product < kLowestWrittenValue)
        product = kLowestWrittenValue;
    const int value = static_cast<int>(RoundHalfEven(product));
    return static_cast<uint16_t>(value); // low 16 bits, two's complement: -1999 -> 0xF831
}

QString InvalidNumberMessage(const QString &text) {
    // Concatenated, not arg(): a typed "%1" must come back verbatim.
    return QLatin1Char('\'') + text + QLatin1String("' is not a valid floating point value.");
}

} // namespace tc
