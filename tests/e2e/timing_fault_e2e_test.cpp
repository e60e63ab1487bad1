// Replies that come late, a controller that falls silent and a write that is never answered,
// over the pseudo-terminal with the ticks driven by the test.
#include "app/panel_state.h"
#include "line_fault_fixture.h"
#include "monitor/line_clock.h"
#include "monitor/register_image.h"
#include "monitor/response_decoder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <set>

namespace {

// Every field of blocks 1 and 2 that holds a raw register value.
std::vector<std::pair<int, int16_t>> Blocks1And2(const TRegisterImage &image) {
    std::vector<std::pair<int, int16_t>> fields;
    for (const tc::ReadMapEntry &e : tc::kReadMap)
        if (e.block > 0 && e.kind == tc::FieldKind::Raw)
            fields.push_back({20 * e.block + e.index, image.*(e.raw)});
    return fields;
}

// Four replies in ten come 600-1500 ms late, after the panel has asked for the next block or
// the same one again: none of block 0's values (7000 and up) ever lands in blocks 1 or 2,
// while the timely replies keep the cycle going.
TEST(LateReplies, NeverStoreOneBlocksValuesInAnother) {
    LineFaultFixture fx;
    // PV is left out: the simulated controller adds the offset to it.
    std::set<int16_t> block0;
    for (int reg = 1; reg < 20; ++reg)
        block0.insert(static_cast<int16_t>(LineFaultFixture::Value(reg)));
    sim::FaultSettings late;
    late.mix.late = 0.4;
    late.mixLateMinMs = 600;
    late.mixLateMaxMs = 1500;
    fx.rig().sim().setFaults(late);

    int decodes = 0;
    for (int tick = 0; tick < 30; ++tick) {
        fx.rig().tick(500);
        decodes += PanelState().WindowServed;
        for (const auto &[reg, value] : Blocks1And2(PanelState().RegisterImage))
            ASSERT_EQ(block0.count(value), 0u) << "register " << reg << " shows " << value
                                               << " of block 0 after tick " << tick;
    }
    EXPECT_GE(decodes, 6) << "the timely replies should keep the cycle going";
    const sim::RtuServer::Counters c = fx.rig().sim().counters();
    EXPECT_GT(c.answered, static_cast<uint64_t>(decodes)) << "no reply came late";
    // Blocks 1 and 2 were stored at least once, so the check above saw real values.
    EXPECT_EQ(PanelState().RegisterImage.RunGroup, LineFaultFixture::Value(50));
    EXPECT_EQ(PanelState().RegisterImage.S3, LineFaultFixture::Value(20));
}

// 4 s of silence (the assertion is the one for 10 s): one request per tick, always for the
// block that went unanswered; once the controller answers again, every Display is current
// within one cycle once the late-answer window of the unanswered reads has passed.
TEST(SilentController, PollingGoesOnAndDisplaysAreCurrentOneCycleAfterItAnswers) {
    LineFaultFixture fx;
    sim::FaultSettings silent;
    silent.silent = true;
    fx.rig().sim().setFaults(silent);
    const size_t before = fx.rig().framesReceived().size();
    int ticks = 0;
    const int64_t until = tc::LineClockUs() + 4'000'000;
    while (tc::LineClockUs() < until) {
        fx.form().Timer1Timer();
        ++ticks;
        PanelRig::waitFor([] { return false; }, 400);
    }
    ASSERT_TRUE(fx.waitForFrames(before + static_cast<size_t>(ticks)));
    const auto frames = fx.rig().framesReceived();
    EXPECT_EQ(frames.size(), before + static_cast<size_t>(ticks)) << "one request per tick";
    for (size_t i = before; i < frames.size(); ++i)
        EXPECT_EQ(frames[i][3], 20) << "always block 1, the one unanswered";

    // New values while silent, then back.
    fx.rig().sim().setRegister(1, 555);  // SV
    fx.rig().sim().setRegister(15, 321); // T1
    fx.rig().sim().setRegister(37, 77);  // O8
    fx.rig().sim().setRegister(50, 9);   // RunGroup
    fx.rig().sim().clearFaults();
    // The first answer is block 1's. The reads of block 1 sent in the last 2 s may still get
    // late answers, so the next block's replies are not trusted until those reads are older
    // than the late-answer window: the cycle completes within that window plus one cycle.
    const int64_t answeredUs = tc::LineClockUs();
    EXPECT_EQ(fx.tickAndCount(), 1);
    EXPECT_EQ(PanelState().WindowServed, 1);
    ASSERT_TRUE(fx.rig().pollFullCycle(12));
    EXPECT_LE(tc::LineClockUs() - answeredUs, tc::kLateAnswerWindowUs + 3'000'000);
    TForm1 &f = fx.form();
    EXPECT_EQ(f.Memo12->text(), "555");
    EXPECT_EQ(f.Memo16->text(), "3.21");
    EXPECT_EQ(f.Memo59->text(), "7.7");
    EXPECT_EQ(f.Memo62->text(), "9");
    EXPECT_EQ(f.Memo7->text(), "555");
    EXPECT_TRUE(fx.linkLampLit());
}

// The controller takes the write but never echoes it: the ticks send nothing while the write
// is pending, polling resumes after the 1.5 s release, and the write is never sent again.
TEST(UnansweredWrite, PollingResumesAfterTheBoundedWaitAndTheWriteIsNotRepeated) {
    LineFaultFixture fx;
    sim::FaultSettings noEcho;
    noEcho.noWriteEcho = true;
    fx.rig().sim().setFaults(noEcho);
    TForm1 &f = fx.form();
    f.BitBtn5->click(); // SET: the Editor opens with the set value
    f.Memo1->setText("42");
    const size_t before = fx.rig().framesReceived().size();
    const int64_t pressedUs = tc::LineClockUs();
    f.BitBtn5->click(); // ENTER: the write goes out
    ASSERT_TRUE(fx.waitForFrames(before + 1));
    EXPECT_EQ(fx.rig().framesReceived().back()[1], 0x06);

    // Ticks within the wait send nothing.
    while (tc::LineClockUs() - pressedUs < 1'300'000) {
        f.Timer1Timer();
        PanelRig::waitFor([] { return false; }, 200);
        EXPECT_EQ(fx.rig().framesReceived().size(), before + 1) << "sent while suspended";
    }
    PanelRig::waitFor([&] { return tc::LineClockUs() - pressedUs >= 1'550'000; }, 1000);
    for (int i = 0; i < 6; ++i)
        fx.rig().tick(600);
    int writes = 0, reads = 0;
    const auto frames = fx.rig().framesReceived();
    for (size_t i = before; i < frames.size(); ++i)
        (frames[i][1] == 0x06 ? writes : reads)++;
    EXPECT_EQ(writes, 1);
    EXPECT_GE(reads, 5) << "polling did not resume";
    EXPECT_EQ(fx.rig().sim().registerValue(1), 42);
    EXPECT_EQ(PanelState().WritePending, 0);
}

} // namespace
