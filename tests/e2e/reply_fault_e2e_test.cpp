// Damaged, misplaced and oversized replies over the pseudo-terminal: only a complete read
// reply from our station at the start of a chunk is stored; everything else darkens the link
// lamp, stores nothing and leaves the same block to be asked for at the next tick.
#include "controller/reply_frames.h"
#include "line/line_master.h"
#include "support/line_fault_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using Bytes = LineFaultFixture::Bytes;

// Block 1 as the fixture's controller holds it.
Bytes Block1Registers() {
    Bytes data;
    for (int reg = 20; reg < 40; ++reg) {
        data.push_back(static_cast<uint8_t>(LineFaultFixture::Value(reg) >> 8));
        data.push_back(static_cast<uint8_t>(LineFaultFixture::Value(reg) & 0xFF));
    }
    return data;
}

Bytes Frame(std::initializer_list<uint8_t> head, const Bytes &data) {
    Bytes f(head);
    f.insert(f.end(), data.begin(), data.end());
    return WithReferenceCrc(f);
}

Bytes Block1Reply() { return Frame({0x01, 0x03, 40}, Block1Registers()); }

bool SameImage(const TRegisterImage &a, const TRegisterImage &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// After a refused chunk: nothing stored, lamp dark, block 1 unserved and asked for again.
void ExpectRefusedAndAskedAgain(LineFaultFixture &fx, const TRegisterImage &before) {
    EXPECT_TRUE(SameImage(fx.form().Core->state().RegisterImage, before)) << "something was stored";
    EXPECT_FALSE(fx.linkLampLit());
    EXPECT_EQ(fx.form().Core->state().WindowServed, 0);
    const size_t framed = fx.rig().framesReceived().size();
    fx.form().Timer1Timer();
    ASSERT_TRUE(fx.waitForFrames(framed + 1));
    EXPECT_EQ(fx.rig().framesReceived().back(), monitor_test::kReadBlock1);
}

void ExpectBlock1Stored(LineFaultFixture &fx) {
    EXPECT_EQ(fx.form().Core->state().WindowServed, 1);
    EXPECT_TRUE(fx.linkLampLit());
    EXPECT_EQ(fx.form().Core->state().RegisterImage.S3, LineFaultFixture::Value(20));
    EXPECT_EQ(fx.form().Core->state().RegisterImage.ALT1, LineFaultFixture::Value(39));
}

struct CraftedCase {
    const char *name;
    Bytes chunk;
    bool accepted; // a complete reply at the start, whatever follows
};

std::vector<CraftedCase> CraftedCases() {
    const Bytes good = Block1Reply();
    Bytes short44(good.begin(), good.end() - 1);
    Bytes long46 = good;
    long46.push_back(0x5A);
    Bytes nineteen = Block1Registers();
    nineteen.resize(38);
    Bytes echoThenZeros = monitor_test::kWrite250ToReg1;
    echoThenZeros.resize(45, 0);
    Bytes garbageThenReply = {0x11, 0x22, 0x33};
    garbageThenReply.insert(garbageThenReply.end(), good.begin(), good.end());
    Bytes replyThenGarbage = good;
    replyThenGarbage.insert(replyThenGarbage.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01});
    Bytes twoReplies = good;
    twoReplies.insert(twoReplies.end(), good.begin(), good.end());
    return {
        {"other station", Frame({0x02, 0x03, 40}, Block1Registers()), false},
        {"function 04", Frame({0x01, 0x04, 40}, Block1Registers()), false},
        {"byte count 38", Frame({0x01, 0x03, 38}, nineteen), false},
        {"44 bytes", short44, false},
        {"46 bytes", long46, true},
        {"exception reply", WithReferenceCrc({0x01, 0x83, 0x02}), false},
        {"write echo, no write pending", monitor_test::kWrite250ToReg1, false},
        {"write echo followed by zeros", echoThenZeros, false},
        {"garbage before the reply", garbageThenReply, false},
        {"garbage after the reply", replyThenGarbage, true},
        {"two replies glued together", twoReplies, true},
    };
}

