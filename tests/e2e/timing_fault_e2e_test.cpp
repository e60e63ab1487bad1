// Replies that come late, a controller that falls silent and a write that is never answered,
// over the pseudo-terminal with the ticks driven by the test.
#include "controller/register_image.h"
#include "controller/response_decoder.h"
#include "core/panel_core.h"
#include "serial/line_clock.h"
#include "support/line_fault_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <gtest/gtest.h>
#include <set>
#include <string>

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
        decodes += fx.form().Core->state().WindowServed;
        for (const auto &[reg, value] : Blocks1And2(fx.form().Core->state().RegisterImage))
            ASSERT_EQ(block0.count(value), 0u)
                << "register " << reg << " shows " << value << " of block 0 after tick " << tick;
    }
    EXPECT_GE(decodes, 6) << "the timely replies should keep the cycle going";
    const sim::RtuServer::Counters c = fx.rig().sim().counters();
    EXPECT_GT(c.answered, static_cast<uint64_t>(decodes)) << "no reply came late";
    // Blocks 1 and 2 were stored at least once, so the check above saw real values.
    EXPECT_EQ(fx.form().Core->state().RegisterImage.RunGroup, LineFaultFixture::Value(50));
    EXPECT_EQ(fx.form().Core->state().RegisterImage.S3, LineFaultFixture::Value(20));
}

