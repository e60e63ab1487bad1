// The line master against the simulator: a write pressed while a read is on the line waits for
// that read's answer, is confirmed by its own echo and read back; what the controller made of a
// write is told.
#include "support/core_rig.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using tc::ChunkVerdict;

struct Watch {
    explicit Watch(tc::PanelCore &core) {
        QObject::connect(&core, &tc::PanelCore::chunkReceived,
                         [this](const tc::ChunkEvent &e) { verdicts.push_back(e.verdict); });
        QObject::connect(&core, &tc::PanelCore::writeEnded,
                         [this](const tc::WriteEndedEvent &e) { ended.push_back(e); });
        QObject::connect(&core, &tc::PanelCore::writeReadBack,
                         [this](const tc::WriteReadBackEvent &e) { readBack.push_back(e); });
        QObject::connect(&core, &tc::PanelCore::blockStored,
                         [this](const tc::BlockStoredEvent &e) { stored.push_back(e.block); });
    }
    int count(ChunkVerdict v) const {
        return static_cast<int>(std::count(verdicts.begin(), verdicts.end(), v));
    }
    std::vector<ChunkVerdict> verdicts;
    std::vector<tc::WriteEndedEvent> ended;
    std::vector<tc::WriteReadBackEvent> readBack;
    std::vector<int> stored;
};

// The set value's text for raw under the controller's decimal point.
QString SvText(int raw, uint8_t decimalPoint) {
    return decimalPoint == 1 ? QString::number(raw / 10.0, 'f', 1) : QString::number(raw);
}

// A write pressed 0 to 200 ms after a read of block 0 went out, while its answer is on its way
// or held: the read's answer is stored as block 0, the write then goes out, its echo confirms
// it, and the next read of block 0 shows the value written.
TEST(WriteDuringARead, IsConfirmedByItsOwnEchoAndReadBackAndTheReadsAnswerIsKept) {
    CoreRig rig;
    ASSERT_TRUE(rig.pollFullCycle());
    Watch watch(rig.core());
    rig.line().pollTimer()->start();
    const uint8_t dp = rig.core().state().RegisterImage.DecimalPoint;
    const int offsets[] = {0, 20, 60, 120, 180, 200};
    int raw = 900;
    for (const int offsetMs : offsets) {
        SCOPED_TRACE(offsetMs);
        raw += 7;
        const size_t ended = watch.ended.size();
        const size_t back = watch.readBack.size();
        const size_t stored0 = std::count(watch.stored.begin(), watch.stored.end(), 0);
        // Press when the next read of block 0 has gone out.
        bool pressed = false;
        auto armed = std::make_shared<QMetaObject::Connection>();
        *armed = QObject::connect(&rig.core(), &tc::PanelCore::frameSent,
                                  [&, armed, raw](const tc::FrameSentEvent &e) {
                                      if (e.kind != tc::RequestKind::Read || e.block != 0)
                                          return;
                                      QObject::disconnect(*armed);
                                      QTimer::singleShot(offsetMs, [&, raw] {
                                          rig.enter(tc::SetTarget::Sv, SvText(raw, dp));
                                          pressed = true;
                                      });
                                  });
        ASSERT_TRUE(CoreRig::waitFor([&] { return watch.readBack.size() > back; }, 6000));
        ASSERT_TRUE(pressed);
        ASSERT_EQ(watch.ended.size(), ended + 1);
        EXPECT_EQ(watch.ended.back().outcome, tc::WriteOutcome::Confirmed);
        EXPECT_EQ(watch.ended.back().raw, raw);
        EXPECT_EQ(watch.readBack.back().outcome, tc::ReadBackOutcome::Matches);
        EXPECT_EQ(watch.readBack.back().readRaw, raw);
        // The read on the line when the write was pressed was answered and stored, and so was
        // the read-back's.
        EXPECT_GE(std::count(watch.stored.begin(), watch.stored.end(), 0), stored0 + 2);
    }
    EXPECT_EQ(watch.count(ChunkVerdict::BadWriteEcho), 0);
    EXPECT_EQ(watch.count(ChunkVerdict::Refused), 0);
    EXPECT_EQ(watch.count(ChunkVerdict::LateReply), 0);
    EXPECT_EQ(watch.count(ChunkVerdict::WriteEcho), static_cast<int>(std::size(offsets)));
}

