#include "controller/response_decoder.h"
#include "controller/status_word.h"
#include "line/poll_cycle.h"
#include "poll_line.h"
#include "reply_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string_view>

using namespace monitor_test;

namespace {

// The shared state with guard bytes behind it: ReceiveBuffer is near its end, so a chunk
// copied past the buffer's end lands in the guard.
struct GuardedState {
    tc::SharedState s{};
    uint8_t guard[4096];
};

// The outcome the line master gives a poll read of block for chunk: checked against the
// request, the reply kept.
tc::LineOutcome OutcomeOf(int block, const Bytes &chunk) {
    tc::LineOutcome o = tc::CheckAnswer(PollLine::PollRequest(block), chunk.data(), chunk.size());
    o.reply = QByteArray(reinterpret_cast<const char *>(chunk.data()),
                         static_cast<qsizetype>(chunk.size()));
    o.sentUs = 1000;
    o.firstByteUs = 1100;
    return o;
}

class DecoderTest : public ::testing::Test {
  protected:
    void SetUp() override { std::memset(m_state.guard, 0xA5, sizeof m_state.guard); }

    // The chunk as the outcome of the poll read of block.
    tc::DecodeOutcome Take(int block, const Bytes &chunk) {
        return Checked(tc::TakePollReply(s(), block, OutcomeOf(block, chunk)));
    }
    // The chunk as one that no request took.
    tc::DecodeOutcome Unclaimed(const Bytes &chunk, tc::ChunkFate fate = tc::ChunkFate::Unclaimed) {
        return Checked(tc::TakeUnclaimedChunk(s(), chunk.data(), chunk.size(), m_station, fate));
    }

    // Feeds a valid reply as the answer to the poll read of the given block and checks that
    // it was taken.
    tc::DecodeOutcome Serve(int block, const Registers &regs) {
        s().PollWindow = static_cast<uint8_t>(block);
        s().WindowServed = 0;
        const tc::DecodeOutcome out = Take(block, ReadReply(regs));
        EXPECT_EQ(out.verdict, tc::ChunkVerdict::Decoded);
        EXPECT_EQ(out.block, block);
        EXPECT_EQ(s().WindowServed, 1);
        return out;
    }

    tc::DecodeOutcome Checked(const tc::DecodeOutcome &out) {
        for (uint8_t b : s().ReceiveBuffer)
            EXPECT_EQ(b, 0) << "ReceiveBuffer must be zero between chunks";
        for (uint8_t b : m_state.guard)
            EXPECT_EQ(b, 0xA5) << "written past ReceiveBuffer";
        return out;
    }

    tc::SharedState &s() { return m_state.s; }