// 4 s of silence: the same read, of the block that went unanswered, once per response
// timeout; once the controller answers again, every Display is current within one cycle after
// the read then on the line is answered or given up.
TEST(SilentController, PollingGoesOnAndDisplaysAreCurrentOneCycleAfterItAnswers) {
    LineFaultFixture fx;
    std::vector<int64_t> readsUs;
    QObject::connect(fx.form().Core, &tc::PanelCore::frameSent,
                     [&](const tc::FrameSentEvent &e) { readsUs.push_back(e.lineUs); });
    sim::FaultSettings silent;
    silent.silent = true;
    fx.rig().sim().setFaults(silent);
    const size_t before = fx.rig().framesReceived().size();
    const int64_t until = tc::LineClockUs() + 4'000'000;
    while (tc::LineClockUs() < until) {
        fx.form().Timer1Timer();
        PanelRig::waitFor([] { return false; }, 400);
    }
    ASSERT_TRUE(fx.waitForFrames(before + readsUs.size()));
    const auto frames = fx.rig().framesReceived();
    EXPECT_EQ(frames.size(), before + readsUs.size());
    for (size_t i = before; i < frames.size(); ++i)
        EXPECT_EQ(frames[i][3], 20) << "always block 1, the one unanswered";
    ASSERT_GE(readsUs.size(), 3u);
    for (size_t i = 1; i < readsUs.size(); ++i) {
        EXPECT_GE(readsUs[i] - readsUs[i - 1], tc::kResponseTimeoutUs) << "read " << i;
        EXPECT_LT(readsUs[i] - readsUs[i - 1], tc::kResponseTimeoutUs + 500'000) << "read " << i;
    }

    // New values while silent, then back.
    fx.rig().sim().setRegister(1, 555);  // SV
    fx.rig().sim().setRegister(15, 321); // T1
    fx.rig().sim().setRegister(37, 77);  // O8
    fx.rig().sim().setRegister(50, 9);   // RunGroup
    fx.rig().sim().clearFaults();
    // The first answer is block 1's, once the read then on the line is answered or given up;
    // a full cycle follows at one block per tick.
    const int64_t answeringUs = tc::LineClockUs();
    for (int i = 0; i < 6 && !fx.form().Core->state().WindowServed; ++i)
        fx.rig().tick(500);
    ASSERT_EQ(fx.form().Core->state().WindowServed, 1);
    EXPECT_EQ(fx.form().Core->state().PollWindow, 1);
    ASSERT_TRUE(fx.rig().pollFullCycle(12));
    EXPECT_LE(tc::LineClockUs() - answeringUs, tc::kResponseTimeoutUs + 3'000'000);
    TForm1 &f = fx.form();
    EXPECT_EQ(f.Memo12->text(), "555");
    EXPECT_EQ(f.Memo16->text(), "3.21");
    EXPECT_EQ(f.Memo59->text(), "7.7");
    EXPECT_EQ(f.Memo62->text(), "9");
    EXPECT_EQ(f.Memo7->text(), "555");
    EXPECT_TRUE(fx.linkLampLit());
}

// A controller that answers every read the same time late, each read's answer on its own.
// Under the response timeout every block is refreshed; at any delay every field shows a value
// of its own register (each register holds its own value, see LineFaultFixture), never
// another's, and so does every Display checked.
class ReplyDelay : public ::testing::TestWithParam<int> {};

TEST_P(ReplyDelay, EveryFieldHoldsItsOwnRegistersValue) {
    const int delayMs = GetParam();
    LineFaultFixture fx;
    TForm1 &f = fx.form();
    std::array<int, 3> stored{};
    QObject::connect(f.Core, &tc::PanelCore::blockStored, [&](const tc::BlockStoredEvent &e) {
        ++stored[static_cast<size_t>(e.block)];
    });
    sim::FaultSettings late;
    late.lateMs = delayMs;
    late.lateMaxMs = delayMs;
    fx.rig().sim().setFaults(late);
    // Displays and the register each shows, as text: block 0 is shown once already.
    struct Shown {
        QLineEdit *display;
        QString own;
        QString start;
    };
    const Shown shown[] = {
        {f.Memo12, QString::number(LineFaultFixture::Value(1)), {}},
        {f.Memo7, QString::number(LineFaultFixture::Value(1)), {}},
        {f.Memo16, QString::number(LineFaultFixture::Value(15) / 100.0, 'f', 2), {}},
        {f.Memo26, QString::number(LineFaultFixture::Value(20)), {}},
        {f.Memo59, QString::number(LineFaultFixture::Value(37) / 10.0, 'f', 1), {}},
        {f.Memo62, QString::number(LineFaultFixture::Value(50)), {}},
        {f.Memo63, QString::number(LineFaultFixture::Value(51)), {}},
    };
    std::vector<QString> start;
    for (const Shown &s : shown)
        start.push_back(s.display->text());

    for (int tick = 0; tick < 14; ++tick) {
        fx.rig().tick(500);
        for (const tc::ReadMapEntry &e : tc::kReadMap) {
            const int reg = 20 * e.block + e.index;
            if (e.kind != tc::FieldKind::Raw)
                continue;
            // The controller holds still; PV and the output are its own, not the fixture's.
            const int16_t value = fx.form().Core->state().RegisterImage.*(e.raw);
            const auto own = static_cast<int16_t>(fx.rig().sim().registerValue(reg));
            ASSERT_TRUE(value == 0 || value == own)
                << "register " << reg << " shows " << value << " after tick " << tick;
        }
        for (size_t i = 0; i < std::size(shown); ++i) {
            const QString text = shown[i].display->text();
            ASSERT_TRUE(text == shown[i].own || text == start[i])
                << shown[i].display->objectName().toStdString() << " shows " << text.toStdString()
                << " after tick " << tick;
        }
    }
    if (delayMs * 1000 < tc::kResponseTimeoutUs) {
        for (int block = 0; block < 3; ++block)
            EXPECT_GE(stored[static_cast<size_t>(block)], 1) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, ReplyDelay, ::testing::Values(0, 300, 600, 900, 1200, 1600, 1900),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return std::to_string(i.param) + "ms";
                         });

// One reply lost: the read goes out again after its timeout, and from its answer on every
// reply is stored as it comes, the next block's first of all.
TEST(LostReply, TheNextBlocksGoodReplyIsStoredAtOnce) {
    LineFaultFixture fx;
    std::vector<tc::ChunkEvent> chunks;
    QObject::connect(fx.form().Core, &tc::PanelCore::chunkReceived,
                     [&](const tc::ChunkEvent &e) { chunks.push_back(e); });
    sim::FaultSettings silent;
    silent.silent = true;
    fx.rig().sim().setFaults(silent);
    fx.rig().tick(500); // block 1, lost
    fx.rig().sim().clearFaults();
    for (int tick = 0; tick < 8; ++tick)
        fx.rig().tick(500);
    std::vector<int> blocks;
    for (const tc::ChunkEvent &c : chunks) {
        EXPECT_EQ(c.verdict, tc::ChunkVerdict::Decoded) << "block " << c.block;
        blocks.push_back(c.block);
    }
    ASSERT_GE(blocks.size(), 4u);
    EXPECT_EQ(std::vector<int>(blocks.begin(), blocks.begin() + 4), (std::vector<int>{1, 2, 0, 1}));
}

// The controller takes the write but never echoes it: the ticks send nothing while the write
// is pending, polling resumes after the 1.5 s release, and the write is never sent again.
TEST(UnansweredWrite, PollingResumesAfterTheBoundedWaitAndTheWriteIsNotRepeated) {
    LineFaultFixture fx;
    sim::FaultSettings noEcho;
    noEcho.noWriteEcho = true;
    fx.rig().sim().setFaults(noEcho);
    TForm1 &f = fx.form();
    // The decimal point (block 2) read first: until then a set value is never written.
    ASSERT_TRUE(fx.rig().pollFullCycle());
    fx.waitUntilHandled();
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
    EXPECT_EQ(fx.form().Core->state().WritePending, 0);
}

} // namespace
