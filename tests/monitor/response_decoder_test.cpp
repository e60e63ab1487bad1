/*
 * Feeds byte chunks to HandleChunk and checks both the outcome it returns and what it leaves in
 * the shared state: the register image, the poll flags and a pending write. The fixture keeps one
 * state and one request log for a whole test, so the order of chunks matters, above all for scaled
 * values, which need raw registers, a decimal point from block 2 and then a block 1. Feed passes a
 * single chunk with its first-byte time, and Serve builds on it for replies that must be accepted.
 * Tests about late replies and echoes fill the log themselves, while the others leave it empty and
 * choose the block through PollWindow. The status word's error texts are checked without the
 * decoder.
 */
#include "monitor/poll_cycle.h"
#include "monitor/response_decoder.h"
#include "monitor/status_word.h"
#include "reply_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string_view>

using namespace monitor_test;

namespace {

// The shared state with guard bytes behind it: ReceiveBuffer is its last member, so a chunk
// copied past the buffer's end lands in the guard.
struct GuardedState {
    tc::SharedState s{};
    // As long as the longest chunk fed here, 4096 bytes, so that even a copy of the whole chunk
    // without any limit would stay inside this object and be seen.
    uint8_t guard[4096];
};

class DecoderTest : public ::testing::Test {
  protected:
    // The pattern differs from zero and from the 0xEE filler of the long chunks, so a stray write
    // of either one shows.
    void SetUp() override { std::memset(m_state.guard, 0xA5, sizeof m_state.guard); }

    // Runs a chunk through the decoder and then checks the buffer and the guard, so these two
    // rules hold after each chunk of each test that uses it. With m_log empty there is no request
    // to match and firstByteUs can stay 0.
    tc::DecodeOutcome Feed(const Bytes &chunk, int64_t firstByteUs = 0) {
        tc::ChunkContext ctx;
        ctx.station = m_station;
        ctx.firstByteUs = firstByteUs;
        ctx.log = &m_log;
        tc::DecodeOutcome out = tc::HandleChunk(s(), chunk.data(), chunk.size(), ctx);
        // Bytes left from a long chunk could otherwise complete a shorter one that follows it.
        for (uint8_t b : s().ReceiveBuffer)
            EXPECT_EQ(b, 0) << "ReceiveBuffer must be zero between chunks";
        for (uint8_t b : m_state.guard)
            EXPECT_EQ(b, 0xA5) << "written past ReceiveBuffer";
        return out;
    }

    // Feeds a valid reply as the answer to the given block and checks that it was taken.
    tc::DecodeOutcome Serve(int block, const Registers &regs) {
        s().PollWindow = static_cast<uint8_t>(block);
        // Cleared first, so that the 1 checked below can only come from this reply.
        s().WindowServed = 0;
        const tc::DecodeOutcome out = Feed(ReadReply(regs));
        EXPECT_EQ(out.verdict, tc::ChunkVerdict::Decoded);
        EXPECT_EQ(out.block, block);
        EXPECT_EQ(s().WindowServed, 1);
        return out;
    }

    tc::SharedState &s() { return m_state.s; }

    GuardedState m_state;
    tc::RequestLog m_log;
    // Station 1 is the default; an empty value stands for no station chosen, and then even a sound
    // reply is refused.
    std::optional<uint8_t> m_station = 1;
};

// Builds block 2's registers, zero but for two. Block 2 begins at register 40, so index 14 is
// register 54, the decimal point, and index 7 is register 47, the status word.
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
    const tc::DecodeOutcome out = Feed(ReadReply(r));
    EXPECT_EQ(out.verdict, tc::ChunkVerdict::Decoded);
    EXPECT_EQ(out.link, tc::LinkLamp::Lit);
    EXPECT_EQ(s().WindowServed, 1);
    EXPECT_EQ(out.block, 0);
    // The first two bytes of the reply read as one number, station times 256 plus function: 1 *
    // 256 + 3 = 259.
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
    // Output level and current carry one fixed decimal: 123 becomes 12.3 although the decimal
    // point is still 0, and block 0 alone is enough to compute them.
    EXPECT_DOUBLE_EQ(image.OUTLScaled, 12.3);
    EXPECT_DOUBLE_EQ(image.CURRScaled, 4.5);
}

