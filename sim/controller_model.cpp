/*
 * Simulates a temperature controller as a block of 16-bit registers backed by finer internal
 * state. A step moves the set value along the running program, works out the output, lets the
 * process value drift towards its target and ends in refresh, which derives the visible registers
 * and the status word. Writes and commands change registers or state and end in refresh too, so
 * readings agree without waiting for a step. The process value and output are kept as doubles,
 * because rounding them at each step would lose slow changes.
 */
#include "sim/controller_model.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

struct Default {
    int address;
    int value;
};

// Power-on values with decimal point 1 (tenths of a degree for temperature-type values).
constexpr Default kDefaults[] = {
    {reg::kPV,           250 },
    {reg::kSV,           1000},
    {reg::kAL1,          1200},
    {reg::kAL2,          50  },
    {reg::kAL3,          100 },
    {reg::kP1,           30  },
    {reg::kI1,           240 },
    {reg::kD1,           60  },
    {reg::kATVL,         50  },
    {reg::kCYT1,         20  },
    {reg::kHYS1,         5   },
    {reg::kALD1,         1   },
    {reg::kALT1,         100 },
    {reg::kALD2,         3   },
    {reg::kALT2,         100 },
    {reg::kALD3,         5   },
    {reg::kALT3,         100 },
    {reg::kPVOF,         0   },
    {reg::kL_PVR,        0   },
    {reg::kH_PVR,        4000},
    {reg::kDecimalPoint, 1   },
};

// The demo program: set value (tenths of a degree), time (minutes, two decimals), output limit
// (percent, one decimal). About 6.5 min of program time, 39 s at the default time scale.
struct Segment {
    int s, t, o;
};
constexpr Segment kDemoProgram[reg::kSegmentCount] = {
    {500,  100, 1000},
    {500,  50,  1000},
    {1000, 100, 1000},
    {1000, 50,  1000},
    {1500, 100, 1000},
    {1500, 50,  800 },
    {800,  100, 1000},
    {300,  100, 1000},
};

// Limits before rounding, so the result fits a signed 16-bit register; halves round away from
// zero, 62.5 to 63.
int Clamp16(double v) { return static_cast<int>(std::lround(std::clamp(v, -32768.0, 32767.0))); }

} // namespace

ControllerModel::ControllerModel(uint32_t seed) { reset(seed); }

// Clears every register before loading the defaults, so registers without one start at 0. The
// closing refresh replaces the default PV with one computed from kAmbient. The time scale, noise
// level and program end are not touched here.
void ControllerModel::reset(uint32_t seed) {
    m_regs.fill(0);
    for (const auto &d : kDefaults)
        put(d.address, d.value);
    for (int n = 1; n <= reg::kSegmentCount; ++n) {
        put(reg::SegmentS(n), kDemoProgram[n - 1].s);
        put(reg::SegmentT(n), kDemoProgram[n - 1].t);
        put(reg::SegmentO(n), kDemoProgram[n - 1].o);
    }
    m_rng.seed(seed);
    m_pv = kAmbient;
    m_output = 0;
    m_lastNoise = 0;
    m_autotuneLeft = 0;
    m_forcedBits = 0;
    m_running = false;
    m_manual = false;
    m_segment = 0;
    m_segmentElapsed = 0;
    m_segmentStartSv = 0;
    refresh(0);
}

uint16_t ControllerModel::value(int address) const {
    if (address < 0 || address >= kRegisterCount)
        return 0;
    return m_regs[static_cast<size_t>(address)];
}

// Does no range check: the address must be valid already. A negative value is stored in two's
// complement, -1 as 65535.
void ControllerModel::put(int address, int value) {
    m_regs[static_cast<size_t>(address)] = static_cast<uint16_t>(value);
}

bool ControllerModel::write(int address, uint16_t value) {
    if (address == reg::kCommand) {
        put(address, value);
        runCommand(value);
        // The command acts once and the register reads 0 afterwards.
        put(address, 0);
        refresh(m_lastNoise);
        return true;
    }
    return set(address, value);
}

// Unlike write, this stores a value at kCommand without running it. Registers that refresh
// derives, such as the status word, are recomputed before it returns, so a value written there
// does not last.
bool ControllerModel::set(int address, uint16_t value) {
    if (address < 0 || address >= kRegisterCount)
        return false;
    put(address, value);
    const int16_t signedValue = static_cast<int16_t>(value);
    // Takes the offset out because refresh adds it again: writing 300 with an offset of 10 stores
    // 290 and shows 300, if the range limits allow it.
    if (address == reg::kPV)
        m_pv = signedValue - s(reg::kPVOF);
    else if (address == reg::kOutput)
        m_output = std::clamp<double>(signedValue, 0, 1000);
    else if (address == reg::kAT)
        m_autotuneLeft = value != 0 ? kAutotuneSeconds : 0;
    // A direct PV set shows without noise until the next step.
    refresh(address == reg::kPV ? 0 : m_lastNoise);
    return true;
}

