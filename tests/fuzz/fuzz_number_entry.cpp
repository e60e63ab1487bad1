// Typed number texts: ParseDecimalNumber takes exactly the texts of one decimal number in the
// locale's form and reads them as strtod does; EncodeSetValue turns every accepted text into
// a register value in -1999..9999, under the C locale and a decimal-comma one alike.
#include "write/encode_set_value.h"

#include <QLocale>
#include <QString>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The accepted form, written out on its own: spaces, sign, digits with one separator (digits
// on at least one side), exponent, spaces. Returns the same number in strtod's "C" form, or
// an empty string when the text is not of that form.
std::string CForm(const QString &text, QChar separator) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    qsizetype end = n;
    while (end > i && text[end - 1] == u' ')
        --end;
    std::string out;
    if (i < end && (text[i] == u'+' || text[i] == u'-'))
        out += static_cast<char>(text[i++].unicode());
    int digits = 0;
    bool separatorSeen = false;
    for (; i < end; ++i) {
        if (IsDigit(text[i])) {
            ++digits;
            out += static_cast<char>(text[i].unicode());
        } else if (text[i] == separator && !separatorSeen) {
            separatorSeen = true;
            out += '.';
        } else {
            break;
        }
    }
    if (digits == 0)
        return {};
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        out += 'e';
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            out += static_cast<char>(text[i++].unicode());
        int exponentDigits = 0;
        for (; i < end && IsDigit(text[i]); ++i, ++exponentDigits)
            out += static_cast<char>(text[i].unicode());
        if (exponentDigits == 0)
            return {};
    }
    return i == end ? out : std::string{};
}

bool HasForbiddenCharacter(const QString &text) {
    for (QChar c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f')
            return true;
        if (c.isLetter() && c != u'e' && c != u'E')
            return true;
    }
    return false;
}

void CheckLocale(const QString &text, const QLocale &locale) {
    const std::optional<double> parsed = tc::ParseDecimalNumber(text, locale);
    const std::string cForm = CForm(text, locale.decimalPoint().at(0));

    Check(parsed.has_value() == !cForm.empty());
    if (!parsed)
        Check(!tc::EncodeSetValue(text, 10, locale).has_value());
    if (!parsed)
        return;
    Check(!std::isnan(*parsed));
    Check(!HasForbiddenCharacter(text));
    // The process runs under the "C" locale here, so strtod is the reference reading.
    char *end = nullptr;
    const double reference = std::strtod(cForm.c_str(), &end);
    Check(*end == '\0');
    Check(*parsed == reference || (std::isnan(reference) && std::isnan(*parsed)));

    for (int factor : {1, 10, 100}) {
        const std::optional<uint16_t> encoded = tc::EncodeSetValue(text, factor, locale);
        Check(encoded.has_value());
        const int value = static_cast<int16_t>(*encoded);
        Check(value >= -1999 && value <= 9999);
        // Clamp, then round to nearest with ties to even (the unit's default mode).
        const double product = std::fmin(std::fmax(*parsed * factor, -1999.0), 9999.0);
        Check(value == static_cast<int>(std::nearbyint(product)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const QLocale kC = QLocale::c();
    static const QLocale kGerman(QLocale::German, QLocale::Germany);
    Check(std::fegetround() == FE_TONEAREST);
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    CheckLocale(text, kC);
    CheckLocale(text, kGerman);
    return 0;
}