TEST_F(DecoderTest, OneAlteredByteChangesOnlyTheLinkLampAndTheLastReply) {
    Registers r{};
    r[0] = 100;
    Serve(0, r);
    // Cleared so that a refused reply which still marked the block as served would show in the
    // comparison below.
    s().WindowServed = 0;
    r[0] = 253;
    Bytes reply = ReadReply(r);
    // Three header bytes come before the data, so byte 10 is the low byte of register 3. PV in
    // bytes 3 and 4 arrives intact as 253, yet it must not be stored either: the CRC accepts or
    // refuses the reply as a whole.
    reply[10] ^= 0x40;
    tc::SharedState before;
    // Copied as raw bytes because memcmp below also compares any padding, which a plain assignment
    // need not carry over.
    std::memcpy(&before, &s(), sizeof before);

    const tc::DecodeOutcome out = Feed(reply);
    EXPECT_EQ(out.status, tc::ReplyStatus::BadCrc);
    EXPECT_EQ(out.link, tc::LinkLamp::Dark);
    EXPECT_EQ(out.lastReply, 259);
    EXPECT_EQ(out.block, -1);
    EXPECT_EQ(std::memcmp(&before, &s(), sizeof before), 0) << "image or flags changed";
}

TEST_F(DecoderTest, RefusesAnythingButAReadReplyFromTheChosenStation) {
    Registers r{};
    // Not zero, so that a refused reply stored by mistake would show in PV.
    r[0] = 999;
    const Bytes reply = ReadReply(r);
    struct Case {
        const char *what;
        Bytes chunk;
        std::optional<uint8_t> station;
        tc::ReplyStatus status;
        uint16_t lastReply;
    };
    // The last reply is reported for refused chunks too, from the first two bytes: 0x01 0x83 gives
    // 256 + 131 = 387, station 2 gives 2 * 256 + 3 = 515, and a lone 0x01 gives 256 since the
    // missing second byte counts as zero. An exception reply carries the function with 0x80 added,
    // hence 0x83 for a read.
    const Case cases[] = {
        {"a write echo that came too late", kWrite250ToReg1, 1, tc::ReplyStatus::WrongFunction,
         262},
        {"an exception reply", WithReferenceCrc({0x01, 0x83, 0x02}), 1, tc::ReplyStatus::Exception,
         387},
        {"a reply from station 2", ReadReply(r, 2), 1, tc::ReplyStatus::WrongStation, 515},
        {"a 44-byte piece", Bytes(reply.begin(), reply.end() - 1), 1, tc::ReplyStatus::TooShort,
         259},
        {"a lone byte", {0x01}, 1, tc::ReplyStatus::TooShort, 256},
        {"no station chosen", reply, std::nullopt, tc::ReplyStatus::WrongStation, 259},
    };
    for (const Case &c : cases) {
        m_station = c.station;
        s().PollWindow = 0;
        const tc::DecodeOutcome out = Feed(c.chunk);
        EXPECT_EQ(out.verdict, tc::ChunkVerdict::Refused) << c.what;
        EXPECT_EQ(out.status, c.status) << c.what;
        EXPECT_EQ(out.link, tc::LinkLamp::Dark) << c.what;
        EXPECT_EQ(out.lastReply, c.lastReply) << c.what;
        EXPECT_EQ(out.block, -1) << c.what;
        EXPECT_EQ(s().WindowServed, 0) << c.what;
        EXPECT_EQ(s().RegisterImage.PV, 0) << c.what;
    }
}

