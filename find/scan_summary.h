#pragma once
#include <QString>

namespace tc {

// What a whole scan saw on the line.
struct ScanTally {
    int controllers = 0;
    int otherDevices = 0;
    int garbled = 0;   // probes answered by bytes without a sound frame
    int ownEchoes = 0; // probes whose own request came back (an echoing 2-wire adapter)
    int probes = 0;
    bool cancelled = false;
};

// The line under the result list: "找到 1 台温控仪" or, with none found, "未找到" and the
// traffic monitor's hints for what the line showed (no byte at all: wiring, address, baud
// rate; bytes without a frame: baud rate, format, termination; only our own request: the
// adapter's echo).
QString ScanSummary(const ScanTally &tally);

} // namespace tc