    GuardedState m_state;
    std::optional<uint8_t> m_station = 1;
};

Registers Block2(uint16_t decimalPoint, uint16_t status = 0) {
    Registers r{};
    r[7] = status;
    r[14] = decimalPoint;
    return r;
}

TEST_F(DecoderTest, Block0FromStation1IsStoredAndLightsTheLink) {
    Registers r{};
    r[0] = 253;     // PV
    r[1] = 0xFFFF;  // SV
    r[2] = 123;     // output level
    r[5] = 45;      // CURR
    r[15] = 150;    // T1
    r[16] = 0xFFFB; // O1 = -5
    r[18] = 0;      // T2
    r[19] = 7;      // O2
    s().PollWindow = 0;
    s().ReadsMissed = 4;
    const tc::DecodeOutcome out = Take(0, ReadReply(r));
    EXPECT_EQ(out.verdict, tc::ChunkVerdict::Decoded);
    EXPECT_EQ(out.link, tc::LinkLamp::Lit);
    EXPECT_EQ(out.status, tc::ReplyStatus::Ok);
    EXPECT_EQ(s().WindowServed, 1);
    EXPECT_EQ(s().ReadsMissed, 0);
    EXPECT_EQ(out.block, 0);
    EXPECT_EQ(out.requestSentUs, 1000);
    EXPECT_EQ(out.lastReply, 259);
    EXPECT_FALSE(out.decimalPointRefreshed);
    EXPECT_FALSE(out.decimalPointHeld);
    const TRegisterImage &image = s().RegisterImage;
    EXPECT_EQ(image.PV, 253);
    EXPECT_EQ(image.SV, -1);
    EXPECT_EQ(image.T1, 150);
    EXPECT_EQ(image.O1, -5);
    EXPECT_EQ(image.T2, 0);
    EXPECT_EQ(image.O2, 7);
    EXPECT_EQ(image.S3, 0) << "block 1's registers stay as they are";
    EXPECT_DOUBLE_EQ(image.OUTLScaled, 12.3);
    EXPECT_DOUBLE_EQ(image.CURRScaled, 4.5);
}

TEST_F(DecoderTest, OneAlteredByteChangesOnlyTheLinkLampAndTheLastReply) {
    Registers r{};
    r[0] = 100;
    Serve(0, r);
    s().WindowServed = 0;
    s().ReadsMissed = 2;
    r[0] = 253;
    Bytes reply = ReadReply(r);
    reply[10] ^= 0x40;
    tc::SharedState before;
    std::memcpy(&before, &s(), sizeof before);

    const tc::DecodeOutcome out = Take(0, reply);
    EXPECT_EQ(out.verdict, tc::ChunkVerdict::Refused);
    EXPECT_EQ(out.status, tc::ReplyStatus::BadCrc);
    EXPECT_EQ(out.link, tc::LinkLamp::Dark);
    EXPECT_EQ(out.lastReply, 259);
    EXPECT_EQ(out.block, -1);
    EXPECT_EQ(std::memcmp(&before, &s(), sizeof before), 0) << "image or flags changed";
}

// The same chunks as the outcome of a poll read and as chunks no request took: refused alike.
TEST_F(DecoderTest, RefusesAnythingButAReadReplyFromTheChosenStation) {
    Registers r{};
    r[0] = 999;
    const Bytes reply = ReadReply(r);
    Bytes count38(reply.begin(), reply.end() - 2);
    count38[2] = 38;
    count38 = WithReferenceCrc(count38);
    struct Case {
        const char *what;
        Bytes chunk;
        std::optional<uint8_t> station; // none: only a chunk no request took can meet it
        tc::ReplyStatus status;
        uint16_t lastReply;
    };
    const Case cases[] = {
        {"a write echo", kWrite250ToReg1, 1, tc::ReplyStatus::WrongFunction, 262},
        {"an exception reply", WithReferenceCrc({0x01, 0x83, 0x02}), 1, tc::ReplyStatus::Exception,
         387},
        {"a reply from station 2", ReadReply(r, 2), 1, tc::ReplyStatus::WrongStation, 515},
        {"a 44-byte piece", Bytes(reply.begin(), reply.end() - 1), 1, tc::ReplyStatus::TooShort,
         259},
        {"a byte count of 38", count38, 1, tc::ReplyStatus::BadByteCount, 259},
        {"a lone byte", {0x01}, 1, tc::ReplyStatus::TooShort, 256},
        {"no station chosen", reply, std::nullopt, tc::ReplyStatus::WrongStation, 259},
    };
    for (const Case &c : cases) {
        for (bool polled : {true, false}) {
            if (polled && !c.station)
                continue;
            SCOPED_TRACE(testing::Message() << c.what << (polled ? ", polled" : ", unclaimed"));
            s() = tc::SharedState{};
            m_station = c.station;
            const tc::DecodeOutcome out = polled ? Take(0, c.chunk) : Unclaimed(c.chunk);
            EXPECT_EQ(out.verdict, tc::ChunkVerdict::Refused);
            EXPECT_EQ(out.status, c.status);
            EXPECT_EQ(out.link, tc::LinkLamp::Dark);
            EXPECT_EQ(out.lastReply, c.lastReply);
            EXPECT_EQ(out.block, -1);
            EXPECT_EQ(s().WindowServed, 0);
            EXPECT_EQ(s().RegisterImage.PV, 0);
        }
    }
}

// A chunk no request took is stored nowhere: a sound reply keeps the link lit, unless it
// began after the timeout of the read on the line; our own request alone changes nothing.
TEST_F(DecoderTest, AChunkNoRequestTookIsStoredNowhere) {
    Registers r{};
    r[0] = 77;
    struct Case {
        tc::ChunkFate fate;
        Bytes chunk;
        tc::ChunkVerdict verdict;
        tc::LinkLamp link;
        std::optional<uint16_t> lastReply;
    };
    const Case cases[] = {
        {tc::ChunkFate::Unclaimed,  ReadReply(r), tc::ChunkVerdict::LateReply,  tc::LinkLamp::Lit,
         259                                                                                                    },
        {tc::ChunkFate::Late,       ReadReply(r), tc::ChunkVerdict::LateReply,  tc::LinkLamp::Dark, 259         },
        {tc::ChunkFate::OwnRequest, kReadBlock1,  tc::ChunkVerdict::OwnRequest,
         tc::LinkLamp::Unchanged,                                                                   std::nullopt},
        {tc::ChunkFate::Unclaimed,
         {},
         tc::ChunkVerdict::OwnRequest,
         tc::LinkLamp::Unchanged,
         std::nullopt                                                                                           },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.fate) << ", " << c.chunk.size() << " bytes");
        s() = tc::SharedState{};
        s().PollWindow = 1;
        s().ReadsMissed = 3;
        tc::SharedState before;
        std::memcpy(&before, &s(), sizeof before);
        const tc::DecodeOutcome out = Unclaimed(c.chunk, c.fate);
        EXPECT_EQ(out.verdict, c.verdict);
        EXPECT_EQ(out.link, c.link);
        EXPECT_EQ(out.lastReply, c.lastReply);
        EXPECT_EQ(out.block, -1);
        EXPECT_EQ(std::memcmp(&before, &s(), sizeof before), 0) << "image or flags changed";
    }
}

