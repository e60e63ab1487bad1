#pragma once
#include <QString>
#include <QStringList>

namespace tc {

// What a whole scan saw on the line.
struct ScanTally {
    int controllers = 0;   // devices (port and station), not settings they answered at
    int otherDevices = 0;  // the same
    int garbled = 0;       // probes answered by bytes without a sound frame
    int ownEchoes = 0;     // probes whose own request came back (an echoing 2-wire adapter)
    int gatewayNobody = 0; // probes a gateway answered with exception 0x0A or 0x0B
    int probes = 0;
    bool cancelled = false;
    // Ports skipped, failed or lost, each with its reason ("跳过 /dev/ttyUSB0：被其他程序占用：
    // minicom（进程 812）").
    QStringList portNotes;
};

// The line under the result list: "找到 1 台温控仪" or, with none found, "未找到" and the
// traffic monitor's hints for what the line showed (no byte at all: wiring, address, baud
// rate; bytes without a frame: baud rate, format, termination; only our own request: the
// adapter's echo; none when no probe went out) and how many probes a gateway said no device
// answered; then every port's reason, one a line.
QString ScanSummary(const ScanTally &tally);

} // namespace tc