// The CRC has to be looked for where the reply ends, at 45 bytes, and not at the end of the chunk.
TEST_F(DecoderTest, ExtraBytesAfterTheReplyAreIgnored) {
    Registers r{};
    r[1] = 77;
    s().PollWindow = 0;
    EXPECT_EQ(Feed(Concat({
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
    // 256 is the longest chunk taken whole and 257 the first one cut. The 45-byte reply lies at
    // the front, so the cut removes filler only and the reply still decodes.
    for (size_t size : {size_t{256}, size_t{257}, size_t{300}, size_t{2048}, size_t{4096}}) {
        Bytes chunk = reply;
        chunk.resize(size, 0xEE);
        s().PollWindow = 0;
        s().WindowServed = 0;
        EXPECT_EQ(Feed(chunk).verdict, tc::ChunkVerdict::Decoded) << size;
        EXPECT_EQ(s().RegisterImage.PV, 42) << size;
        // Garbage of the same length is refused just as safely.
        Bytes garbage(size, 0xEE);
        EXPECT_EQ(Feed(garbage).verdict, tc::ChunkVerdict::Refused) << size;
    }
}

TEST_F(DecoderTest, Block1ScalesWithTheDecimalPointOfTheLatestBlock2) {
    struct Case {
        uint16_t register54;
        double pv, sv, s1;
        uint8_t decimalPoint; // the one the copies were computed with
    };
    // Only a decimal point of 1 divides by ten: 253 gives 25.3, while 2 leaves it at 253. The low
    // byte of register 54 decides, so 0x0101 works as 1 and 0x0100 as 0.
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
        // The order matters: block 0 brings the raw values, block 2 the decimal point, and block 1
        // then computes the scaled copies from both.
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
        // Three registers for each segment, starting with segment 3 at index 0: segment 5 has k =
        // 6, and segment 8 ends at index 17.
        const int k = 3 * (n - 3);
        b1[k] = static_cast<uint16_t>(n * 10);      // Sn
        b1[k + 1] = static_cast<uint16_t>(n * 101); // Tn
        b1[k + 2] = static_cast<uint16_t>(-n);      // On
    }
    Serve(1, b1);
    const TRegisterImage &image = s().RegisterImage;
    for (int n = 3; n <= 8; ++n) {
        // The table counts from 0 and holds pointers to members of the image, so segment n is
        // entry n - 1.
        const tc::SegmentFields &f = tc::kSegments[n - 1];
        EXPECT_EQ(image.*f.S, n * 10) << n;
        EXPECT_EQ(image.*f.T, n * 101) << n;
        EXPECT_EQ(image.*f.O, -n) << n;
        EXPECT_DOUBLE_EQ(image.*f.SScaled, n * 10) << n;
    }
    EXPECT_EQ(image.T1, 0) << "segments 1 and 2 come with block 0";
    // Index 1 is SV in block 0 but T3 in block 1; a block mix-up would leave 303 here.
    EXPECT_EQ(image.SV, 0);
}

TEST_F(DecoderTest, ADecimalPointChangeRescalesAtTheNextBlock1) {
    Registers b0{};
    b0[0] = 255;
    b0[4] = 300; // AL1
    Serve(0, b0);
    Serve(1, Registers{});
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVScaled, 255);
    Serve(2, Block2(1));
    EXPECT_EQ(s().RegisterImage.DecimalPoint, 1);
    // DecimalPoint is the latest one read, ScaledDecimalPoint the one the copies were computed
    // with. They differ from a change until the next block 1, and in that time the copies still
    // belong to the old point.
    EXPECT_EQ(s().RegisterImage.ScaledDecimalPoint, 0);
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVScaled, 255);
    EXPECT_DOUBLE_EQ(s().RegisterImage.AL1Scaled, 300);
    // Fresh raw values alone do not trigger the scaling; PVScaled has to wait for the block 1
    // below.
    Serve(0, b0);
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVScaled, 255);
    Serve(1, Registers{});
    EXPECT_DOUBLE_EQ(s().RegisterImage.PVScaled, 25.5);
    EXPECT_EQ(s().RegisterImage.ScaledDecimalPoint, 1);
    EXPECT_DOUBLE_EQ(s().RegisterImage.AL1Scaled, 30);
}