// A read that ended off the line (unanswered, cancelled) brings nothing to decode; the panel
// core counts the missed read itself.
// A read without an answer stores nothing; one given up is only noted as a read whose answer
// may still come late.
TEST_F(DecoderTest, AReadThatGotNoAnswerChangesNothing) {
    Serve(0, Registers{});
    s().ReadsMissed = 1;
    for (tc::RequestResult result : {tc::RequestResult::NoAnswer, tc::RequestResult::Cancelled}) {
        SCOPED_TRACE(tc::RequestResultText(result));
        tc::ForgetLateDoubts(s());
        tc::SharedState before;
        std::memcpy(&before, &s(), sizeof before);
        if (result == tc::RequestResult::NoAnswer)
            before.LateDoubts[0] = {5000, 1};
        tc::LineOutcome o;
        o.result = result;
        o.sentUs = 5000;
        const tc::DecodeOutcome out = Checked(tc::TakePollReply(s(), 1, o));
        EXPECT_NE(out.verdict, tc::ChunkVerdict::Decoded);
        EXPECT_EQ(out.link, tc::LinkLamp::Unchanged);
        EXPECT_FALSE(out.lastReply);
        EXPECT_EQ(std::memcmp(&before, &s(), sizeof before), 0) << "image or flags changed";
    }
}

TEST_F(DecoderTest, ExtraBytesAfterTheReplyAreIgnored) {
    Registers r{};
    r[1] = 77;
    s().PollWindow = 0;
    EXPECT_EQ(Take(0, Concat({
                          ReadReply(r), Bytes{0xFF, 0xFF, 0x00}
    }))
                  .verdict,
              tc::ChunkVerdict::Decoded);
    EXPECT_EQ(s().RegisterImage.SV, 77);
}

