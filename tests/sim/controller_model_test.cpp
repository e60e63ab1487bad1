/*
 * Drives a simulated controller through its register map and its step clock, with no serial line
 * in between. A test prepares registers with set(), acts as the master with write(), lets time
 * pass with step() and reads the outcome back with value(), so the checks see what a master would
 * read. Noise is switched off where exact numbers matter, and the fixed seeds make each run
 * repeatable. Temperatures are in tenths of a degree, so 1000 means 100.0.
 */
#include "sim/controller_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using sim::ControllerModel;
namespace reg = sim::reg;
namespace status = sim::status;

// Registers hold raw 16-bit words. The cast reads the word as two's complement, so 0xFFFF compares
// as -1 and not as 65535.
int16_t Signed(const ControllerModel &m, int address) {
    return static_cast<int16_t>(m.value(address));
}

// Runs the model in steps of dt until the given time has passed. The 1e-9 slack absorbs the
// rounding of the repeated addition, so 1.0 s at 0.05 s is 20 steps and not 21.
void Advance(ControllerModel &m, double seconds, double dt = 0.05) {
    for (double t = 0; t < seconds - 1e-9; t += dt)
        m.step(dt);
}

// Goes through write(), the master's way in, because the command has to act at once; the register
// does not keep the value.
void Command(ControllerModel &m, sim::ProgramCommand c) {
    m.write(reg::kCommand, static_cast<uint16_t>(c));
}

// PV starts at 250 and SV at 1000, so the first 4 s must show a clear rise that is still
// unfinished.
TEST(ControllerModel, PvApproachesSvWithALagAndSettlesNearIt) {
    ControllerModel m(3);
    m.setNoise(0);
    Advance(m, 4);
    const int early = Signed(m, reg::kPV);
    EXPECT_GT(early, 300);
    EXPECT_LT(early, 900); // a lag, not a jump
    Advance(m, 60);
    EXPECT_NEAR(Signed(m, reg::kPV), 1000, 3);

    // The second half starts from a settled 1000, so PV now has to fall; this checks the lag in
    // the cooling direction too.
    m.write(reg::kSV, 400);
    Advance(m, 60);
    EXPECT_NEAR(Signed(m, reg::kPV), 400, 3);
}

TEST(ControllerModel, OutputLevelFollowsTheError) {
    ControllerModel m(3);
    m.setNoise(0);
    m.step(0.05);
    EXPECT_EQ(m.value(reg::kOutput), 1000); // far below SV: full output
    Advance(m, 60);
    // PV has reached SV by now, so an output still at 1000, or one fallen to 0, would mean it does
    // not follow the error.
    const int held = m.value(reg::kOutput);
    EXPECT_GT(held, 100);
    EXPECT_LT(held, 400); // only what holds 100.0 degrees
}

// Three models run in lockstep with noise left on. The two with seed 11 must agree in every
// register, while for seed 12 it is enough that the PV series differs somewhere.
TEST(ControllerModel, SameSeedSameRunOtherSeedOtherNoise) {
    ControllerModel a(11), b(11), c(12);
    std::vector<uint16_t> pvA, pvB, pvC;
    for (int i = 0; i < 50; ++i) {
        // The list holds pointers because its elements are copies, and the loop has to change the
        // models and vectors themselves. Only the first element names std::pair; the braced ones
        // after it take that type.
        for (auto [m, pv] : {
                 std::pair{&a, &pvA},
                 {&b, &pvB},
                 {&c, &pvC}
        }) {
            m->step(0.1);
            pv->push_back(m->value(reg::kPV));
        }
    }
    EXPECT_EQ(pvA, pvB);
    EXPECT_EQ(a.registers(), b.registers());
    EXPECT_NE(pvA, pvC);
}

