// Replies damaged on the line, fed to the chunk handler the way the window feeds it.
#include "monitor/response_decoder.h"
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

tc::DecodeOutcome Feed(tc::SharedState &s, tc::RequestLog &log, const Bytes &chunk,
                       int64_t firstByteUs) {
    const tc::ChunkContext ctx{uint8_t{1}, firstByteUs, &log};
    return tc::HandleChunk(s, chunk.data(), chunk.size(), ctx);
}

bool SameImage(const tc::SharedState &a, const tc::SharedState &b) {
    return std::memcmp(&a.RegisterImage, &b.RegisterImage, sizeof a.RegisterImage) == 0;
}

// Each of the 360 bits of a block-0 reply flipped in turn: the CRC catches every single-bit
// error, so none is stored, the link lamp goes dark and the block stays unserved, so the next
// tick asks for it again.
TEST(ChunkFaults, EveryFlippedBitOfAReplyIsRefused) {
    tc::RequestLog log;
    log.NoteRead(1000, 0, Frame(kReadBlock0));
    const Bytes good = ReadReply(Distinct(0x0101));
    ASSERT_EQ(good.size(), 45u);
    for (size_t byte = 0; byte < good.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            tc::SharedState s{};
            const tc::SharedState before = s;
            Bytes bad = good;
            bad[byte] ^= static_cast<uint8_t>(1u << bit);
            const tc::DecodeOutcome out = Feed(s, log, bad, 1100);
            SCOPED_TRACE(testing::Message() << "byte " << byte << " bit " << bit);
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

// Block 2 asked at 2.0 s and answered at 2.05 s; before the next tick a second sound reply
// comes (a duplicate, or block 1's answer 1.1 s late). By time it follows the request for
// block 2, but block 2 has had its answer: it is stored nowhere, and the cycle moves on at
// the next tick as before.
TEST(ChunkFaults, ASecondReplyAfterTheBlockWasAnsweredIsNotStoredAsThatBlock) {
    tc::SharedState s{};
    tc::RequestLog log;
    log.NoteRead(1'000'000, 1, Frame(kReadBlock1));
    s.PollWindow = 1;
    ASSERT_EQ(Feed(s, log, ReadReply(Distinct(0x0A00)), 1'050'000).verdict,
              tc::ChunkVerdict::Decoded);
    s.PollWindow = 2; // the tick moves on and asks for block 2
    s.WindowServed = 0;
    log.NoteRead(2'000'000, 2, Frame(kReadBlock2));
    Registers block2{};
    block2[10] = 3; // RunGroup
    block2[11] = 4; // RunSegment
    ASSERT_EQ(Feed(s, log, ReadReply(block2), 2'050'000).verdict, tc::ChunkVerdict::Decoded);
    const tc::SharedState served = s;

    const tc::DecodeOutcome late = Feed(s, log, ReadReply(Distinct(0x0A00)), 2'100'000);
    EXPECT_EQ(late.verdict, tc::ChunkVerdict::LateReply);
    EXPECT_TRUE(SameImage(s, served));
    EXPECT_EQ(s.RegisterImage.RunGroup, 3);
    EXPECT_EQ(s.RegisterImage.StatusWord, 0);
    EXPECT_EQ(s.WindowServed, 1);
    EXPECT_EQ(s.PollWindow, 2);
}

} // namespace