TEST_F(DecoderTest, LongChunksAreCutTo256BytesWithoutWritingPastTheBuffer) {
    Registers r{};
    r[0] = 42;
    const Bytes reply = ReadReply(r);
    for (size_t size : {size_t{256}, size_t{257}, size_t{300}, size_t{2048}, size_t{4096}}) {
        Bytes chunk = reply;
        chunk.resize(size, 0xEE);
        s().PollWindow = 0;
        s().WindowServed = 0;
        EXPECT_EQ(Take(0, chunk).verdict, tc::ChunkVerdict::Decoded) << size;
        EXPECT_EQ(s().RegisterImage.PV, 42) << size;
        EXPECT_EQ(Unclaimed(chunk).verdict, tc::ChunkVerdict::LateReply) << size;
        // Garbage of the same length is refused just as safely.
        Bytes garbage(size, 0xEE);
        EXPECT_EQ(Take(0, garbage).verdict, tc::ChunkVerdict::Refused) << size;
        EXPECT_EQ(Unclaimed(garbage).verdict, tc::ChunkVerdict::Refused) << size;
    }
}

// The block is the one the read asked for, whatever PollWindow says; only PollWindow's block
// serves the cycle.
TEST_F(DecoderTest, AReplyIsStoredAsTheBlockOfItsRead) {
    s().PollWindow = 1;
    Registers r{};
    r[0] = 321; // PV as block 0; S3 as block 1
    const tc::DecodeOutcome other = Take(0, ReadReply(r));
    EXPECT_EQ(other.verdict, tc::ChunkVerdict::Decoded);
    EXPECT_EQ(other.block, 0);
    EXPECT_EQ(s().WindowServed, 0);
    EXPECT_EQ(s().RegisterImage.PV, 321);
    EXPECT_EQ(s().RegisterImage.S3, 0);

    const tc::DecodeOutcome own = Take(1, ReadReply(r));
    EXPECT_EQ(own.block, 1);
    EXPECT_EQ(s().RegisterImage.S3, 321);
    EXPECT_EQ(s().WindowServed, 1);
}

TEST_F(DecoderTest, Block1ScalesWithTheDecimalPointOfTheLatestBlock2) {
    struct Case {
        uint16_t register54;
        double pv, sv, s1;
        uint8_t decimalPoint; // the one the copies were computed with
    };
    const Case cases[] = {
        {0,      253,  -1,   100, 0},
        {1,      25.3, -0.1, 10,  1},
        {2,      253,  -1,   100, 2},
        {0x0101, 25.3, -0.1, 10,  1},
        {0x0100, 253,  -1,   100, 0},
    };
    for (const Case &c : cases) {
        Registers b0{};
        b0[0] = 253;
        b0[1] = 0xFFFF;
        b0[14] = 100; // S1
        Serve(0, b0);
        Serve(2, Block2(c.register54));
        Serve(1, Registers{});
        const TRegisterImage &image = s().RegisterImage;
        EXPECT_DOUBLE_EQ(image.PVScaled, c.pv) << c.register54;
        EXPECT_DOUBLE_EQ(image.SVScaled, c.sv) << c.register54;
        EXPECT_DOUBLE_EQ(image.S1Scaled, c.s1) << c.register54;
        EXPECT_EQ(image.ScaledDecimalPoint, c.decimalPoint) << c.register54;
    }
}

TEST_F(DecoderTest, Block1StoresSegments3To8) {
    Registers b1{};
    for (int n = 3; n <= 8; ++n) {
        const int k = 3 * (n - 3);
        b1[k] = static_cast<uint16_t>(n * 10);      // Sn
        b1[k + 1] = static_cast<uint16_t>(n * 101); // Tn
        b1[k + 2] = static_cast<uint16_t>(-n);      // On
    }
    Serve(1, b1);
    const TRegisterImage &image = s().RegisterImage;
    for (int n = 3; n <= 8; ++n) {
        const tc::SegmentFields &f = tc::kSegments[n - 1];
        EXPECT_EQ(image.*f.S, n * 10) << n;
        EXPECT_EQ(image.*f.T, n * 101) << n;
        EXPECT_EQ(image.*f.O, -n) << n;
        EXPECT_DOUBLE_EQ(image.*f.SScaled, n * 10) << n;
    }
    EXPECT_EQ(image.T1, 0) << "segments 1 and 2 come with block 0";
    EXPECT_EQ(image.SV, 0);
}