// Handles the bits in a fixed order, so one word can combine them: Run with Up starts segment 1
// and moves straight on to 2, and Stop wins over both. Run is ignored while a program is running.
void ControllerModel::runCommand(uint16_t bits) {
    auto has = [bits](ProgramCommand c) { return (bits & static_cast<uint16_t>(c)) != 0; };
    if (has(ProgramCommand::Run) && !m_running) {
        m_running = true;
        put(reg::kRunGroup, 1);
        // The first ramp starts from the measured value, so the set value does not jump away from
        // the process.
        m_segmentStartSv = s(reg::kPV);
        enterSegment(1);
    }
    if (m_running && has(ProgramCommand::Up)) {
        if (m_segment == reg::kSegmentCount)
            put(reg::kRunGroup, s(reg::kRunGroup) + 1);
        m_segmentStartSv = s(reg::kSV);
        // The last segment wraps to the first: with eight segments, 8 % 8 + 1 = 1.
        enterSegment(m_segment % reg::kSegmentCount + 1);
    }
    if (m_running && has(ProgramCommand::Down)) {
        m_segmentStartSv = s(reg::kSV);
        enterSegment(std::max(1, m_segment - 1));
    }
    // The set value stays where the program left it.
    if (has(ProgramCommand::Stop)) {
        m_running = false;
        m_segment = 0;
        put(reg::kRunGroup, 0);
        put(reg::kRunSegment, 0);
    }
    if (has(ProgramCommand::Turn))
        m_manual = !m_manual;
}

void ControllerModel::enterSegment(int n) {
    m_segment = n;
    m_segmentElapsed = 0;
    put(reg::kRunSegment, n);
}

// The register holds hundredths of a minute: 50 gives 30 seconds. A negative time counts as 0.
double ControllerModel::segmentSeconds(int n) const {
    return std::max(0, static_cast<int>(s(reg::SegmentT(n)))) / 100.0 * 60.0;
}

// Needs a running program, with m_segment at 1 or above.
void ControllerModel::advanceProgram(double programSeconds) {
    m_segmentElapsed += programSeconds;
    // At most one pass per step, so a program of zero-length segments cannot spin.
    for (int guard = 0; guard < reg::kSegmentCount; ++guard) {
        const double length = segmentSeconds(m_segment);
        if (m_segmentElapsed < length)
            break;
        m_segmentElapsed -= length;
        // The next ramp starts at the exact target of the finished segment, even if the last step
        // jumped past its end.
        m_segmentStartSv = s(reg::SegmentS(m_segment));
        if (m_segment == m_programEnd) {
            put(reg::kSV, Clamp16(m_segmentStartSv));
            runCommand(static_cast<uint16_t>(ProgramCommand::Stop));
            // Stop has set m_segment to 0, which names no segment, so the code below must not run.
            return;
        }
        if (m_segment == reg::kSegmentCount)
            put(reg::kRunGroup, s(reg::kRunGroup) + 1);
        // enterSegment zeroes the elapsed time, so the excess is saved across it: 70 s into a 60 s
        // segment becomes 10 s into the next.
        const double carry = m_segmentElapsed;
        enterSegment(m_segment % reg::kSegmentCount + 1);
        m_segmentElapsed = carry;
    }
    const double length = segmentSeconds(m_segment);
    const double target = s(reg::SegmentS(m_segment));
    // A ramp from 500 to 1000 over 60 s stands at 625 after 15 s. A zero-length segment goes
    // straight to its target.
    const double fraction = length > 0 ? std::min(1.0, m_segmentElapsed / length) : 1.0;
    put(reg::kSV, Clamp16(m_segmentStartSv + (target - m_segmentStartSv) * fraction));
}

double ControllerModel::outputLimit() const {
    if (!m_running)
        return 1000;
    return std::clamp<double>(s(reg::SegmentO(m_segment)), 0, 1000);
}

