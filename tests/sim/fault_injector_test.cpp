/*
 * Passes a known request and its reply through the fault injector and checks the chunks that come
 * out: their bytes, their number and the delay before each. Single faults go through Shape(),
 * which builds a fresh injector with a fixed seed. Tests about counting down or about spread and
 * rates keep one injector across many replies, because its random state has to move on. The CRC is
 * checked with the reference implementation and not with the simulator's own. The last test uses
 * the injector on a controller model, where it changes registers instead of bytes.
 */
#include "sim/fault_injector.h"

#include "support/reference_crc.h"

#include <gtest/gtest.h>

#include <bitset>

namespace {

using sim::Bytes;
using sim::FaultSettings;
using sim::TimedChunk;

// Station 1, function 3, from register 0, 0x14 = 20 registers, then the CRC with its low byte
// first.
const Bytes kReadRequest{0x01, 0x03, 0x00, 0x00, 0x00, 0x14, 0x45, 0xC5};
// Station 1, function 6, register 1, value 0x00FA = 250. A sound controller answers such a write
// with the same bytes.
const Bytes kWriteRequest{0x01, 0x06, 0x00, 0x01, 0x00, 0xFA, 0x58, 0x49};

// The matching reply: a header of 3 bytes, 0x28 = 40 data bytes for 20 registers and 2 CRC bytes,
// 45 in all. Neighbouring data bytes differ (the product wraps past 255), so lost or shifted bytes
// show up.
Bytes Reply() {
    Bytes r{0x01, 0x03, 0x28};
    for (int i = 0; i < 40; ++i)
        r.push_back(static_cast<uint8_t>(i * 7));
    return WithReferenceCrc(r);
}

// Drops the chunk borders and delays, for tests that care only about the bytes on the line.
Bytes Joined(const std::vector<TimedChunk> &chunks) {
    Bytes all;
    for (const auto &c : chunks)
        all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    return all;
}

// Takes the settings by value: shape() counts down corruptNext in the settings it is given, and
// here that change stays in the copy. Tests that need the countdown or a second draw from the same
// random sequence call an injector directly.
std::vector<TimedChunk> Shape(FaultSettings f, const Bytes &request = kReadRequest,
                              double elapsed = 0) {
    sim::FaultInjector injector(9);
    return injector.shape(request, Reply(), f, elapsed, nullptr);
}

TEST(FaultInjector, ASoundControllerSendsTheReplyAtOnceInOnePiece) {
    const auto chunks = Shape({});
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].delayMs, 0);
    EXPECT_EQ(chunks[0].bytes, Reply());
}

TEST(FaultInjector, FieldFaultsKeepTheCrcGoodSoOnlyTheFieldIsWrong) {
    struct Case {
        const char *what;
        // A pointer to member, so that one loop can switch on a different flag for each row.
        bool FaultSettings::*field;
        size_t offset;
        uint8_t expected;
    };
    const Case cases[] = {
        {"station",    &FaultSettings::wrongStation,   0, 0x02},
        {"function",   &FaultSettings::wrongFunction,  1, 0x04},
        {"byte count", &FaultSettings::wrongByteCount, 2, 0x2A},
    };
    for (const auto &c : cases) {
        FaultSettings f;
        f.*c.field = true;
        const Bytes out = Joined(Shape(f));
        ASSERT_EQ(out.size(), 45u) << c.what;
        EXPECT_EQ(out[c.offset], c.expected) << c.what;
        EXPECT_TRUE(ReferenceCrcGood(out)) << c.what;
        // Compares just the data, without the 3 header bytes and the 2 CRC bytes, which the fault
        // is meant to change.
        EXPECT_TRUE(std::equal(out.begin() + 3, out.end() - 2, Reply().begin() + 3)) << c.what;
    }
}

TEST(FaultInjector, CorruptNextFlipsExactlyOneBitInTheNextRepliesOnly) {
    sim::FaultInjector injector(4);
    FaultSettings f;
    // The injector counts this down in f itself: 2, 1, 0. The third reply is therefore intact, and
    // the last check finds 0.
    f.corruptNext = 2;
    for (int i = 0; i < 3; ++i) {
        const Bytes out = Joined(injector.shape(kReadRequest, Reply(), f, 0, nullptr));
        ASSERT_EQ(out.size(), 45u);
        size_t flipped = 0;
        // XOR leaves a 1 for each bit that differs, so the sum over the frame is the number of
        // flipped bits.
        for (size_t k = 0; k < out.size(); ++k)
            flipped += std::bitset<8>(out[k] ^ Reply()[k]).count();
        EXPECT_EQ(flipped, i < 2 ? 1u : 0u) << "reply " << i;
        // A CRC-16 detects every single-bit error, also one inside the CRC bytes, so one flip is
        // enough to make the frame bad.
        EXPECT_EQ(ReferenceCrcGood(out), i >= 2);
    }
    EXPECT_EQ(f.corruptNext, 0);
}