TEST_F(DecoderTest, ADecimalPointChangeRescalesAtTheNextBlock1) {
    Registers b0{};
    b0[0] = 255;
    b0[4] = 300; // AL1
    Serve(0, b0);
    Serve(1, Registers{});
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVScaled, 255);
    EXPECT_FALSE(Serve(2, Block2(1)).scaledDecimalPointChanged);
    EXPECT_EQ(s().RegisterImage.DecimalPoint, 1);
    EXPECT_EQ(s().RegisterImage.ScaledDecimalPoint, 0);
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVScaled, 255);
    EXPECT_DOUBLE_EQ(s().RegisterImage.AL1Scaled, 300);
    Serve(0, b0);
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVScaled, 255);
    EXPECT_TRUE(Serve(1, Registers{}).scaledDecimalPointChanged);
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVScaled, 25.5);
    EXPECT_EQ(s().RegisterImage.ScaledDecimalPoint, 1);
    EXPECT_DOUBLE_EQ(s().RegisterImage.AL1Scaled, 30);
    EXPECT_FALSE(Serve(1, Registers{}).scaledDecimalPointChanged);
}

// While the decimal point is in doubt every block is still stored, but the values that depend
// on it are held back; the block 2 that ends the doubt reworks block 1's copies at once.
TEST_F(DecoderTest, TheDecimalPointInDoubtHoldsItsValuesUntilABlock2) {
    Registers b0{};
    b0[0] = 255;
    Serve(0, b0);
    Serve(1, Registers{});
    s().DecimalPointInDoubt = 1;
    for (int block : {0, 1}) {
        const tc::DecodeOutcome held = Serve(block, block == 0 ? b0 : Registers{});
        EXPECT_TRUE(held.decimalPointHeld) << block;
        EXPECT_FALSE(held.decimalPointRefreshed) << block;
        EXPECT_EQ(s().DecimalPointInDoubt, 1) << block;
    }
    const tc::DecodeOutcome known = Serve(2, Block2(1));
    EXPECT_TRUE(known.decimalPointRefreshed);
    EXPECT_FALSE(known.decimalPointHeld);
    EXPECT_TRUE(known.scaledDecimalPointChanged);
    EXPECT_EQ(s().DecimalPointInDoubt, 0);
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVScaled, 25.5) << "reworked without waiting for block 1";
    EXPECT_EQ(s().RegisterImage.ScaledDecimalPoint, 1);

    const tc::DecodeOutcome after = Serve(1, Registers{});
    EXPECT_FALSE(after.decimalPointHeld);
    EXPECT_FALSE(after.decimalPointRefreshed);
    EXPECT_FALSE(Serve(2, Block2(1)).decimalPointRefreshed) << "only the block 2 ending a doubt";
}

TEST_F(DecoderTest, PvOffsetScalesOnlyAtTheBlock1AfterIt) {
    Registers b2{};
    b2[4] = static_cast<uint16_t>(-15); // PVOF
    Serve(0, Registers{});
    Serve(1, Registers{});
    Serve(2, b2);
    EXPECT_EQ(s().RegisterImage.PVOF, -15);
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVOFScaled, 0);
    Serve(0, Registers{});
    Serve(1, Registers{});
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVOFScaled, -15);
}

TEST(StatusWord, ErrorTextsTakeTheirPrecedence) {
    struct Case {
        uint16_t status;
        std::string_view error; // "": the PV Display keeps its value
    };
    const Case cases[] = {
        {0x0003, "CJCE"},
        {0x0021, "RAMF"},
        {0x0018, "AdcF"},
        {0x0001, "INIE"},
        {0x0004, "UUUL"},
        {0x0008, "nnnl"},
        {0x003F, "RAMF"},
        {0x000C, "nnnl"},
        {0x0000, ""    },
        {0xFFC0, ""    },
    };
    for (const Case &c : cases)
        EXPECT_EQ(tc::StatusErrorText(c.status), c.error) << std::hex << c.status;
}

