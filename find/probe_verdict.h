#pragma once
#include "line/line_request.h"

#include <QString>
#include <cstdint>

namespace tc {

// What one probe (a read of block 0) found.
enum class ProbeVerdict {
    Controller,  // a reply the panel takes: the 45-byte block 0 of the station asked
    OtherDevice, // a sound Modbus frame of another shape, or an exception reply
    Garbled,     // bytes, but no frame with a good CRC: something is there, wrong setting
    Nothing,     // not one byte within the probe's timeout
    Cancelled,   // never ended on the line
};

struct ProbeFinding {
    ProbeVerdict verdict = ProbeVerdict::Nothing;
    QString what; // for the result list: "控制器", "其他 Modbus 设备：异常 02" ...
};

// Judges the outcome of a probe of station by the panel's own reply check, not by the frame
// alone: a read of 20 registers answered by anything but the block-0 reply of that station is
// another device (a sound frame) or a wrong line setting (no sound frame).
ProbeFinding JudgeProbe(const LineOutcome &outcome, uint8_t station);

} // namespace tc
