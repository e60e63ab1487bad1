#include "find/probe_verdict.h"

#include "line/reply_check.h"
#include "modbus/crc.h"

namespace tc {
namespace {

QString Hex(uint8_t byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// A frame of station, function, data and a good CRC, whatever its shape.
bool SoundFrame(const uint8_t *p, size_t n) {
    return n >= 4 && CrcMatches(p, static_cast<int32_t>(n));
}

} // namespace

ProbeFinding JudgeProbe(const LineOutcome &outcome, uint8_t station) {
    if (outcome.result == RequestResult::Cancelled)
        return {ProbeVerdict::Cancelled, QString()};
    const auto *p = reinterpret_cast<const uint8_t *>(outcome.reply.constData());
    const auto n = static_cast<size_t>(outcome.reply.size());
    if (n == 0)
        return {ProbeVerdict::Nothing, QStringLiteral("无应答")};
    if (CheckReadReply(p, n, station) == ReplyStatus::Ok)
        return {ProbeVerdict::Controller, QStringLiteral("温控仪（块 0 应答正确）")};
    if (SoundFrame(p, n) || (n >= 45 && SoundFrame(p, 45))) {
        if (p[1] & 0x80)
            return {ProbeVerdict::OtherDevice,
                    QStringLiteral("其他 Modbus 设备：站号 %1，异常 %2").arg(p[0]).arg(Hex(p[2]))};
        return {ProbeVerdict::OtherDevice,
                QStringLiteral("其他 Modbus 设备：站号 %1，功能码 %2，%3 字节")
                    .arg(p[0])
                    .arg(Hex(p[1]))
                    .arg(n)};
    }
    return {ProbeVerdict::Garbled, QStringLiteral("有字节但无有效帧（%1 字节，CRC 错误）").arg(n)};
}

} // namespace tc
