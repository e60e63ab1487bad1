// Text routines on arbitrary input: never crash, and keep their documented bounds.
#include "modbus/frames.h"
#include "modbus/text_routines.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whole numbers written out by the standard library read back as themselves.
void CheckNumbersReadBack(const uint8_t *data, size_t size) {
    if (size < 4)
        return;
    uint32_t raw = 0;
    std::memcpy(&raw, data, 4);
    const int32_t decimal = static_cast<int32_t>(raw % 429496729u) - 214748364; // |v| <= 214748364
    char text[32];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(decimal));
    Check(TextToInt(QString::fromLatin1(text)) == decimal);
    std::snprintf(text, sizeof text, "  %+d", static_cast<int>(decimal));
    Check(TextToInt(QString::fromLatin1(text)) == decimal);

    const uint32_t hex = raw & 0x0FFFFFFFu;
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(hex));
    Check(TextToInt(QString::fromLatin1(text)) == static_cast<int32_t>(hex));
    std::snprintf(text, sizeof text, "$%x", static_cast<unsigned>(hex));
    Check(TextToInt(QString::fromLatin1(text)) == static_cast<int32_t>(hex));
}

// Eight bytes rendered as upper-case hex come back as the same eight bytes, zeros included.
void CheckFrameRoundTrip(const uint8_t *data, size_t size) {
    if (size < 8)
        return;
    tc::RequestFrame frame{};
    std::memcpy(frame.data(), data, 8);
    const QString text = tc::FrameToHexText(frame);
    char expected[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(expected + 2 * i, 3, "%02X", frame[i]);
    Check(text == QLatin1String(expected));
    const QByteArray bytes = HexTextToBytes(text);
    Check(bytes.size() == 8 && std::memcmp(bytes.constData(), frame.data(), 8) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const int32_t number = TextToInt(text);
    // A minus sign counts only before a number that runs to the end of the text.
    if (number < 0) {
        qsizetype i = 0;
        while (i < text.size() && text[i] == u' ')
            ++i;
        Check(i < text.size() && text[i] == u'-');
    }

    const QByteArray bytes = HexTextToBytes(text);
    // At most one byte per hex digit, and never more than the text has characters.
    Check(bytes.size() <= text.size());
    qsizetype hexDigits = 0;
    for (QChar c : text)
        hexDigits += IsHexDigit(c) ? 1 : 0;
    Check(bytes.size() <= hexDigits);
    // Nothing but hex digits: one byte for each pair, the last digit alone when it is odd.
    if (hexDigits == text.size())
        Check(bytes.size() == (hexDigits + 1) / 2);

    const QString cut = FirstChars(text, static_cast<int32_t>(size % 11) - 1);
    Check(cut.size() <= 9 && text.startsWith(cut));

    CheckNumbersReadBack(data, size);
    CheckFrameRoundTrip(data, size);
    return 0;
}
