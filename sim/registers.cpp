/*
 * Builds a table of bounds and walk flags per register address at compile time and looks addresses
 * up in it. Each address starts as a fixed zero range and is overwritten where another range
 * applies, so one without a line of its own, such as kStatusWord, stays marked as not walking.
 */
#include "sim/registers.h"

namespace sim {
namespace {

constexpr RegisterRange kFixed{0, 0, false};

constexpr std::array<RegisterRange, kRegisterCount> MakeRanges() {
    std::array<RegisterRange, kRegisterCount> r{};
    for (auto &e : r)
        e = kFixed;
    r[reg::kPV] = {-1999, 9999, false};
    r[reg::kSV] = {0, 4000, true};
    r[reg::kOutput] = {0, 1000, false};
    r[reg::kAT] = {0, 1, false};
    r[reg::kAL1] = {-1999, 9999, true};
    r[reg::kCURR] = {0, 1000, false};
    r[reg::kAL2] = {-1999, 9999, true};
    r[reg::kAL3] = {-1999, 9999, true};
    r[reg::kP1] = {0, 9999, true};
    r[reg::kI1] = {0, 3600, true};
    r[reg::kD1] = {0, 900, true};
    r[reg::kATVL] = {-1999, 9999, true};
    r[reg::kCYT1] = {1, 120, true};
    r[reg::kHYS1] = {0, 1000, true};
    for (int n = 1; n <= reg::kSegmentCount; ++n) {
        r[reg::SegmentS(n)] = {0, 4000, true};
        r[reg::SegmentT(n)] = {0, 9999, true};
        r[reg::SegmentO(n)] = {0, 1000, true};
    }
    for (int a : {reg::kALD1, reg::kALD2, reg::kALD3})
        r[a] = {0, 5, true};
    for (int a : {reg::kALT1, reg::kALT2, reg::kALT3})
        r[a] = {0, 9999, true};
    r[reg::kPVOF] = {-1000, 1000, true};
    r[reg::kL_PVR] = {-1999, 0, true};
    r[reg::kH_PVR] = {1000, 9999, true};
    r[reg::kRunGroup] = {0, 9999, false};
    r[reg::kRunSegment] = {0, reg::kSegmentCount, false};
    r[reg::kDecimalPoint] = {0, 3, false};
    return r;
}

constexpr std::array<RegisterRange, kRegisterCount> kRanges = MakeRanges();

} // namespace

// The reference points to static storage and stays valid. An address below 0 or above 63 gets the
// fixed range instead of an access outside the table.
const RegisterRange &RangeOf(int address) {
    if (address < 0 || address >= kRegisterCount)
        return kFixed;
    return kRanges[static_cast<size_t>(address)];
}

} // namespace sim