TEST(FaultInjector, TruncatedSplitLateAndDuplicate) {
    FaultSettings truncated;
    truncated.truncated = true;
    const Bytes reply = Reply();
    // Half of 45 bytes, rounded down, is 22.
    EXPECT_EQ(Joined(Shape(truncated)), Bytes(reply.begin(), reply.begin() + 22));

    FaultSettings split;
    split.splitPieces = 3;
    split.splitGapMs = 50;
    auto chunks = Shape(split);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(Joined(chunks), Reply());
    // A delay counts from the chunk before it, so the pieces leave at 0, 50 and 100 ms.
    EXPECT_EQ(chunks[0].delayMs, 0);
    EXPECT_EQ(chunks[1].delayMs, 50);
    EXPECT_EQ(chunks[2].delayMs, 50);

    FaultSettings late;
    late.lateMs = 600;
    late.lateMaxMs = 1500;
    // One injector for all 50 replies: Shape() would start from the same seed each time and draw
    // the same delay.
    sim::FaultInjector injector(2);
    std::set<int> delays;
    for (int i = 0; i < 50; ++i) {
        FaultSettings f = late;
        chunks = injector.shape(kReadRequest, Reply(), f, 0, nullptr);
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_GE(chunks[0].delayMs, 600);
        EXPECT_LE(chunks[0].delayMs, 1500);
        delays.insert(chunks[0].delayMs);
    }
    EXPECT_GT(delays.size(), 10u); // a range, not one value

    FaultSettings duplicate;
    duplicate.duplicate = true;
    duplicate.duplicateGapMs = 30;
    chunks = Shape(duplicate);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].delayMs, 30);
    EXPECT_EQ(chunks[0].bytes, Reply());
    EXPECT_EQ(chunks[1].bytes, Reply());
}

TEST(FaultInjector, GarbageAndOversizedChunks) {
    FaultSettings f;
    f.garbageBytes = 5;
    f.garbage = sim::GarbagePlacement::Instead;
    EXPECT_EQ(Joined(Shape(f)).size(), 5u);
    f.garbage = sim::GarbagePlacement::Before;
    Bytes out = Joined(Shape(f));
    ASSERT_EQ(out.size(), 50u);
    // The garbage must not touch the reply itself, which starts right behind the 5 extra bytes.
    EXPECT_EQ(Bytes(out.begin() + 5, out.end()), Reply());
    f.garbage = sim::GarbagePlacement::After;
    out = Joined(Shape(f));
    ASSERT_EQ(out.size(), 50u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 45), Reply());

    FaultSettings oversized;
    oversized.oversizedBytes = 600;
    const auto chunks = Shape(oversized);
    ASSERT_EQ(chunks.size(), 1u); // one write, so it reaches the panel as one chunk
    EXPECT_EQ(chunks[0].bytes.size(), 600u);
}

TEST(FaultInjector, SilenceNoEchoAndTheScheduledOutage) {
    FaultSettings silent;
    silent.silent = true;
    EXPECT_TRUE(Shape(silent).empty());

    FaultSettings noEcho;
    noEcho.noWriteEcho = true;
    EXPECT_TRUE(Shape(noEcho, kWriteRequest).empty());
    // The same settings with a read: only writes lose their answer.
    EXPECT_EQ(Shape(noEcho, kReadRequest).size(), 1u);

    // The outage fills the last 10 s of each 60 s period, so it begins at 50 s. In the last row
    // 115 s is 55 s into the second period.
    FaultSettings outage;
    outage.outageSeconds = 10;
    outage.outagePeriodSeconds = 60;
    for (auto [elapsed, quiet] : {
             std::pair{0.0,   false},
             {49.9,  false},
             {50.0,  true },
             {59.9,  true },
             {60.1,  false},
             {115.0, true }
    }) {
        EXPECT_EQ(Shape(outage, kReadRequest, elapsed).empty(), quiet) << elapsed;
    }
}

TEST(FaultInjector, ExceptionRepliesAnswerReadsOnly) {
    FaultSettings f;
    f.exceptionCode = 2;
    const Bytes out = Joined(Shape(f));
    // An exception reply carries the function with its top bit set, 0x03 | 0x80 = 0x83, followed
    // by the code.
    EXPECT_EQ(out, WithReferenceCrc({0x01, 0x83, 0x02}));
    const Bytes echo{0x01, 0x06, 0x00, 0x01, 0x00, 0xFA, 0x58, 0x49};
    // Shape() passes the read reply, so the write with its echo needs a direct call.
    sim::FaultInjector injector(9);
    EXPECT_EQ(Joined(injector.shape(kWriteRequest, echo, f, 0, nullptr)), echo);
}