// While the decimal point is in doubt every block is still stored, but the values that depend
// on it are held back; the block 2 that ends the doubt reworks block 1's copies at once.
TEST_F(DecoderTest, TheDecimalPointInDoubtHoldsItsValuesUntilABlock2) {
    Registers b0{};
    b0[0] = 255;
    Serve(0, b0);
    Serve(1, Registers{});
    // Set by hand after one full round of blocks 0 and 1, so that there are raw values and scaled
    // copies to hold back and rework.
    s().DecimalPointInDoubt = 1;
    for (int block : {0, 1}) {
        const tc::DecodeOutcome held = Serve(block, block == 0 ? b0 : Registers{});
        EXPECT_TRUE(held.decimalPointHeld) << block;
        EXPECT_FALSE(held.decimalPointRefreshed) << block;
        EXPECT_EQ(s().DecimalPointInDoubt, 1) << block;
    }
    // This reply brings the new point and ends the doubt in one step. The rework must use the new
    // point, not the stored 0: 255 becomes 25.5.
    const tc::DecodeOutcome known = Serve(2, Block2(1));
    EXPECT_TRUE(known.decimalPointRefreshed);
    EXPECT_FALSE(known.decimalPointHeld);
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
    // A negative offset travels as its 16-bit two's complement, 65521 for -15, and must be read
    // back as signed.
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
    // Where several error bits are set, the highest one wins in these cases: 0x0018 has bits 4 and
    // 3 and shows the text of bit 4. Bits 6 to 15 carry no error, so 0xFFC0 gives an empty text.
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
    // Sets bits 15, 10, 5 and 0, of which exactly two light a lamp. With the top bit set, a status
    // word kept as a signed 16-bit value would fail the comparison below.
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
    // Stops the test on a mismatch, because the loop below indexes the table and both local arrays
    // together.
    ASSERT_EQ(std::size(tc::kStatusLamps), std::size(captions));
    for (size_t i = 0; i < std::size(captions); ++i) {
        EXPECT_EQ(tc::kStatusLamps[i].caption, captions[i]);
        EXPECT_EQ((s().RegisterImage.StatusWord & tc::kStatusLamps[i].mask) != 0, lit[i])
            << captions[i];
    }
}

// A reply whose first byte came before the read of block 1 went out answers the read of
// block 0 before it: it is stored as block 0, never as block 1, and does not serve block 1.
TEST_F(DecoderTest, AReplyIsStoredAsTheBlockOfTheReadItAnswers) {
    m_log.NoteRead(1000, 0, Frame(kReadBlock0));
    m_log.NoteRead(2000, 1, Frame(kReadBlock1));
    // PollWindow already points at block 1, so the test shows that the logged request outranks it.
    s().PollWindow = 1;
    Registers r{};
    r[0] = 321; // PV as block 0; would land in S3 if taken as block 1
    const tc::DecodeOutcome early = Feed(ReadReply(r), 1900);
    EXPECT_EQ(early.verdict, tc::ChunkVerdict::Decoded);
    EXPECT_EQ(early.block, 0);
    EXPECT_EQ(early.requestSentUs, 1000);
    EXPECT_EQ(early.link, tc::LinkLamp::Lit);
    EXPECT_EQ(s().WindowServed, 0);
    EXPECT_EQ(s().RegisterImage.PV, 321);
    EXPECT_EQ(s().RegisterImage.S3, 0);

    // A first byte at 2100 comes after the second read, so the same bytes now count as block 1,
    // whose index 0 is S3.
    const tc::DecodeOutcome answer = Feed(ReadReply(r), 2100);
    EXPECT_EQ(answer.verdict, tc::ChunkVerdict::Decoded);
    EXPECT_EQ(answer.block, 1);
    EXPECT_EQ(answer.requestSentUs, 2000);
    EXPECT_EQ(s().RegisterImage.S3, 321);
    EXPECT_EQ(s().WindowServed, 1);
}

