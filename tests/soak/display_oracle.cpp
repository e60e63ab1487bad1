/*
 * Parses a shown text into an integer and a count of decimals, then looks for that integer among
 * the raw values a timeline held. The form is checked before the value. The timeline is kept by
 * reference, so it must outlive the oracle.
 */
#include "display_oracle.h"

#include <algorithm>

std::optional<ShownNumber> ReadShownNumber(const QString &text) {
    ShownNumber n;
    bool negative = false, separator = false, digit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i == 0 && c == QLatin1Char('-')) {
            negative = true;
        } else if (c == QLatin1Char('.') && !separator && digit) {
            separator = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Checked before the multiplication, so the total stays near ten billion at most and
            // cannot overflow.
            if (n.digits > 1'000'000'000)
                return std::nullopt;
            n.digits = n.digits * 10 + (c.unicode() - '0');
            digit = true;
            if (separator)
                ++n.decimals;
        } else {
            return std::nullopt;
        }
    }
    // Refuses "", "-" and "12."; ".5" has already failed, as a separator needs a digit before it.
    if (!digit || (separator && n.decimals == 0))
        return std::nullopt;
    if (negative)
        n.digits = -n.digits;
    return n;
}

bool DisplayOracle::heldWithin(int reg, Shown shown, const QString &text, int64_t fromUs,
                               int64_t toUs, int64_t decimalPointFromUs) const {
    const auto number = ReadShownNumber(text);
    if (!number)
        return true;

    std::vector<int> decimalsAllowed;
    switch (shown) {
    case Shown::Signed:
    case Shown::Unsigned:
        decimalsAllowed = {0};
        break;
    case Shown::Tenths:
        decimalsAllowed = {1};
        break;
    case Shown::Hundredths:
        decimalsAllowed = {2};
        break;
    case Shown::FollowsDecimalPoint:
        // The decimal point may change within the window, so each value held allows its own form;
        // with none held, the text fails.
        for (const uint16_t dp :
             m_timeline.valuesWithin(kDecimalPointRegister, decimalPointFromUs, toUs))
            decimalsAllowed.push_back((dp & 0xFF) == 1 ? 1 : 0);
        break;
    }
    if (std::find(decimalsAllowed.begin(), decimalsAllowed.end(), number->decimals) ==
        decimalsAllowed.end())
        return false;

    // The register's 16 bits as the Display reads them: unsigned for the set value's raw
    // Display, two's complement for the rest.
    long long raw = number->digits;
    // Without this check the cast would wrap and 65536 would match 0. In tenths, "-1.5" is -15 and
    // is looked up as 65521.
    if (shown == Shown::Unsigned ? (raw < 0 || raw > 0xFFFF) : (raw < -32768 || raw > 32767))
        return false;
    return m_timeline.heldWithin(reg, static_cast<uint16_t>(raw), fromUs, toUs);
}
