#pragma once
#include <QLocale>
#include <QString>
#include <cstdint>
#include <string_view>

// Number texts of the panel's displays. Digits and the minus sign are always "0"-"9" and "-";
// only the decimal separator follows the locale (QLocale() at run time: "25.3" or "25,3").
// No form ever has a group separator ("1234", never "1,234"), and a value that shows as zero
// never carries a sign ("0.0", never "-0.0").
namespace tc {

inline constexpr int32_t kNumberTextMaxChars = 7;

// Decimal whole number, "-" when negative, cut to its first 7 characters: -32768 -> "-32768".
// A code the controller names in ASCII ("RAMF", "AL1") as a QString.
inline QString Latin1Text(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString WholeNumberText(int64_t value, const QLocale &locale);

// The pattern "0.0": -0.5 -> "-0.5", 25 -> "25.0".
QString OneDecimalText(double value, const QLocale &locale);

// The pattern "0.00": 1.5 -> "1.50", 0 -> "0.00".
QString TwoDecimalsText(double value, const QLocale &locale);

// Shortest decimal form with up to 15 significant digits, no trailing zeros, no separator
// for a whole value, cut to 7 characters: 25.5 -> "25.5", 255 -> "255", -0.1 -> "-0.1".
QString PlainText(double value, const QLocale &locale);

// One decimal when the controller's decimal point is 1, the plain form for any other value.
QString DecimalPointText(double value, uint8_t decimalPoint, const QLocale &locale);

} // namespace tc