TEST(FaultInjector, AnEchoingAdapterSendsTheRequestFirstAndAloneWhenTheReplyIsKept) {
    FaultSettings f;
    f.echoRequest = true;
    auto chunks = Shape(f);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].bytes, kReadRequest);
    EXPECT_EQ(chunks[0].delayMs, 0);
    EXPECT_EQ(chunks[1].bytes, Reply());
    EXPECT_EQ(chunks[1].delayMs, 0); // no gap: one chunk on the panel's side

    f.lateMs = 700;
    chunks = Shape(f);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].delayMs, 0);
    EXPECT_EQ(chunks[1].delayMs, 700); // the echo is at once, only the reply is late

    // The echo comes from the adapter and not from the controller, so silence removes only the
    // reply; lateMs is still set but has nothing left to delay.
    f.silent = true;
    chunks = Shape(f);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].bytes, kReadRequest);
}

TEST(FaultInjector, DeviceIsPulledAtTheEndOfEachPeriod) {
    FaultSettings f;
    EXPECT_FALSE(sim::DeviceUnplugged(f, 115.0)); // no schedule: always there
    // Pulled for the last 5 s of each 120 s, from 115 s on. In the last row 237 s is 117 s into
    // the second period.
    f.unplugSeconds = 5;
    f.unplugPeriodSeconds = 120;
    for (auto [elapsed, pulled] : {
             std::pair{0.0,   false},
             {114.9, false},
             {115.0, true },
             {119.9, true },
             {120.1, false},
             {237.0, true }
    }) {
        EXPECT_EQ(sim::DeviceUnplugged(f, elapsed), pulled) << elapsed;
    }
}

// Sorts 20000 replies by the fault each one shows and compares the shares with the rates of the
// mix.
TEST(FaultInjector, SoakMixHitsRepliesAtItsRates) {
    sim::FaultInjector injector(21);
    FaultSettings f;
    f.mix = sim::FaultMix::Soak();
    constexpr int kReplies = 20000;
    int silent = 0, truncated = 0, flipped = 0, late = 0, doubled = 0, otherStation = 0;
    for (int i = 0; i < kReplies; ++i) {
        const auto chunks = injector.shape(kReadRequest, Reply(), f, 0, nullptr);
        if (chunks.empty()) {
            ++silent;
            continue;
        }
        const Bytes &first = chunks[0].bytes;
        // The order of the tests matters. Half a reply has a bad CRC too, so its length is checked
        // before the CRC, and what is left with a bad CRC counts as a flipped bit.
        if (chunks.size() == 2)
            ++doubled;
        else if (chunks[0].delayMs >= 600)
            ++late;
        else if (first.size() == 22)
            ++truncated;
        else if (first[0] == 2 && ReferenceCrcGood(first))
            ++otherStation;
        else if (!ReferenceCrcGood(first))
            ++flipped;
    }
    auto rate = [](int n) { return static_cast<double>(n) / kReplies; };
    // The tolerances are about four standard deviations: for a rate of 0.05 over 20000 replies one
    // is about 0.0015.
    EXPECT_NEAR(rate(flipped), 0.05, 0.006);
    EXPECT_NEAR(rate(truncated), 0.02, 0.004);
    EXPECT_NEAR(rate(silent), 0.02, 0.004);
    EXPECT_NEAR(rate(late), 0.01, 0.003);
    EXPECT_NEAR(rate(doubled), 0.01, 0.003);
    EXPECT_NEAR(rate(otherStation), 0.01, 0.003);
}

TEST(FaultInjector, RandomWalkStaysInRangeAndLeavesFixedRegistersAlone) {
    sim::ControllerModel model(1);
    sim::FaultInjector injector(5);
    const auto before = model.registers();
    // The product of the two numbers, 10 times 50, is the number of changes.
    injector.walk(model, 10.0, 50.0); // 500 changes
    int changed = 0;
    for (int a = 0; a < sim::kRegisterCount; ++a) {
        const auto &range = sim::RangeOf(a);
        const auto v = static_cast<int16_t>(model.value(a));
        if (!range.walks) {
            // The status word follows from other registers, such as the alarm settings, and may
            // change along with them. PV is left out of the comparison too.
            if (a != sim::reg::kStatusWord && a != sim::reg::kPV) {
                EXPECT_EQ(model.value(a), before[static_cast<size_t>(a)]) << a;
            }
            continue;
        }
        EXPECT_GE(v, range.min) << a;
        EXPECT_LE(v, range.max) << a;
        // Counts registers and not changes: one that was walked several times counts once, and one
        // that came back to its first value not at all.
        changed += model.value(a) != before[static_cast<size_t>(a)];
    }
    EXPECT_GT(changed, 30);
}

} // namespace
