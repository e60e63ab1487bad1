// Replies damaged on the line, taken by a real line master and decoded the way the panel core
// feeds the decoder.
#include "controller/response_decoder.h"
#include "poll_line.h"
#include "reply_frames.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace monitor_test;

namespace {

// Every register of the block distinct and non-zero, so that any one stored shows.
Registers Distinct(uint16_t base) {
    Registers r{};
    for (size_t k = 0; k < r.size(); ++k)
        r[k] = static_cast<uint16_t>(base + k);
    return r;
}

bool SameImage(const tc::SharedState &a, const tc::SharedState &b) {
    return std::memcmp(&a.RegisterImage, &b.RegisterImage, sizeof a.RegisterImage) == 0;
}

// Each of the 360 bits of a block-0 reply flipped in turn: the CRC catches every single-bit
// error, so the read ends refused (or as an exception reply that fails its own CRC), none is
// stored, the link lamp goes dark and the block stays unserved, so the next tick asks for it
// again.
TEST(ChunkFaults, EveryFlippedBitOfAReplyIsRefused) {
    const Bytes good = ReadReply(Distinct(0x0101));
    ASSERT_EQ(good.size(), 45u);
    for (size_t byte = 0; byte < good.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "byte " << byte << " bit " << bit);
            tc::SharedState s{};
            const tc::SharedState before = s;
            PollLine line(s);
            line.Read(0);
            Bytes bad = good;
            bad[byte] ^= static_cast<uint8_t>(1u << bit);
            line.Receive(bad);
            ASSERT_EQ(line.polls.size(), 1u);
            EXPECT_TRUE(line.unclaimed.empty());
            EXPECT_EQ(line.polls[0].outcome.result, tc::RequestResult::Refused);
            const tc::DecodeOutcome &out = line.polls[0].out;
            EXPECT_EQ(out.verdict, tc::ChunkVerdict::Refused);
            EXPECT_EQ(out.link, tc::LinkLamp::Dark);
            EXPECT_EQ(s.WindowServed, 0);
            EXPECT_EQ(s.PollWindow, 0);
            EXPECT_TRUE(SameImage(s, before));
            EXPECT_EQ(out.lastReply, static_cast<uint16_t>(bad[0] * 256 + bad[1]));
            EXPECT_FALSE(out.decimalPointRefreshed);
        }
    }
}

// Block 2 asked and answered; before the next tick a second sound reply comes (a duplicate,
// or block 1's answer late). No request is on the line: it is stored nowhere, with the link
// lit, and the cycle moves on at the next tick as before.
TEST(ChunkFaults, ASecondReplyAfterTheBlockWasAnsweredIsNotStored) {
    tc::SharedState s{};
    PollLine line(s);
    s.PollWindow = 1;
    line.Read(1);
    line.Receive(ReadReply(Distinct(0x0A00)));
    ASSERT_EQ(line.polls.size(), 1u);
    ASSERT_EQ(line.polls[0].out.verdict, tc::ChunkVerdict::Decoded);
    s.PollWindow = 2; // the tick moves on and asks for block 2
    s.WindowServed = 0;
    line.Read(2);
    Registers block2{};
    block2[10] = 3; // RunGroup
    block2[11] = 4; // RunSegment
    line.Receive(ReadReply(block2));
    ASSERT_EQ(line.polls.size(), 2u);
    ASSERT_EQ(line.polls[1].out.verdict, tc::ChunkVerdict::Decoded);
    const tc::SharedState served = s;

    line.Receive(ReadReply(Distinct(0x0A00)));
    ASSERT_EQ(line.unclaimed.size(), 1u);
    const tc::DecodeOutcome &late = line.unclaimed[0].out;
    EXPECT_EQ(line.unclaimed[0].fate, tc::ChunkFate::Unclaimed);
    EXPECT_EQ(late.verdict, tc::ChunkVerdict::LateReply);
    EXPECT_EQ(late.link, tc::LinkLamp::Lit);
    EXPECT_TRUE(SameImage(s, served));
    EXPECT_EQ(s.RegisterImage.RunGroup, 3);
    EXPECT_EQ(s.RegisterImage.StatusWord, 0);
    EXPECT_EQ(s.WindowServed, 1);
    EXPECT_EQ(s.PollWindow, 2);
    EXPECT_EQ(line.polls.size(), 2u);
}

} // namespace