// No step() comes between the command and the checks, so lamp, group and segment have to change
// within the write itself.
TEST(ControllerModel, RunLightsProAndStartsAtSegmentOne) {
    ControllerModel m(1);
    Command(m, sim::ProgramCommand::Run);
    EXPECT_TRUE(m.value(reg::kStatusWord) & status::kLampPRO);
    EXPECT_EQ(m.value(reg::kRunGroup), 1);
    EXPECT_EQ(m.value(reg::kRunSegment), 1);
    EXPECT_EQ(m.value(reg::kCommand), 0); // a command reads back 0 once run
}

TEST(ControllerModel, SegmentsAdvanceWithTheTimeScale) {
    // Segment 1 lasts T1 = 1.00 minute of program time: 6 s at scale 10, 1 s at scale 60.
    for (double scale : {10.0, 60.0}) {
        SCOPED_TRACE(scale);
        ControllerModel m(1);
        m.setTimeScale(scale);
        // Segment 2 gets the same length, so the run is still inside it at the second check.
        m.set(reg::SegmentT(1), 100);
        m.set(reg::SegmentT(2), 100);
        Command(m, sim::ProgramCommand::Run);
        const double segment = 60.0 / scale;
        // The two checks bracket the boundary: 0.9 of a segment is still in segment 1, and 0.2
        // more makes 1.1. At scale 10 that is 5.4 s and 6.6 s.
        Advance(m, segment * 0.9);
        EXPECT_EQ(m.value(reg::kRunSegment), 1);
        Advance(m, segment * 0.2);
        EXPECT_EQ(m.value(reg::kRunSegment), 2);
    }
}

TEST(ControllerModel, ProgramRampsSvToTheSegmentSetValue) {
    ControllerModel m(1);
    m.setNoise(0);
    m.setTimeScale(60);
    m.set(reg::SegmentS(1), 650);
    m.set(reg::SegmentT(1), 200); // 2 s at scale 60
    m.set(reg::SegmentS(2), 650);
    m.set(reg::SegmentT(2), 5000);
    Command(m, sim::ProgramCommand::Run); // starts from PV 250
    // Halfway through the 2 s ramp from 250 to 650 SV is due at 450. One 0.05 s step moves it by
    // 10, which is the tolerance.
    Advance(m, 1.0);
    EXPECT_NEAR(Signed(m, reg::kSV), 450, 10);
    // At 2.5 s the program is in segment 2, which aims at the same 650, so SV is flat and can be
    // compared exactly.
    Advance(m, 1.5);
    EXPECT_EQ(Signed(m, reg::kSV), 650);
    EXPECT_EQ(m.value(reg::kRunSegment), 2);
}

TEST(ControllerModel, AfterSegmentEightTheNextPassBegins) {
    ControllerModel m(1);
    m.setTimeScale(600); // each demo segment well under a second
    Command(m, sim::ProgramCommand::Run);
    int maxSegment = 0;
    // One step is 30 s of program time at scale 600. The loop ends when the group changes, and the
    // limit of 200 steps keeps a program that never gets there from hanging the test.
    for (int i = 0; i < 200 && m.value(reg::kRunGroup) == 1; ++i) {
        m.step(0.05);
        maxSegment = std::max<int>(maxSegment, m.value(reg::kRunSegment));
    }
    EXPECT_EQ(maxSegment, 8);
    EXPECT_EQ(m.value(reg::kRunGroup), 2);
    EXPECT_EQ(m.value(reg::kRunSegment), 1);
}