// A reply that began after its read's response timeout, once another request went out, is
// refused with the link lamp dark; with nothing sent since, it is that read's answer.
TEST_F(DecoderTest, AReplyBeginningAfterItsReadsTimeoutIsRefusedOnceAnotherRequestWentOut) {
    Registers r{};
    r[0] = 55;
    s().PollWindow = 0;
    m_log.NoteRead(1'000'000, 0, Frame(kReadBlock0));
    m_log.NoteWrite(2'050'000, Frame(kWrite250ToReg1)); // released since
    // The reply begins 1,000,001 us after its read, just past the response timeout of 1,000,000.
    // The write goes out after that first byte, so the reply still matches the read, but the read
    // no longer has the line to itself when the chunk is handled.
    const tc::DecodeOutcome late = Feed(ReadReply(r), 2'000'001);
    EXPECT_EQ(late.verdict, tc::ChunkVerdict::LateReply);
    EXPECT_EQ(late.link, tc::LinkLamp::Dark);
    EXPECT_EQ(s().RegisterImage.PV, 0);
    EXPECT_EQ(s().WindowServed, 0);

    m_log.NoteRead(3'000'000, 0, Frame(kReadBlock0));
    // Put above zero to show that an accepted answer ends the run of missed reads.
    s().ReadsMissed = 3;
    // 1,200,000 us after its read is past the timeout as well; the read is still the newest
    // request, so nothing else can have caused the reply.
    const tc::DecodeOutcome alone = Feed(ReadReply(r), 4'200'000);
    EXPECT_EQ(alone.verdict, tc::ChunkVerdict::Decoded) << "no other request went out";
    EXPECT_EQ(s().RegisterImage.PV, 55);
    EXPECT_EQ(s().ReadsMissed, 0);
}

TEST_F(DecoderTest, ALateReplyForTheSameBlockIsTaken) {
    m_log.NoteRead(1000, 2, Frame(kReadBlock2));
    // The reply begins at 1200, before this second read, and so answers the first one. Both ask
    // for block 2, so its registers land in the right place either way.
    m_log.NoteRead(1500, 2, Frame(kReadBlock2));
    s().PollWindow = 2;
    EXPECT_EQ(Feed(ReadReply(Block2(1)), 1200).verdict, tc::ChunkVerdict::Decoded);
    EXPECT_EQ(s().RegisterImage.DecimalPoint, 1);
}

TEST_F(DecoderTest, AReplyAfterAReleasedWriteIsNotStored) {
    m_log.NoteRead(1000, 0, Frame(kReadBlock0));
    tc::MarkWritePending(s(), 1100);
    m_log.NoteWrite(1200, Frame(kWrite250ToReg1));
    // With the flag down, the refusal has to come from the log: at 1300 the newest request is the
    // write, which a read reply cannot answer.
    s().WritePending = 0; // released by the poll tick
    Registers r{};
    r[0] = 5;
    EXPECT_EQ(Feed(ReadReply(r), 1300).verdict, tc::ChunkVerdict::LateReply);
    EXPECT_EQ(s().RegisterImage.PV, 0);
    EXPECT_EQ(s().WindowServed, 0);
}

TEST_F(DecoderTest, TheAdaptersCopyOfOurRequestIsSkipped) {
    m_log.NoteRead(1000, 0, Frame(kReadBlock0));
    s().PollWindow = 0;
    // The copy alone says nothing about the controller, so it changes neither the link lamp nor
    // the last reply.
    const tc::DecodeOutcome own = Feed(kReadBlock0, 1001);
    EXPECT_EQ(own.verdict, tc::ChunkVerdict::OwnRequest);
    EXPECT_EQ(own.link, tc::LinkLamp::Unchanged);
    EXPECT_FALSE(own.lastReply);

    Registers r{};
    r[0] = 253;
    const tc::DecodeOutcome out = Feed(Concat({kReadBlock0, ReadReply(r)}), 1001);
    EXPECT_EQ(out.verdict, tc::ChunkVerdict::Decoded);
    EXPECT_EQ(out.lastReply, 259) << "from the reply behind our request";
    EXPECT_EQ(s().RegisterImage.PV, 253);
}

