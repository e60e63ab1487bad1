// A minute of polling against the simulator with the soak fault mix (flipped bits, cut,
// missing, late, doubled and misaddressed replies): the monitor's counters agree with what
// the simulator's wire log says went over the line.
#include "diag/line_diagnostics.h"
#include "support/panel_rig.h"
#include "support/reference_crc.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

constexpr int kRunSeconds = 60;

// A reply the panel would store: 45 bytes from station 1, function 03, byte count 40, a good
// CRC by the bitwise reference.
bool SoundReadReply(const sim::Bytes &b) {
    return b.size() == 45 && b[0] == 1 && b[1] == 3 && b[2] == 40 && ReferenceCrcGood(b);
}

TEST(MonitorCounters, AMinuteOfTheSoakMixMatchesTheSimulatorsWireLog) {
    sim::ServerOptions options = PanelRig::Quiet();
    options.seed = 7;
    PanelRig rig(options);
    rig.openPort();
    rig.setCommunication(true);
    TForm1 &form = rig.form();
    auto *diagnostics = form.Services->lineDiagnostics();
    ASSERT_NE(diagnostics, nullptr);

    sim::FaultSettings soak;
    soak.mix = sim::FaultMix::Soak();
    rig.sim().setFaults(soak);
    rig.sim().clearWireLog();
    diagnostics->reset();

    QElapsedTimer run;
    run.start();
    while (run.elapsed() < kRunSeconds * 1000)
        rig.tick(500);
    // The last late replies (up to 1.5 s) come in before the books are closed.
    rig.sim().setFaults({});
    PanelRig::waitFor([] { return false; }, 2500);

    // A read is silent on the wire when nothing went back before the next request came.
    uint64_t framed = 0, bytesSent = 0, badReplies = 0, soundReplies = 0, silentReads = 0;
    bool answered = true;
    for (const sim::WireEntry &e : rig.sim().wireLog()) {
        if (e.direction == sim::Direction::Received) {
            ++framed;
            if (!answered)
                ++silentReads;
            answered = false;
            continue;
        }
        answered = true;
        bytesSent += e.bytes.size();
        if (SoundReadReply(e.bytes))
            ++soundReplies;
        else
            ++badReplies;
    }
    const tc::LineCounts &c = diagnostics->counters().counts();
    RecordProperty("requests", static_cast<int>(c.requestsSent));
    RecordProperty("stored", static_cast<int>(c.repliesStored));
    RecordProperty("refused", static_cast<int>(c.refusedTotal()));

    // Every request the panel counted reached the simulator, and every byte it sent came in.
    EXPECT_EQ(c.requestsSent, framed);
    EXPECT_EQ(c.bytesReceived, bytesSent);
    // Each reply the fault mix spoiled (a flipped bit, a cut, another station) was refused
    // for a reason; no sound reply was.
    const uint64_t refusedAsBad =
        c.refusedTotal() - c.refused[static_cast<size_t>(tc::RefusalReason::Late)];
    EXPECT_EQ(refusedAsBad, badReplies);
    // Every sound reply was stored or refused as late (a doubled reply arrives with its twin
    // in one chunk and is stored once).
    EXPECT_LE(c.repliesStored + c.refused[static_cast<size_t>(tc::RefusalReason::Late)],
              soundReplies);
    EXPECT_GE(c.repliesStored, soundReplies * 8 / 10);
    // Every silent read was given up and counted (the last read, which no tick followed, is
    // not counted as silent). A read is given up only when it was silent, drew nothing but
    // spoiled replies, or drew only the late reply to the read before it.
    const uint64_t lateRefused = c.refused[static_cast<size_t>(tc::RefusalReason::Late)];
    EXPECT_GE(c.readsUnanswered, silentReads);
    EXPECT_LE(c.readsUnanswered, silentReads + badReplies + lateRefused);
    RecordProperty("unanswered", static_cast<int>(c.readsUnanswered));
    RecordProperty("silent", static_cast<int>(silentReads));
    // The run saw faults at all: at the mix's rates some 10 of 120 replies are spoiled.
    EXPECT_GT(badReplies, 0u);
    EXPECT_GT(c.requestsSent, static_cast<uint64_t>(kRunSeconds)); // about two a second
}

} // namespace
