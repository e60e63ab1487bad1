/*
 * Judges replies in two stages. The first reply's bytes are sorted into a verdict, and a block 0
 * that passes is only a candidate until the values of all three blocks have been tested. Those
 * tests run in a fixed order, and the first to fail supplies the operator's text. No state is kept
 * between calls.
 */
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
    // Four bytes is the least a frame can have: station, function and two of CRC.
    return n >= 4 && CrcMatches(p, static_cast<int32_t>(n));
}

int16_t Signed(uint16_t w) { return static_cast<int16_t>(w); }

} // namespace

bool GatewayFoundNobody(const LineOutcome &outcome) {
    return outcome.result == RequestResult::Exception &&
           (outcome.exceptionCode == 0x0A || outcome.exceptionCode == 0x0B);
}

std::optional<QString> NotThisController(const ThreeBlocks &blocks) {
    // Checked first, because the register lookup below indexes without a bounds check.
    for (const std::vector<uint16_t> &b : blocks)
        if (b.size() != 20)
            return QStringLiteral("读出的寄存器数不对");
    // Register 47 is block 2, index 7.
    const auto reg = [&blocks](int r) { return blocks[static_cast<size_t>(r / 20)][r % 20]; };
    const uint16_t dp = reg(54);
    if (dp > 3)
        return QStringLiteral("寄存器 54（小数点）为 %1，不是 0-3").arg(dp);
    const uint16_t status = reg(47);
    if (status & 0x03C0)
        return QStringLiteral("状态字（寄存器 47）0x%1 有温控仪不用的位")
            .arg(status, 4, 16, QLatin1Char('0'));
    if (reg(51) > 8)
        return QStringLiteral("运行段（寄存器 51）为 %1，不是 0-8").arg(reg(51));
    if (reg(3) > 1)
        return QStringLiteral("AT（寄存器 3）为 %1，不是 0 或 1").arg(reg(3));
    // Read as signed, 0xFFFF is -1 and is refused.
    if (Signed(reg(2)) < 0 || Signed(reg(2)) > 1000)
        return QStringLiteral("输出（寄存器 2）为 %1，不在 0-1000 之内").arg(Signed(reg(2)));
    const int low = Signed(reg(45));
    const int high = Signed(reg(46));
    if (low >= high)
        return QStringLiteral("量程下限 %1 不小于上限 %2（寄存器 45、46）").arg(low).arg(high);
    // A value at the decimal point, in tenths like the range limits.
    const auto tenths = [dp](uint16_t w) { return Signed(w) * 10 / (dp == 1 ? 10 : 1); };
    // At decimal point 0 a raw 100 becomes 1000 tenths; at 1 a raw 1000 stays 1000. Values equal
    // to either limit pass.
    const auto outside = [&](int r) { return tenths(reg(r)) < low || tenths(reg(r)) > high; };
    if (outside(1))
        return QStringLiteral("设定值（寄存器 1）%1 超出量程").arg(Signed(reg(1)));
    for (int n = 1; n <= 8; ++n) {
        // Each program step takes three registers: n = 1 starts at 14, n = 8 at 35, so the last
        // one read is 37.
        const int s = 11 + 3 * n;
        if (outside(s))
            return QStringLiteral("程序 S%1（寄存器 %2）%3 超出量程")
                .arg(n)
                .arg(s)
                .arg(Signed(reg(s)));
        if (Signed(reg(s + 1)) < 0 || Signed(reg(s + 1)) > 9999)
            return QStringLiteral("程序 T%1（寄存器 %2）为 %3")
                .arg(n)
                .arg(s + 1)
                .arg(Signed(reg(s + 1)));
        if (Signed(reg(s + 2)) < 0 || Signed(reg(s + 2)) > 1000)
            return QStringLiteral("程序 O%1（寄存器 %2）为 %3")
                .arg(n)
                .arg(s + 2)
                .arg(Signed(reg(s + 2)));
    }
    return std::nullopt;
}

ProbeFinding JudgeProbe(const LineOutcome &outcome, uint8_t station) {
    // Comes before the bytes are looked at, so a cancelled request is never judged by its reply.
    if (outcome.result == RequestResult::Cancelled)
        return {ProbeVerdict::Cancelled, QString()};
    const auto *p = reinterpret_cast<const uint8_t *>(outcome.reply.constData());
    const auto n = static_cast<size_t>(outcome.reply.size());
    if (n == 0)
        return {ProbeVerdict::Nothing, QStringLiteral("无应答")};
    // Must precede the sound-frame test, which a good block 0 would also pass and be listed as
    // another device.
    if (CheckReadReply(p, n, station) == ReplyStatus::Ok)
        return {ProbeVerdict::Controller, QStringLiteral("温控仪")};
    // Also ahead of that test, since an exception reply with a good CRC is a sound frame too.
    if (GatewayFoundNobody(outcome))
        return {ProbeVerdict::Nothing,
                QStringLiteral("网关应答：站号 %1 无设备应答（异常 %2）").arg(p[0]).arg(Hex(p[2]))};
    // The second test finds a full 45-byte read reply (3 header, 40 data, 2 CRC bytes) with extra
    // bytes behind it, which spoil the CRC over the whole.
    if (SoundFrame(p, n) || (n >= 45 && SoundFrame(p, 45))) {
        // Modbus sets the top bit of the function code in an exception: 0x03 comes back as 0x83,
        // with the exception code in the next byte.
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
