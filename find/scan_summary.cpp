/*
 * Builds the text from a tally: a headline of counts, then one line for each hint and port note.
 * The hints are tested separately, so several can appear together.
 */
#include "find/scan_summary.h"

#include "diag/line_hint.h"

#include <QStringList>

namespace tc {

QString ScanSummary(const ScanTally &tally) {
    QString text;
    if (tally.controllers > 0)
        text = QStringLiteral("找到 %1 台温控仪").arg(tally.controllers);
    else
        text = QStringLiteral("未找到");
    if (tally.otherDevices > 0)
        text += QStringLiteral("，%1 个其他 Modbus 设备应答").arg(tally.otherDevices);
    if (tally.cancelled)
        text += QStringLiteral("（已取消，%1 次探测）").arg(tally.probes);
    QStringList hints;
    if (tally.ownEchoes > 0)
        hints << LineHintText(LineHint::OwnEchoOnly);
    if (tally.garbled > 0)
        hints << LineHintText(LineHint::Garbled);
    // No probe went out (every port failed to open): the line showed nothing to hint at.
    if (tally.probes > 0 && tally.garbled == 0 && tally.otherDevices == 0 && tally.ownEchoes == 0)
        hints << LineHintText(LineHint::NoByte);
    if (tally.gatewayNobody > 0)
        hints << QStringLiteral("网关对 %1 次探测答复其后无设备应答（异常 0A/0B）")
                     .arg(tally.gatewayNobody);
    // A found controller makes the line hints pointless, so they go; the port notes are added
    // after this step and stay. With no controller, 3 garbled probes, one port note and nothing
    // else counted, the text has three lines.
    if (tally.controllers > 0)
        hints.clear();
    hints << tally.portNotes;
    for (const QString &hint : hints)
        text += QLatin1Char('\n') + hint;
    return text;
}

} // namespace tc
