#pragma once
#include "find/probe_verdict.h"
#include "find/scan_plan.h"

#include <QString>
#include <vector>

namespace tc {

// A row of the result list: what answered a probe.
struct ScanResult {
    ScanSetting setting;
    uint8_t station = 1;
    ProbeVerdict verdict = ProbeVerdict::Controller;
    QString what;
    double responseMs = 0; // request handed to the line to the first byte of the answer
};

// The format item's text ("8_E_1").
QString FormatText(int format);

// The list as CSV, UTF-8, one header row: port,baud,format,station,answer,response_ms. Fields
// with a comma, quote or line break are quoted, quotes doubled.
QByteArray ResultsCsv(const std::vector<ScanResult> &results);

} // namespace tc