TEST_F(DecoderTest, Block2StoresTheRunPositionSignedAndTheStatusWord) {
    Registers b2 = Block2(0, 0x8421);
    b2[10] = 0xFFFF; // RunGroup
    b2[11] = 3;      // RunSegment
    const tc::DecodeOutcome out = Serve(2, b2);
    EXPECT_EQ(out.lastReply, 259);
    EXPECT_EQ(s().RegisterImage.RunGroup, -1);
    EXPECT_EQ(s().RegisterImage.RunSegment, 3);
    EXPECT_EQ(s().RegisterImage.StatusWord, 0x8421);
    // The six lamps in the panel's order, each on its own bit.
    const std::string_view captions[] = {"AT", "AL1", "AL2", "AL3", "MAN", "PRO"};
    const bool lit[] = {true, false, false, false, false, true};
    ASSERT_EQ(std::size(tc::kStatusLamps), std::size(captions));
    for (size_t i = 0; i < std::size(captions); ++i) {
        EXPECT_EQ(tc::kStatusLamps[i].caption, captions[i]);
        EXPECT_EQ((s().RegisterImage.StatusWord & tc::kStatusLamps[i].mask) != 0, lit[i])
            << captions[i];
    }
}

// Chunks through a real line master, for what the line master's own tests leave out: the
// adapter's copy of our request, chunks at the edges of a read's time, and reads' replies
// while a write waits.
class LineDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override { std::memset(m_state.guard, 0xA5, sizeof m_state.guard); }
    void TearDown() override {
        for (uint8_t b : s().ReceiveBuffer)
            EXPECT_EQ(b, 0) << "ReceiveBuffer must be zero between chunks";
        for (uint8_t b : m_state.guard)
            EXPECT_EQ(b, 0xA5) << "written past ReceiveBuffer";
    }
    tc::SharedState &s() { return m_state.s; }

    GuardedState m_state;
    PollLine p{m_state.s};
};

TEST_F(LineDecoderTest, TheAdaptersCopyOfOurRequestIsSkipped) {
    s().PollWindow = 0;
    p.Read(0);
    p.Receive(kReadBlock0);
    ASSERT_EQ(p.unclaimed.size(), 1u);
    EXPECT_EQ(p.unclaimed[0].fate, tc::ChunkFate::OwnRequest);
    EXPECT_EQ(p.unclaimed[0].out.verdict, tc::ChunkVerdict::OwnRequest);
    EXPECT_EQ(p.unclaimed[0].out.link, tc::LinkLamp::Unchanged);
    EXPECT_FALSE(p.unclaimed[0].out.lastReply);
    EXPECT_TRUE(p.polls.empty()) << "the read waits on for its answer";

    Registers r{};
    r[0] = 253;
    p.Receive(Concat({kReadBlock0, ReadReply(r)}));
    ASSERT_EQ(p.polls.size(), 1u);
    const tc::DecodeOutcome &out = p.polls[0].out;
    EXPECT_EQ(out.verdict, tc::ChunkVerdict::Decoded);
    EXPECT_TRUE(out.adapterEchoSkipped);
    EXPECT_EQ(out.lastReply, 259) << "from the reply behind our request";
    EXPECT_EQ(s().RegisterImage.PV, 253);
    EXPECT_EQ(p.unclaimed.size(), 1u);
}

// A reply that began before the read on the line went out is not its answer, even when it
// holds the block that read asks for (an earlier read's late answer): it is stored nowhere,
// the link stays lit, and the read waits on for its own answer.
TEST_F(LineDecoderTest, AReplyThatBeganBeforeTheReadWentOutIsNotStored) {
    for (int earlierBlock : {0, 1}) {
        SCOPED_TRACE(earlierBlock);
        s() = tc::SharedState{};
        PollLine line(s());
        s().PollWindow = 1;
        line.Read(1);
        Registers r{};
        r[0] = static_cast<uint16_t>(300 + earlierBlock); // PV as block 0, S3 as block 1
        line.Receive(ReadReply(r), 0);
        ASSERT_EQ(line.unclaimed.size(), 1u);
        EXPECT_EQ(line.unclaimed[0].fate, tc::ChunkFate::Unclaimed);
        EXPECT_EQ(line.unclaimed[0].out.verdict, tc::ChunkVerdict::LateReply);
        EXPECT_EQ(line.unclaimed[0].out.link, tc::LinkLamp::Lit);
        EXPECT_EQ(s().RegisterImage.PV, 0);
        EXPECT_EQ(s().RegisterImage.S3, 0);
        EXPECT_EQ(s().WindowServed, 0);
        EXPECT_TRUE(line.polls.empty());

        r[0] = 555;
        line.Receive(ReadReply(r));
        ASSERT_EQ(line.polls.size(), 1u);
        EXPECT_EQ(line.polls[0].out.verdict, tc::ChunkVerdict::Decoded);
        EXPECT_EQ(s().RegisterImage.S3, 555);
        EXPECT_EQ(s().WindowServed, 1);
    }
}