class CraftedReply : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedReply, OnlyACompleteReplyAtTheStartOfTheChunkIsStored) {
    LineFaultFixture fx;
    const TRegisterImage before = fx.form().Core->state().RegisterImage;
    ASSERT_EQ(fx.answerNextTickWith(GetParam().chunk), 1);
    ASSERT_EQ(fx.chunkBytes().back().size(), static_cast<qsizetype>(GetParam().chunk.size()));
    if (GetParam().accepted) {
        ExpectBlock1Stored(fx);
    } else {
        ExpectRefusedAndAskedAgain(fx, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, CraftedReply, ::testing::ValuesIn(CraftedCases()),
                         [](const auto &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// Faults the simulator applies to its own replies.
struct SimulatedCase {
    const char *name;
    sim::FaultSettings faults;
    int chunks;
    bool accepted;
};

sim::FaultSettings Faults(void (*set)(sim::FaultSettings &)) {
    sim::FaultSettings f;
    set(f);
    return f;
}

class SimulatedFault : public ::testing::TestWithParam<SimulatedCase> {};

TEST_P(SimulatedFault, RefusedOrAcceptedAsItsBytesSay) {
    LineFaultFixture fx;
    const TRegisterImage before = fx.form().Core->state().RegisterImage;
    fx.rig().sim().setFaults(GetParam().faults);
    EXPECT_EQ(fx.tickAndCount(), GetParam().chunks);
    fx.rig().sim().clearFaults();
    if (GetParam().accepted) {
        ExpectBlock1Stored(fx);
    } else {
        ExpectRefusedAndAskedAgain(fx, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimulatedFault,
    ::testing::Values(
        SimulatedCase{"OneFlippedBit", Faults([](auto &f) { f.corruptNext = 1; }), 1, false},
        SimulatedCase{"WrongStation", Faults([](auto &f) { f.wrongStation = true; }), 1, false},
        SimulatedCase{"Truncated", Faults([](auto &f) { f.truncated = true; }), 1, false},
        // 50 ms is inside the 100 ms silence that ends a chunk: one chunk, a whole reply.
        SimulatedCase{"SplitBy50ms", Faults([](auto &f) {
                          f.splitPieces = 2;
                          f.splitGapMs = 50;
                      }),
                      1, true},
        // 150 ms cuts it: two pieces, neither a reply.
        SimulatedCase{"SplitBy150ms", Faults([](auto &f) {
                          f.splitPieces = 2;
                          f.splitGapMs = 150;
                      }),
                      2, false},
        SimulatedCase{"GarbageBefore",
                      Faults([](auto &f) { f.garbage = sim::GarbagePlacement::Before; }), 1, false},
        SimulatedCase{"GarbageAfter",
                      Faults([](auto &f) { f.garbage = sim::GarbagePlacement::After; }), 1, true},
        SimulatedCase{"Duplicated", Faults([](auto &f) { f.duplicate = true; }), 1, true},
        // Longer than the 256-byte receive buffer: the reply at the start is taken, the rest
        // dropped.
        SimulatedCase{"Oversized300", Faults([](auto &f) { f.oversizedBytes = 300; }), 1, true},
        SimulatedCase{"Oversized2048", Faults([](auto &f) { f.oversizedBytes = 2048; }), 1, true}),
    [](const auto &info) { return std::string(info.param.name); });

// 4096 bytes without a silence are one run: its first 2048 bytes are one chunk, handed on at
// once, whose reply at the start is stored; the other 2048 are dropped and counted on their
// way, not judged as a chunk of their own.
TEST(OversizedChunks, TheReplyAtTheStartOf4096BytesIsStoredAndTheBufferStaysClean) {
    LineFaultFixture fx;
    quint64 dropped = 0;
    QObject::connect(&fx.form().Core->line(), &tc::LineMaster::chunksDropped,
                     [&](quint64, quint64 bytes) { dropped += bytes; });
    sim::FaultSettings f;
    f.oversizedBytes = 4096;
    fx.rig().sim().setFaults(f);
    ASSERT_EQ(fx.tickAndCount(), 1);
    EXPECT_EQ(fx.chunkBytes()[1].size(), 2048);
    EXPECT_EQ(dropped, 2048u);
    EXPECT_EQ(fx.form().Core->state().RegisterImage.S3, LineFaultFixture::Value(20));
    for (uint8_t b : fx.form().Core->state().ReceiveBuffer)
        ASSERT_EQ(b, 0);
    // The panel goes on polling as before.
    fx.rig().sim().clearFaults();
    ASSERT_TRUE(fx.rig().pollFullCycle());
    EXPECT_EQ(fx.form().Core->state().RegisterImage.RunGroup, LineFaultFixture::Value(50));
}

} // namespace
