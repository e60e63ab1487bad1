#include "program/program_progress.h"

#include "sim/controller_model.h"

#include <gtest/gtest.h>

namespace tc {
namespace {

// The simulator's controller run step by step, its registers sampled every 1.5 s into a
// history the way the panel stores block 0: the progress must follow the model's RunGroup and
// RunSegment, and its remaining time the model's own (known here from the 0.1 s steps).
class SimulatedRun {
  public:
    static constexpr double kStep = 0.1;
    static constexpr int kStepsPerSample = 15;

    explicit SimulatedRun(double timeScale) {
        m_model.setNoise(0);
        m_model.setTimeScale(timeScale);
        m_scale = timeScale;
    }

    void run() { m_model.runCommand(static_cast<uint16_t>(sim::ProgramCommand::Run)); }

    // Steps one sample period; returns false when the program has stopped.
    void samplePeriod() {
        for (int i = 0; i < kStepsPerSample; ++i) {
            m_model.step(kStep);
            m_ms += 100;
            const int segment = m_model.value(sim::reg::kRunSegment);
            if (segment != m_segment) {
                m_segment = segment;
                m_trueEntryMs = m_ms;
            }
        }
        TrendSample s;
        s.wallMs = m_ms;
        s.pv = static_cast<int16_t>(m_model.value(sim::reg::kPV)) / 10.0;
        s.sv = static_cast<int16_t>(m_model.value(sim::reg::kSV)) / 10.0;
        s.statusWord = m_model.value(sim::reg::kStatusWord);
        s.runGroup = m_model.value(sim::reg::kRunGroup);
        s.runSegment = m_segment;
        s.decimalPoint = 1;
        m_history.AddSample(s);
    }

    ProgramTable table() const {
        ProgramTable t;
        for (int c = 0; c < kProgramCells; ++c)
            t.raw[static_cast<size_t>(c)] = static_cast<int16_t>(m_model.value(CellRegister(c)));
        return t;
    }
    // Seconds the model's current segment has still to run.
    double trueRemaining() const {
        const double length = table().at(m_segment, ProgramField::T) / 100.0 * 60.0 / m_scale;
        return length - (m_ms - m_trueEntryMs) / 1000.0;
    }

    RunProgress progress(double panelScale) const {
        const RunPosition run = FindRun(m_history);
        const double start = run.group > 1 ? table().at(8, ProgramField::S) / 10.0 : run.runStartPv;
        return ComputeProgress(ProfileSpans(table(), 1, start), run, panelScale);
    }

    sim::ControllerModel m_model;
    TrendHistory m_history;
    double m_scale = 1;
    qint64 m_ms = 1'000'000;
    int m_segment = 0;
    qint64 m_trueEntryMs = 0;
};

TEST(ProgramProgress, FollowsTheSimulatorsGroupSegmentAndRemainingTime) {
    SimulatedRun sim(10.0); // the demo program lasts 39 s
    sim.samplePeriod();
    EXPECT_FALSE(FindRun(sim.m_history).running);
    sim.run();
    int segmentsSeen = 0, lastSegment = 0;
    for (int i = 0; i < 40; ++i) { // 60 s: the first pass and into the second
        sim.samplePeriod();
        const RunPosition run = FindRun(sim.m_history);
        ASSERT_TRUE(run.running);
        EXPECT_EQ(run.group, sim.m_model.value(sim::reg::kRunGroup));
        EXPECT_EQ(run.segment, sim.m_segment);
        const RunProgress p = sim.progress(10.0);
        EXPECT_EQ(p.segment, sim.m_segment);
        // The panel sees a new segment up to one sample late.
        EXPECT_NEAR(p.segmentRemaining, std::max(0.0, sim.trueRemaining()), 1.6) << "sample " << i;
        if (run.segment != lastSegment) {
            ++segmentsSeen;
            lastSegment = run.segment;
        }
        if (run.group == 1) {
            EXPECT_NEAR(p.programRemaining + p.programElapsed, 39.0, 1e-6);
        }
    }
    EXPECT_GE(segmentsSeen, 9); // all eight and the start of the second pass
    EXPECT_EQ(FindRun(sim.m_history).group, 2);

    sim.m_model.runCommand(static_cast<uint16_t>(sim::ProgramCommand::Stop));
    sim.samplePeriod();
    EXPECT_FALSE(FindRun(sim.m_history).running);
    EXPECT_EQ(sim.progress(10.0).segment, 0);
}

TEST(ProgramProgress, EstimateMarkAppearsWhenPvLags) {
    // At real time the process (8 s lag) follows the 25 °/min ramp of segment 1 within 4 °;
    // ten times faster it falls 30 ° behind, and the expected end is only an estimate.
    struct Case {
        double scale;
        bool estimate;
    };
    for (const Case c : {
             Case{1.0,  false},
             Case{10.0, true }
    }) {
        SCOPED_TRACE(c.scale);
        SimulatedRun sim(c.scale);
        sim.run();
        bool anyEstimate = false;
        // Within segment 1 (60 s at scale 1, 6 s at scale 10), after the first sample.
        const int samples = c.scale > 1 ? 3 : 36;
        for (int i = 0; i < samples; ++i) {
            sim.samplePeriod();
            const RunProgress p = sim.progress(c.scale);
            ASSERT_EQ(p.segment, 1);
            if (i > 0)
                anyEstimate = anyEstimate || p.estimate;
        }
        EXPECT_EQ(anyEstimate, c.estimate);
    }
}

TEST(ProgramProgress, OverrunningSegmentKeepsZeroRemainingAndMarksTheEstimate) {
    // The panel assumes real time, the controller runs slower (held, or a wrong time scale).
    TrendHistory history;
    for (int i = 0; i < 100; ++i)
        history.AddSample({i * 1500LL, 50.0, 50.0, 0, 0x8000, 1, 1, 1});
    ProgramTable table;
    table.set(1, ProgramField::S, 500);
    table.set(1, ProgramField::T, 100); // 60 s, seen for 148.5 s
    table.set(2, ProgramField::T, 100);
    const RunPosition run = FindRun(history);
    const RunProgress p = ComputeProgress(ProfileSpans(table, 1, 50.0), run, 1.0);
    EXPECT_EQ(p.segmentRemaining, 0);
    EXPECT_DOUBLE_EQ(p.programRemaining, 60);
    EXPECT_TRUE(p.estimate);
    EXPECT_EQ(p.expectedEndMs, run.nowMs + 60'000);
    EXPECT_EQ(ClockDuration(3723.4), QStringLiteral("1:02:03"));
}

} // namespace
} // namespace tc
