#include "modbus/number_text.h"

#include "modbus/text_routines.h"

namespace tc {

namespace {

// QString::number writes "." and ASCII digits whatever the locale; put the locale's
// separator in its place. Rounding a value such as -0.04 to one decimal gives "-0.0", which
// the panel shows as "0.0".
QString Localised(QString text, const QLocale &locale) {
    if (text.startsWith(QLatin1Char('-'))) {
        bool allZero = true;
        for (qsizetype i = 1; i < text.size() && allZero; ++i)
            allZero = text[i] == QLatin1Char('0') || text[i] == QLatin1Char('.');
        if (allZero)
            text.remove(0, 1);
    }
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

} // namespace

QString WholeNumberText(int64_t value, const QLocale &) {
    return FirstChars(QString::number(value), kNumberTextMaxChars);
}

QString OneDecimalText(double value, const QLocale &locale) {
    return Localised(QString::number(value, 'f', 1), locale);
}

QString TwoDecimalsText(double value, const QLocale &locale) {
    return Localised(QString::number(value, 'f', 2), locale);
}

QString PlainText(double value, const QLocale &locale) {
    // 'g' with 15 digits drops trailing zeros and the separator of whole values:
    // 25.5 -> "25.5", 253.0 -> "253", 0.1 -> "0.1".
    return FirstChars(Localised(QString::number(value, 'g', 15), locale), kNumberTextMaxChars);
}

QString DecimalPointText(double value, uint8_t decimalPoint, const QLocale &locale) {
    return decimalPoint == 1 ? OneDecimalText(value, locale) : PlainText(value, locale);
}

} // namespace tc