// What the controller shows after a confirmed write: the value written, a clamped one, one
// that the write did not reach because the item is read elsewhere, or nothing to read.
TEST(WriteReadBack, SaysWhatTheControllerShows) {
    CoreRig rig;
    ASSERT_TRUE(rig.pollFullCycle());
    Watch watch(rig.core());
    rig.line().pollTimer()->start();
    const uint8_t dp = rig.core().state().RegisterImage.DecimalPoint;
    // A controller that keeps the set value at or below its range's top (4000).
    const int high = 4000;
    sim::FaultSettings clamp;
    clamp.clampRegister = 1;
    clamp.clampMax = high;
    rig.sim().setFaults(clamp);

    rig.enter(tc::SetTarget::Sv, SvText(high + 100, dp));
    ASSERT_TRUE(CoreRig::waitFor([&] { return watch.readBack.size() == 1; }, 4000));
    EXPECT_EQ(watch.ended.at(0).outcome, tc::WriteOutcome::Confirmed);
    EXPECT_EQ(watch.readBack[0].outcome, tc::ReadBackOutcome::Differs);
    EXPECT_EQ(watch.readBack[0].raw, high + 100);
    EXPECT_EQ(watch.readBack[0].readRaw, high);
    EXPECT_EQ(watch.readBack[0].readRegister, 1);

    // "DP" is written to register 26 and read from the low byte of register 54.
    rig.enter(tc::SetTarget::ThirdMenu, QStringLiteral("0"), QStringLiteral("DP"));
    ASSERT_TRUE(CoreRig::waitFor([&] { return watch.readBack.size() == 2; }, 4000));
    EXPECT_EQ(watch.readBack[1].item, "DP");
    EXPECT_EQ(watch.readBack[1].outcome, tc::ReadBackOutcome::Differs);
    EXPECT_EQ(watch.readBack[1].writeRegister, 26);
    EXPECT_EQ(watch.readBack[1].readRegister, 54);
    EXPECT_EQ(watch.readBack[1].readRaw, dp);

    rig.line().run([&] { rig.core().pressProgram(tc::ProgramCommandId::Stop); });
    ASSERT_TRUE(CoreRig::waitFor([&] { return watch.readBack.size() == 3; }, 4000));
    EXPECT_EQ(watch.readBack[2].item, "STOP");
    EXPECT_EQ(watch.readBack[2].outcome, tc::ReadBackOutcome::NoReadPosition);
}

// Writes pressed one after another go out one at a time, in the order pressed, each after the
// previous one's echo; a station change cancels those that still wait.
TEST(WritesInARow, GoOutInTheOrderPressedAndAStationChangeCancelsTheRest) {
    CoreRig rig;
    ASSERT_TRUE(rig.pollFullCycle());
    Watch watch(rig.core());
    rig.sim().clearWireLog();
    rig.line().run([&] {
        rig.core().pressProgram(tc::ProgramCommandId::Stop);
        rig.core().pressProgram(tc::ProgramCommandId::Up);
        rig.core().pressProgram(tc::ProgramCommandId::Down);
    });
    EXPECT_EQ(rig.core().writesWaiting(), 2);
    ASSERT_TRUE(CoreRig::waitFor([&] { return watch.ended.size() == 3; }, 4000));
    const auto frames = rig.framesReceived();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0][5], 8); // STOP
    EXPECT_EQ(frames[1][5], 2); // UP
    EXPECT_EQ(frames[2][5], 4); // DOWN
    for (const auto &e : watch.ended)
        EXPECT_EQ(e.outcome, tc::WriteOutcome::Confirmed)
            << e.item.toStdString() << " " << e.reply.toHex(' ').toStdString() << " "
            << tc::ReplyStatusText(e.status);

    watch.ended.clear();
    rig.line().run([&] {
        rig.core().pressProgram(tc::ProgramCommandId::Stop);
        rig.core().pressProgram(tc::ProgramCommandId::Up);
        rig.line().setStation(2);
    });
    ASSERT_TRUE(CoreRig::waitFor([&] { return watch.ended.size() == 2; }, 4000));
    EXPECT_EQ(watch.ended[0].item, "UP");
    EXPECT_EQ(watch.ended[0].outcome, tc::WriteOutcome::Cancelled);
    EXPECT_EQ(watch.ended[0].cancelReason, tc::CancelReason::StationChanged);
    EXPECT_EQ(watch.ended[1].item, "STOP");
    EXPECT_EQ(watch.ended[1].outcome, tc::WriteOutcome::Confirmed);
}