// A reply whose first byte came within the read's response timeout is its answer; one that
// began after it ends the read unanswered, and is stored nowhere with the link dark.
TEST_F(LineDecoderTest, AReplyBeginningAfterTheReadsTimeoutEndsItUnanswered) {
    struct Case {
        int64_t afterUs;
        bool stored;
    };
    const Case cases[] = {
        {tc::kResponseTimeoutUs,     true },
        {tc::kResponseTimeoutUs + 1, false},
        {3 * tc::kResponseTimeoutUs, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.afterUs);
        s() = tc::SharedState{};
        PollLine line(s());
        s().ReadsMissed = 2;
        line.Read(0);
        Registers r{};
        r[0] = 55;
        line.Receive(ReadReply(r), c.afterUs);
        ASSERT_EQ(line.polls.size(), 1u) << "the read ends at once either way";
        EXPECT_EQ(line.polls[0].outcome.result,
                  c.stored ? tc::RequestResult::Answered : tc::RequestResult::NoAnswer);
        EXPECT_EQ(s().RegisterImage.PV, c.stored ? 55 : 0);
        EXPECT_EQ(s().WindowServed, c.stored ? 1 : 0);
        EXPECT_EQ(s().ReadsMissed, c.stored ? 0 : 2) << "the panel core counts a missed read";
        EXPECT_FALSE(line.line.requestOnLine());
        if (c.stored) {
            EXPECT_TRUE(line.unclaimed.empty());
        } else {
            ASSERT_EQ(line.unclaimed.size(), 1u);
            EXPECT_EQ(line.unclaimed[0].fate, tc::ChunkFate::Late);
            EXPECT_EQ(line.unclaimed[0].out.verdict, tc::ChunkVerdict::LateReply);
            EXPECT_EQ(line.unclaimed[0].out.link, tc::LinkLamp::Dark);
        }
    }
}

// A sound read reply that comes while a write waits for its echo is a read's late answer: it
// is stored nowhere, and the write keeps waiting for its own echo.
TEST_F(LineDecoderTest, AReadReplyNeverEndsAWriteOnTheLine) {
    Registers r{};
    r[0] = 77;
    s().PollWindow = 1;
    tc::MarkWritePending(s(), tc::LineClockUs());
    p.Write(1, 250);
    p.Receive(ReadReply(r));
    EXPECT_TRUE(p.writes.empty());
    ASSERT_EQ(p.unclaimed.size(), 1u);
    EXPECT_EQ(p.unclaimed[0].fate, tc::ChunkFate::Unclaimed);
    EXPECT_EQ(p.unclaimed[0].out.verdict, tc::ChunkVerdict::LateReply);
    EXPECT_EQ(p.unclaimed[0].out.link, tc::LinkLamp::Lit);
    EXPECT_EQ(s().WritePending, 1) << "only the write path ends the wait";
    EXPECT_EQ(s().RegisterImage.PV, 0);
    EXPECT_EQ(s().WindowServed, 0);

    p.Receive(kWrite250ToReg1);
    ASSERT_EQ(p.writes.size(), 1u);
    EXPECT_EQ(p.writes[0].result, tc::RequestResult::Answered);
    EXPECT_EQ(p.unclaimed.size(), 1u);
}