TEST(ControllerModel, AProgramEndAfterSegmentThreeStopsThereWithSvHeld) {
    ControllerModel m(1);
    m.setNoise(0);
    m.setTimeScale(60);
    m.setProgramEnd(3);
    // The targets are 400, 500 and 600, each reached in 1 s, so 2.5 s falls in the middle of
    // segment 3 and 3.5 s lies past the end.
    for (int n = 1; n <= 3; ++n) {
        m.set(reg::SegmentS(n), static_cast<uint16_t>(300 + 100 * n));
        m.set(reg::SegmentT(n), 100); // 1 s each at scale 60
    }
    Command(m, sim::ProgramCommand::Run);
    Advance(m, 2.5);
    EXPECT_EQ(m.value(reg::kRunSegment), 3);
    Advance(m, 1.0);
    EXPECT_EQ(m.value(reg::kRunSegment), 0);
    EXPECT_EQ(m.value(reg::kRunGroup), 0);
    EXPECT_FALSE(m.value(reg::kStatusWord) & status::kLampPRO);
    // The last target stays in force: ending the program must not bring back the SV from before
    // the run.
    EXPECT_EQ(Signed(m, reg::kSV), 600);
    Advance(m, 2.0); // and stays ended
    EXPECT_EQ(m.value(reg::kRunSegment), 0);
}

TEST(ControllerModel, UpDownStopAndTurn) {
    ControllerModel m(1);
    Command(m, sim::ProgramCommand::Up); // not running: nothing
    EXPECT_EQ(m.value(reg::kRunSegment), 0);
    Command(m, sim::ProgramCommand::Run);
    // Each Up moves on by one segment at once, without waiting for its time: 1 to 2 to 3.
    Command(m, sim::ProgramCommand::Up);
    Command(m, sim::ProgramCommand::Up);
    EXPECT_EQ(m.value(reg::kRunSegment), 3);
    Command(m, sim::ProgramCommand::Down);
    EXPECT_EQ(m.value(reg::kRunSegment), 2);

    // Turn is a toggle: the first one switches to manual, the second one below switches back.
    Command(m, sim::ProgramCommand::Turn);
    EXPECT_TRUE(m.value(reg::kStatusWord) & status::kLampMAN);
    // Read after the switch, so the check is about holding the output in manual and not about
    // which value is taken over.
    const uint16_t frozen = m.value(reg::kOutput);
    Advance(m, 30); // manual: output stays, the program clock stops
    EXPECT_EQ(m.value(reg::kOutput), frozen);
    EXPECT_EQ(m.value(reg::kRunSegment), 2);
    Command(m, sim::ProgramCommand::Turn);
    EXPECT_FALSE(m.value(reg::kStatusWord) & status::kLampMAN);

    Command(m, sim::ProgramCommand::Stop);
    EXPECT_FALSE(m.value(reg::kStatusWord) & status::kLampPRO);
    EXPECT_EQ(m.value(reg::kRunSegment), 0);
    EXPECT_EQ(m.value(reg::kRunGroup), 0);
}

