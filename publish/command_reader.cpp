#include "publish/command_reader.h"

#include "write/encode_set_value.h"
#include "write/write_targets.h"

#include <QStringDecoder>
#include <algorithm>

namespace tc {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

QString FormText(int decimals) {
    return decimals == 1 ? QStringLiteral("只接受 ASCII 数字，可带负号，至多 1 位小数，如 35.5")
                         : QStringLiteral("只接受 ASCII 数字，可带负号，不带小数，如 35");
}

CommandReading Refused(const QString &why) {
    CommandReading r;
    r.refusal = why;
    return r;
}

// The register's range at decimals, as the panel shows it ("-199.9 至 999.9").
QString RangeText(int decimals) {
    const auto shown = [decimals](int raw) {
        return decimals == 1 ? QString::number(raw / 10.0, 'f', 1) : QString::number(raw);
    };
    return QStringLiteral("%1 至 %2")
        .arg(shown(int(kLowestWrittenValue)), shown(int(kHighestWrittenValue)));
}

} // namespace

CommandReading ReadSetValue(const QByteArray &payload, int decimals) {
    if (payload.isEmpty())
        return Refused(QStringLiteral("为空，不是数字"));
    qsizetype i = 0;
    const bool negative = payload[0] == '-';
    if (negative)
        ++i;
    const qsizetype intFrom = i;
    while (i < payload.size() && IsDigit(payload[i]))
        ++i;
    const qsizetype intDigits = i - intFrom;
    qsizetype fracDigits = 0;
    const qsizetype fracFrom = i + 1;
    bool point = false;
    if (i < payload.size() && payload[i] == '.') {
        point = true;
        ++i;
        while (i < payload.size() && IsDigit(payload[i]))
            ++i;
        fracDigits = i - fracFrom;
    }
    if (intDigits == 0 || i != payload.size() || (point && fracDigits == 0))
        return Refused(QStringLiteral("不是数字：%1").arg(FormText(decimals)));
    if (fracDigits > decimals)
        return Refused(decimals == 1 ? QStringLiteral("小数位多于控制器的 1 位")
                                     : QStringLiteral("控制器不带小数位，不接受小数"));
    // The register value, in whole steps of the last decimal; anything beyond 99,999 steps is
    // out of range whatever follows, so the sum never overflows.
    int64_t steps = 0;
    bool beyond = false;
    for (qsizetype k = intFrom; k < intFrom + intDigits; ++k) {
        steps = steps * 10 + (payload[k] - '0');
        if (steps > 99'999) {
            beyond = true;
            break;
        }
    }
    if (!beyond && decimals == 1)
        steps = steps * 10 + (fracDigits == 1 ? payload[fracFrom] - '0' : 0);
    const int64_t value = negative ? -steps : steps;
    if (beyond || value < int64_t(kLowestWrittenValue) || value > int64_t(kHighestWrittenValue))
        return Refused(QStringLiteral("%1 超出范围 %2")
                           .arg(QString::fromLatin1(payload), RangeText(decimals)));
    CommandReading r;
    r.raw = static_cast<uint16_t>(static_cast<int16_t>(value));
    r.shown =
        decimals == 1 ? QString::number(double(value) / 10.0, 'f', 1) : QString::number(value);
    return r;
}

CommandReading ReadProgramWord(const QByteArray &payload) {
    ProgramCommandId id;
    if (payload == "RUN")
        id = ProgramCommandId::Run;
    else if (payload == "STOP")
        id = ProgramCommandId::Stop;
    else
        return Refused(QStringLiteral("只接受 RUN 或 STOP（大写 ASCII 字母）"));
    CommandReading r;
    r.raw = FindProgramCommand(id).value;
    r.shown = QString::fromLatin1(payload);
    return r;
}

CommandReading ReadCommandPayload(CommandItem item, const QByteArray &payload, int decimals) {
    return item == CommandItem::SetValue ? ReadSetValue(payload, decimals)
                                         : ReadProgramWord(payload);
}

QString QuoteOutside(const QByteArray &bytes, int64_t fullSize) {
    const int64_t size = std::max<int64_t>(fullSize, bytes.size());
    // 64 characters take at most 256 bytes of UTF-8: only those are read, so a payload of a
    // megabyte costs no more than one of a line. A sequence cut at the end of them waits in the
    // decoder's state and is no error.
    const QByteArray head = bytes.left(4 * kQuoteChars);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(head);
    bool isText = !utf8.hasError();
    for (qsizetype i = 0; isText && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // C0 and C1 controls and DEL: a line break or an escape would change what a log line
        // or a reader shows.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            isText = false;
    }
    if (!isText) {
        QString hex = QString::fromLatin1(bytes.left(16).toHex(' '));
        if (size > 16)
            hex += QStringLiteral(" …");
        return QStringLiteral("（非文本，共 %1 字节：%2）").arg(size).arg(hex);
    }
    // Characters, not UTF-16 units: a pair of surrogates is one.
    qsizetype count = 0, cut = text.size();
    for (qsizetype i = 0; i < text.size(); ++count) {
        if (count == kQuoteChars)
            cut = i;
        i += text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    }
    if (count <= kQuoteChars && head.size() == size)
        return text;
    return QStringLiteral("%1…（共 %2 字节）").arg(text.left(cut)).arg(size);
}

} // namespace tc