// A controller that takes writes but never echoes them: each write is released 1.5 s after it
// went out, the next one then goes out in turn, and polling resumes after the last.
TEST(WritesInARow, EachUnansweredWriteIsReleasedAndTheNextGoesOut) {
    CoreRig rig;
    ASSERT_TRUE(rig.pollFullCycle());
    sim::FaultSettings noEcho;
    noEcho.noWriteEcho = true;
    rig.sim().setFaults(noEcho);
    Watch watch(rig.core());
    rig.sim().clearWireLog();
    rig.line().run([&] {
        rig.core().pressProgram(tc::ProgramCommandId::Stop);
        rig.core().pressProgram(tc::ProgramCommandId::Up);
    });
    // The panel's timer: a tick every 500 ms.
    for (int i = 0; i < 12 && watch.ended.size() < 2; ++i)
        rig.tick(500);
    ASSERT_EQ(watch.ended.size(), 2u);
    EXPECT_EQ(watch.ended[0].item, "STOP");
    EXPECT_EQ(watch.ended[0].outcome, tc::WriteOutcome::Released);
    EXPECT_EQ(watch.ended[1].item, "UP");
    EXPECT_EQ(watch.ended[1].outcome, tc::WriteOutcome::Released);
    for (int i = 0; i < 4; ++i)
        rig.tick(500);
    const auto frames = rig.framesReceived();
    std::vector<uint8_t> written;
    for (const auto &f : frames)
        if (f[1] == 0x06)
            written.push_back(f[5]);
    EXPECT_EQ(written, (std::vector<uint8_t>{8, 2})); // STOP, then UP once STOP was released
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back()[1], 0x03); // polling again
    EXPECT_EQ(rig.core().state().WritePending, 0);
}

// A station that answers nothing: a write pressed while a read to it is on the line goes out
// when that read is given up, and one pressed behind it when the first is released, each
// before the next read.
TEST(WritesInARow, WritesToASilentStationGoOutBeforeTheNextRead) {
    CoreRig rig;
    rig.line().run([&] { rig.line().setStation(2); }); // the simulator is station 1
    rig.sim().clearWireLog();
    rig.tick(100);
    rig.line().run([&] {
        rig.core().pressProgram(tc::ProgramCommandId::Stop);
        rig.core().pressProgram(tc::ProgramCommandId::Up);
    });
    const auto writes = [&] {
        std::vector<std::vector<uint8_t>> w;
        for (const auto &f : rig.framesReceived())
            if (f[1] == 0x06)
                w.push_back(f);
        return w;
    };
    for (int i = 0; i < 12 && writes().size() < 2; ++i)
        rig.tick(500);
    const auto frames = rig.framesReceived();
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(frames[0][1], 0x03);
    EXPECT_EQ(frames[1], writes()[0]);
    EXPECT_EQ(frames[1][5], 8); // STOP, once the read was given up
    EXPECT_EQ(frames[2], writes()[1]);
    EXPECT_EQ(frames[2][5], 2); // UP, once STOP was released
    EXPECT_EQ(frames[2][0], 2);
}

} // namespace