// Tries each alarm kind on each of the three alarms. The absolute rows show that the level itself
// does not trip: with level 300, a PV of 301 lights the high alarm and 300 does not. The deviation
// rows compare PV minus SV with the level, so 560 against 500 is 60, over a level of 50.
TEST(ControllerModel, AlarmsLightTheirLamps) {
    struct Case {
        sim::AlarmKind kind;
        int level, pv, sv;
        bool lit;
    };
    const Case cases[] = {
        {sim::AlarmKind::AbsoluteHigh,  300, 301, 1000, true },
        {sim::AlarmKind::AbsoluteHigh,  300, 300, 1000, false},
        {sim::AlarmKind::AbsoluteLow,   300, 299, 1000, true },
        {sim::AlarmKind::AbsoluteLow,   300, 300, 1000, false},
        {sim::AlarmKind::DeviationHigh, 50,  560, 500,  true },
        {sim::AlarmKind::DeviationHigh, 50,  540, 500,  false},
        {sim::AlarmKind::DeviationLow,  50,  440, 500,  true },
        {sim::AlarmKind::DeviationLow,  50,  460, 500,  false},
        {sim::AlarmKind::Band,          50,  440, 500,  true },
        {sim::AlarmKind::Band,          50,  560, 500,  true },
        {sim::AlarmKind::Band,          50,  520, 500,  false},
        {sim::AlarmKind::Off,           0,   900, 500,  false},
    };
    // Ties together the kind register, the level register and the lamp bit of one alarm.
    struct Alarm {
        int kind, level;
        uint16_t lamp;
    };
    const Alarm alarms[] = {
        {reg::kALD1, reg::kAL1, status::kLampAL1},
        {reg::kALD2, reg::kAL2, status::kLampAL2},
        {reg::kALD3, reg::kAL3, status::kLampAL3}
    };
    for (const auto &a : alarms) {
        for (const auto &c : cases) {
            ControllerModel m(1);
            m.setNoise(0);
            // The power-on settings light AL3 by themselves, so the kinds of all three alarms are
            // cleared before the one under test is set.
            for (const auto &other : alarms)
                m.set(other.kind, 0);
            m.set(a.kind, static_cast<uint16_t>(c.kind));
            m.set(a.level, static_cast<uint16_t>(c.level));
            m.set(reg::kSV, static_cast<uint16_t>(c.sv));
            // No step follows, because it would move PV away from the value of the case; the
            // status word has to reflect the registers as they are.
            m.set(reg::kPV, static_cast<uint16_t>(c.pv));
            // The mask keeps bits 11 to 13 and the comparison is exact, so an alarm that lights a
            // neighbour's lamp fails as well.
            EXPECT_EQ(m.value(reg::kStatusWord) & 0x3800, c.lit ? a.lamp : 0)
                << "alarm register " << a.kind << " kind " << static_cast<int>(c.kind) << " pv "
                << c.pv;
        }
    }
}

// At power-on PV is 250 against an SV of 1000, 750 apart; the lamp goes out once PV has settled
// near SV.
TEST(ControllerModel, DefaultsLightTheBandAlarmUntilPvArrives) {
    ControllerModel m(1);
    m.setNoise(0);
    EXPECT_TRUE(m.value(reg::kStatusWord) & status::kLampAL3);
    Advance(m, 60);
    EXPECT_FALSE(m.value(reg::kStatusWord) & status::kLampAL3);
}

TEST(ControllerModel, ErrorBitsForOutOfRangeForcedBitsAndAutotune) {
    ControllerModel m(1);
    m.setNoise(0);
    m.set(reg::kH_PVR, 300);
    m.set(reg::kPV, 350);
    EXPECT_EQ(m.value(reg::kPV), 300); // shown at the range's end
    EXPECT_TRUE(m.value(reg::kStatusWord) & status::kUUUL);
    m.set(reg::kL_PVR, 100);
    m.set(reg::kPV, 50);
    EXPECT_TRUE(m.value(reg::kStatusWord) & status::knnnl);

    // Forced bits are added to the computed ones: PV is still below the range, so knnnl stays, and
    // the exact comparison also shows that kUUUL from the first half is gone.
    m.setForcedStatusBits(status::kRAMF | status::kINIE);
    EXPECT_EQ(m.value(reg::kStatusWord) & status::kErrorMask,
              status::kRAMF | status::kINIE | status::knnnl);

    m.write(reg::kAT, 1);
    EXPECT_TRUE(m.value(reg::kStatusWord) & status::kLampAT);
    // One second more than the autotune lasts, so the model must have cleared kAT by itself.
    Advance(m, ControllerModel::kAutotuneSeconds + 1);
    EXPECT_EQ(m.value(reg::kAT), 0);
    EXPECT_FALSE(m.value(reg::kStatusWord) & status::kLampAT);
}

TEST(ControllerModel, ResetRestoresThePowerOnState) {
    ControllerModel m(5);
    const auto powerOn = m.registers();
    m.write(reg::kSV, 123);
    Command(m, sim::ProgramCommand::Run);
    Advance(m, 2);
    // The seed is the one given to the constructor, so the whole register set can be compared with
    // the first snapshot, whatever the run and the write changed.
    m.reset(5);
    EXPECT_EQ(m.registers(), powerOn);
    EXPECT_FALSE(m.programRunning());
}

} // namespace
