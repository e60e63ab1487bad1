#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The controller's holding registers as the simulator keeps them: the positions the panel
// reads (0..59 in three blocks of 20) and the command register it writes program commands to.
namespace sim {

inline constexpr int kRegisterCount = 64;

namespace reg {
inline constexpr int kPV = 0;
inline constexpr int kSV = 1;
inline constexpr int kOutput = 2; // output level, one decimal (0..1000 = 0.0..100.0 %)
inline constexpr int kAT = 3;
inline constexpr int kAL1 = 4;
inline constexpr int kCURR = 5;
inline constexpr int kAL2 = 6;
inline constexpr int kAL3 = 7;
inline constexpr int kP1 = 8;
inline constexpr int kI1 = 9;
inline constexpr int kD1 = 10;
inline constexpr int kATVL = 11;
inline constexpr int kCYT1 = 12;
inline constexpr int kHYS1 = 13;
inline constexpr int kALD1 = 38;
inline constexpr int kALT1 = 39;
inline constexpr int kALD2 = 40;
inline constexpr int kALT2 = 41;
inline constexpr int kALD3 = 42;
inline constexpr int kALT3 = 43;
inline constexpr int kPVOF = 44;
inline constexpr int kL_PVR = 45;
inline constexpr int kH_PVR = 46;
inline constexpr int kStatusWord = 47;
inline constexpr int kCommand = 48;
inline constexpr int kRunGroup = 50;
inline constexpr int kRunSegment = 51;
inline constexpr int kDecimalPoint = 54; // low byte; the high byte is not part of the setting

inline constexpr int kSegmentCount = 8;
// Segment n (1..8): set value S at 11+3n, time T (minutes, two decimals) at 12+3n, output
// limit O (percent, one decimal) at 13+3n; segment 1 is 14, 15, 16 and segment 8 is 35, 36, 37.
constexpr int SegmentS(int n) { return 11 + 3 * n; }
constexpr int SegmentT(int n) { return 12 + 3 * n; }
constexpr int SegmentO(int n) { return 13 + 3 * n; }
static_assert(SegmentS(1) == 14 && SegmentO(kSegmentCount) == 37 && SegmentO(8) + 1 == kALD1);
} // namespace reg

// StatusWord bits: error codes in the low bits, lamps in the high ones.
namespace status {
inline constexpr uint16_t kINIE = 0x0001;
inline constexpr uint16_t kCJCE = 0x0002;
inline constexpr uint16_t kUUUL = 0x0004;
inline constexpr uint16_t knnnl = 0x0008;
inline constexpr uint16_t kAdcF = 0x0010;
inline constexpr uint16_t kRAMF = 0x0020;
inline constexpr uint16_t kErrorMask = 0x003F;
inline constexpr uint16_t kLampAT = 0x0400;
inline constexpr uint16_t kLampAL1 = 0x0800;
inline constexpr uint16_t kLampAL2 = 0x1000;
inline constexpr uint16_t kLampAL3 = 0x2000;
inline constexpr uint16_t kLampMAN = 0x4000;
inline constexpr uint16_t kLampPRO = 0x8000;
} // namespace status

// Program commands written to the command register, one bit each.
enum class ProgramCommand : uint16_t { Run = 1, Up = 2, Down = 4, Stop = 8, Turn = 16 };

// Alarm kinds held in ALD1..ALD3.
enum class AlarmKind : int16_t {
    Off = 0,
    AbsoluteHigh = 1,  // PV > ALn
    AbsoluteLow = 2,   // PV < ALn
    DeviationHigh = 3, // PV - SV > ALn
    DeviationLow = 4,  // SV - PV > ALn
    Band = 5,          // |PV - SV| > ALn
};

// What a register may hold, for the random walk of a soak run. Registers outside the table's
// walkable entries (process values, status, commands, the decimal point) never walk.
struct RegisterRange {
    int16_t min;
    int16_t max;
    bool walks;
};

const RegisterRange &RangeOf(int address);

} // namespace sim