// A sound read reply that comes while a write waits for its echo is a read's late answer: it
// is not stored, and the write keeps waiting for its own echo.
TEST_F(DecoderTest, ALateReadReplyNeverEndsAPendingWrite) {
    Registers r{};
    r[0] = 77;
    s().PollWindow = 1;
    // The write is marked first and logged afterwards, as the decoder takes an echo only for a
    // write sent since the mark.
    tc::MarkWritePending(s(), 10'000);
    m_log.NoteWrite(10'100, Frame(kWrite250ToReg1));
    const tc::DecodeOutcome out = Feed(ReadReply(r), 10'200);
    EXPECT_EQ(out.verdict, tc::ChunkVerdict::LateReply);
    EXPECT_EQ(s().WritePending, 1);
    EXPECT_EQ(s().RegisterImage.PV, 0);
    EXPECT_EQ(s().WindowServed, 0);
    // The echo of a single-register write repeats the request byte for byte, which is why the sent
    // frame serves as the answer here.
    const tc::DecodeOutcome echo = Feed(kWrite250ToReg1, 10'300);
    EXPECT_EQ(echo.verdict, tc::ChunkVerdict::WriteEcho);
    EXPECT_EQ(s().WritePending, 0);
}

TEST_F(DecoderTest, AnyOtherChunkEndsAPendingWriteButOnlyItsEchoKeepsTheLink) {
    Registers r{};
    r[0] = 77;
    struct Case {
        const char *what;
        Bytes chunk;
        tc::ChunkVerdict verdict;
        tc::LinkLamp link;
    };
    // A pending write is over with the first of these chunks, right or wrong; only the verdict and
    // the lamp tell them apart. Two equal frames in one chunk, the adapter's copy and the echo,
    // count as one good answer. 0x86 is function 6 with 0x80 added.
    const Case cases[] = {
        {"the echo", kWrite250ToReg1, tc::ChunkVerdict::WriteEcho, tc::LinkLamp::Unchanged},
        {"the adapter's copy and the echo", Concat({kWrite250ToReg1, kWrite250ToReg1}),
         tc::ChunkVerdict::WriteEcho, tc::LinkLamp::Unchanged},
        {"an exception reply", WithReferenceCrc({0x01, 0x86, 0x02}), tc::ChunkVerdict::BadWriteEcho,
         tc::LinkLamp::Dark},

        {"garbage", {0x00, 0xFF, 0x13}, tc::ChunkVerdict::BadWriteEcho, tc::LinkLamp::Dark},
        {"the echo cut short", Bytes(kWrite250ToReg1.begin(), kWrite250ToReg1.end() - 1),
         tc::ChunkVerdict::BadWriteEcho, tc::LinkLamp::Dark},
    };
    // Moves on by 10,000 us for each case, so that the newest logged write belongs to the case at
    // hand and lies after its mark.
    int64_t now = 10'000;
    for (const Case &c : cases) {
        s().PollWindow = 1;
        tc::MarkWritePending(s(), now);
        m_log.NoteWrite(now + 100, Frame(kWrite250ToReg1));
        const tc::DecodeOutcome out = Feed(c.chunk, now + 200);
        EXPECT_EQ(out.verdict, c.verdict) << c.what;
        EXPECT_EQ(out.link, c.link) << c.what;
        EXPECT_EQ(s().WritePending, 0) << c.what;
        EXPECT_FALSE(out.lastReply) << c.what;
        EXPECT_EQ(out.block, -1) << c.what;
        EXPECT_EQ(s().PollWindow, 1) << c.what;
        EXPECT_EQ(s().WindowServed, 0) << c.what;
        EXPECT_EQ(s().RegisterImage.PV, 0) << c.what;
        now += 10'000;
    }
}

TEST_F(DecoderTest, AnEchoOfAnEarlierWriteDoesNotAnswerAWriteNeverSent) {
    m_log.NoteWrite(1000, Frame(kWrite250ToReg1));
    tc::MarkWritePending(s(), 5000); // communication off: nothing went out this time
    // The bytes equal the write logged at 1000, but that one went out before the mark at 5000, so
    // they cannot confirm the new write. The wait ends all the same.
    const tc::DecodeOutcome out = Feed(kWrite250ToReg1, 5100);
    EXPECT_EQ(out.verdict, tc::ChunkVerdict::BadWriteEcho);
    EXPECT_EQ(s().WritePending, 0);
}

} // namespace
