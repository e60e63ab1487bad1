#pragma once
#include "line/line_request.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tc {

// What one probe (a read of block 0) found.
enum class ProbeVerdict {
    Controller,  // the three blocks read back as this controller's data
    OtherDevice, // a sound Modbus frame of another shape, or an exception reply
    Garbled,     // bytes, but no frame with a good CRC: something is there, wrong setting
    Nothing,     // not one byte within the probe's timeout
    Cancelled,   // never ended on the line
};

struct ProbeFinding {
    ProbeVerdict verdict = ProbeVerdict::Nothing;
    QString what; // for the result list: "控制器", "其他 Modbus 设备：异常 02" ...
};

// The three blocks a find reads (registers 0-19, 20-39, 40-59).
using ThreeBlocks = std::array<std::vector<uint16_t>, 3>;

// Whether the three blocks are this controller's data, checked against what the controller
// allows; the first thing that is not, in the operator's words, or none:
// - the decimal point (register 54) is 0 to 3 in its low byte, its high byte 0;
// - the status word (47) sets none of the bits 0x0040-0x0200, which it does not use;
// - the run segment (51) is 0 to 8, auto-tune (3) 0 or 1, the output (2) 0 to 1000;
// - the range limits (45 L.PVR, 46 H.PVR, tenths) stand low below high;
// - the set value (1) and the eight program set values (14, 17 ... 35), at the decimal point
//   of register 54, lie within that range (so block 1 agrees with register 54's block):
//   SV 1000 at decimal point 1 is 100.0, within 0.0 .. 400.0 for L.PVR 0 and H.PVR 4000;
// - the program times (15, 18 ... 36) are 0 to 9999 and output limits (16 ... 37) 0 to 1000.
std::optional<QString> NotThisController(const ThreeBlocks &blocks);

// Whether the answer is a gateway's exception 0x0A (path unavailable) or 0x0B (target failed
// to respond): the gateway's word that no device answered behind it.
bool GatewayFoundNobody(const LineOutcome &outcome);

// Judges the outcome of a probe of station by the panel's own reply check, not by the frame
// alone: a read of 20 registers answered by anything but the block-0 reply of that station is
// another device (a sound frame) or a wrong line setting (no sound frame). A block 0 of that
// station is Controller here: only a candidate, until NotThisController has seen its blocks.
// A gateway's exception 0x0A or 0x0B is Nothing: a Modbus TCP gateway says so for every
// station nobody answers behind it, where a serial line stays silent.
ProbeFinding JudgeProbe(const LineOutcome &outcome, uint8_t station);

} // namespace tc