// Behind an adapter that echoes the line, the same late read reply comes with the write
// request in front of it. The line master skips that copy and leaves the write waiting; the
// chunk is taken behind the copy, as a late answer with the link lit and LastReply 259 (not
// 262, the write request's 01 06, with the link dark).
TEST_F(LineDecoderTest, AReadReplyBehindTheAdaptersCopyOfAWriteIsALateAnswer) {
    Registers r{};
    r[0] = 77;
    p.Write(1, 250);
    p.Receive(Concat({kWrite250ToReg1, ReadReply(r)}));
    EXPECT_TRUE(p.writes.empty());
    ASSERT_EQ(p.unclaimed.size(), 1u);
    EXPECT_EQ(p.unclaimed[0].fate, tc::ChunkFate::Unclaimed);
    EXPECT_EQ(p.unclaimed[0].out.verdict, tc::ChunkVerdict::LateReply);
    EXPECT_EQ(p.unclaimed[0].out.link, tc::LinkLamp::Lit);
    EXPECT_EQ(p.unclaimed[0].out.lastReply, 259);
}

// What else ends a write, and how; the decoder takes no part in it.
TEST_F(LineDecoderTest, AnyOtherChunkEndsTheWriteOnTheLine) {
    struct Case {
        const char *what;
        Bytes chunk;
        tc::RequestResult result;
        tc::Refusal refusal;
        bool copySkipped;
    };
    const Case cases[] = {
        {"the adapter's copy and the echo", Concat({kWrite250ToReg1, kWrite250ToReg1}),
         tc::RequestResult::Answered, tc::Refusal::None, true},
        {"garbage",
         {0x00, 0xFF, 0x13},
         tc::RequestResult::Refused,
         tc::Refusal::WrongStation,
         false},
        {"the echo cut short", Bytes(kWrite250ToReg1.begin(), kWrite250ToReg1.end() - 1),
         tc::RequestResult::Refused, tc::Refusal::TooShort, false},
        {"the adapter's copy and an exception",
         Concat({kWrite250ToReg1, WithReferenceCrc({0x01, 0x86, 0x02})}),
         tc::RequestResult::Exception, tc::Refusal::None, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s() = tc::SharedState{};
        PollLine line(s());
        tc::SharedState before;
        std::memcpy(&before, &s(), sizeof before);
        line.Write(1, 250);
        line.Receive(c.chunk);
        ASSERT_EQ(line.writes.size(), 1u);
        EXPECT_EQ(line.writes[0].result, c.result);
        EXPECT_EQ(line.writes[0].refusal, c.refusal);
        EXPECT_EQ(line.writes[0].adapterEchoSkipped, c.copySkipped);
        EXPECT_TRUE(line.unclaimed.empty());
        EXPECT_EQ(std::memcmp(&before, &s(), sizeof before), 0) << "image or flags changed";
    }
}

// An echo answers only the write on the line whose sending came before its first byte: a
// repeated echo after the write was confirmed, or one that began before the next write went
// out, answers nothing and is refused as a read reply.
TEST_F(LineDecoderTest, AnEchoAnswersOnlyAWriteSentBeforeIt) {
    p.Write(1, 250);
    p.Receive(kWrite250ToReg1);
    ASSERT_EQ(p.writes.size(), 1u);
    EXPECT_EQ(p.writes[0].result, tc::RequestResult::Answered);

    p.Receive(kWrite250ToReg1);
    ASSERT_EQ(p.unclaimed.size(), 1u);
    EXPECT_EQ(p.unclaimed[0].fate, tc::ChunkFate::Unclaimed);
    EXPECT_EQ(p.unclaimed[0].out.verdict, tc::ChunkVerdict::Refused);
    EXPECT_EQ(p.unclaimed[0].out.status, tc::ReplyStatus::WrongFunction);
    EXPECT_EQ(p.unclaimed[0].out.link, tc::LinkLamp::Dark);

    p.Write(1, 250);
    p.Receive(kWrite250ToReg1, 0);
    EXPECT_EQ(p.writes.size(), 1u) << "the second write waits on";
    EXPECT_EQ(p.unclaimed.size(), 2u);
    p.Receive(kWrite250ToReg1);
    ASSERT_EQ(p.writes.size(), 2u);
    EXPECT_EQ(p.writes[1].result, tc::RequestResult::Answered);
}

} // namespace