// The order matters: the program sets the new SV first, then the output and the process value are
// worked out from it. Manual mode freezes the program clock but leaves the program running.
void ControllerModel::step(double dtSeconds) {
    if (dtSeconds <= 0)
        return;
    if (m_running && !m_manual)
        advanceProgram(dtSeconds * m_timeScale);
    // Autotuning is only a countdown in unscaled seconds; its end clears the AT register, and with
    // it the lamp.
    if (m_autotuneLeft > 0) {
        m_autotuneLeft -= dtSeconds;
        if (m_autotuneLeft <= 0) {
            m_autotuneLeft = 0;
            put(reg::kAT, 0);
        }
    }

    const double sv = s(reg::kSV);
    const double limit = outputLimit();
    if (!m_manual) {
        // Output that holds SV, plus a proportional share of the remaining error.
        const double band = std::max<double>(1, s(reg::kP1)) * 10.0;
        const double hold = (sv - kAmbient) / kFullOutputRise * 1000.0;
        m_output = std::clamp(hold + (sv - m_pv) / band * 1000.0, 0.0, limit);
    }
    double target = kAmbient + m_output / 1000.0 * kFullOutputRise;
    // In automatic mode PV heads for SV itself, or for the highest value the output limit can
    // hold; m_output does not drive it. In manual mode the output alone decides.
    if (!m_manual)
        target = std::min(sv, kAmbient + limit / 1000.0 * kFullOutputRise);
    // The exponential form never overshoots the target, however long the step, and two short steps
    // equal one long one while the target stays the same.
    m_pv += (target - m_pv) * (1.0 - std::exp(-dtSeconds / kProcessTauSeconds));

    double noise = 0;
    // The distribution requires a deviation above 0.
    if (m_noise > 0)
        noise = std::normal_distribution<double>(0.0, m_noise)(m_rng);
    refresh(noise);
}

// Comparisons are strict: with SV 1000 and level 50, a high deviation alarm is off at 1050 and on
// at 1051. A kind outside the enumeration leaves its lamp off.
uint16_t ControllerModel::alarmBits(int pv) const {
    static constexpr struct {
        int kind, level;
        uint16_t lamp;
    } kAlarms[] = {
        {reg::kALD1, reg::kAL1, status::kLampAL1},
        {reg::kALD2, reg::kAL2, status::kLampAL2},
        {reg::kALD3, reg::kAL3, status::kLampAL3}
    };
    const int sv = s(reg::kSV);
    uint16_t bits = 0;
    for (const auto &a : kAlarms) {
        const int level = s(a.level);
        bool on = false;
        switch (static_cast<AlarmKind>(s(a.kind))) {
        case AlarmKind::AbsoluteHigh:
            on = pv > level;
            break;
        case AlarmKind::AbsoluteLow:
            on = pv < level;
            break;
        case AlarmKind::DeviationHigh:
            on = pv - sv > level;
            break;
        case AlarmKind::DeviationLow:
            on = sv - pv > level;
            break;
        case AlarmKind::Band:
            on = std::abs(pv - sv) > level;
            break;
        case AlarmKind::Off:
            break;
        }
        if (on)
            bits |= a.lamp;
    }
    return bits;
}

void ControllerModel::refresh(double noiseSample) {
    // Kept so that a refresh between steps can reuse the sample and PV does not flicker.
    m_lastNoise = noiseSample;
    const int low = s(reg::kL_PVR);
    const int high = s(reg::kH_PVR);
    const int measured = Clamp16(m_pv + s(reg::kPVOF) + noiseSample);
    // std::clamp needs its bounds in order, and the two limit registers can be written in any
    // order.
    const int pv = std::clamp(measured, std::min(low, high), std::max(low, high));
    put(reg::kPV, pv);
    put(reg::kOutput, Clamp16(m_output));
    put(reg::kCURR, Clamp16(m_output * 0.15)); // 15.0 A at full output

    uint16_t word = alarmBits(pv);
    // Tested on the value before limiting: with a high limit of 4000, a measured 4010 shows as
    // 4000 and sets the bit.
    if (measured > high)
        word |= status::kUUUL;
    if (measured < low)
        word |= status::knnnl;
    if (s(reg::kAT) != 0)
        word |= status::kLampAT;
    if (m_manual)
        word |= status::kLampMAN;
    if (m_running)
        word |= status::kLampPRO;
    // Forced bits can only add to the computed ones, not hide them.
    put(reg::kStatusWord, word | m_forcedBits);
}

// Replaces the earlier mask; it holds through later steps until the next call or a reset, and 0
// removes it.
void ControllerModel::setForcedStatusBits(uint16_t bits) {
    m_forcedBits = bits;
    refresh(m_lastNoise);
}

} // namespace sim
