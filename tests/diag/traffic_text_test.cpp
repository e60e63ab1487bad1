/*
 * Checks how line events become rows of the traffic monitor: the Chinese text, the verdict, the
 * raw bytes and the gap since the request. Events are built by the helpers of diag_events.h and
 * passed straight to the Describe functions, so no port or clock is involved. Sent frames are
 * decoded from their bytes, received chunks from their verdict and reply status, and reads or
 * writes that ended without an answer from the event's own fields. The last test fixes which
 * verdicts count as errors.
 */
#include "diag/traffic_text.h"

#include "diag_events.h"

#include <gtest/gtest.h>

namespace {

using namespace diagtest;
using tc::ChunkVerdict;
using tc::ReplyStatus;
using tc::TrafficVerdict;

TEST(TrafficText, RequestsAreDecodedFromTheirBytes) {
    // The expected bytes show the decoding: after station 01 and function 03, 00 14 is start
    // register 20 and the second 00 14 is the count of 20.
    const tc::TrafficEntry read = tc::DescribeFrameSent(Read(1000, 1, 1));
    EXPECT_EQ(read.text, QStringLiteral("读 20 个寄存器，起始 20，站号 1"));
    EXPECT_EQ(tc::HexBytes(read.bytes), QStringLiteral("01 03 00 14 00 14 05 C1"));
    EXPECT_EQ(read.verdict, TrafficVerdict::Request);
    // A request opens an exchange, so it has no gap to report.
    EXPECT_FALSE(read.gapUs);

    const tc::TrafficEntry write = tc::DescribeFrameSent(Write(1000, 1, 250));
    // The Modbus standard's own example frame of a write of 250 to register 1.
    EXPECT_EQ(tc::HexBytes(write.bytes), QStringLiteral("01 06 00 01 00 FA 58 49"));
    EXPECT_EQ(write.text, QStringLiteral("写寄存器 1 = 250，站号 1"));
}

TEST(TrafficText, EachChunkVerdictHasItsLineColourClassAndGap) {
    const auto request = Read(0).frame;
    const std::vector<uint8_t> own(request.begin(), request.end());
    std::vector<uint8_t> echoThenReply = own;
    const auto reply = ReadReply();
    echoThenReply.insert(echoThenReply.end(), reply.begin(), reply.end());
    std::vector<uint8_t> flipped = reply;
    // One bit changes and the CRC is left as it was, so the frame keeps its 45 bytes but no longer
    // checks.
    flipped[10] ^= 0x10;
    const auto writeEcho = WithReferenceCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0xFF});

    struct Case {
        const char *what;
        tc::ChunkEvent event;
        TrafficVerdict verdict;
        const char *text;
    };
    // Every chunk arrives at 40'000 µs for a request at 0, hence the one gap checked below. The
    // chunk verdict comes before the reply status: a write echo is confirmed although its status
    // is WrongFunction, and the own request is skipped although it is TooShort. Among refused
    // chunks the status picks the text, and Exception also changes the row's verdict. Exception
    // replies carry the function with the top bit set, so 0x83 answers a read (03) and 0x86 a
    // write (06).
    const Case cases[] = {
        {"stored", Chunk(40'000, reply, ChunkVerdict::Decoded, ReplyStatus::Ok, 0, 1),
         TrafficVerdict::Stored, "应答 块 1，45 字节，CRC 正确，已存储"},
        {"crc", Chunk(40'000, flipped, ChunkVerdict::Refused, ReplyStatus::BadCrc, 0),
         TrafficVerdict::Refused, "拒收：CRC"},
        {"station",
         Chunk(40'000, ReadReply(2), ChunkVerdict::Refused, ReplyStatus::WrongStation, 0),
         TrafficVerdict::Refused, "拒收：站号 2"},
        {"function",
         Chunk(40'000, WithReferenceCrc({1, 4, 2, 0, 0}), ChunkVerdict::Refused,
         ReplyStatus::WrongFunction, 0),
         TrafficVerdict::Refused, "拒收：功能码 04"},
        {"byte count",
         Chunk(40'000, WithReferenceCrc({1, 3, 42}), ChunkVerdict::Refused,
         ReplyStatus::BadByteCount, 0),
         TrafficVerdict::Refused, "拒收：字节数 42"},
        {"length",
         Chunk(40'000, {reply.begin(), reply.begin() + 22}, ChunkVerdict::Refused,
         ReplyStatus::TooShort, 0),
         TrafficVerdict::Refused, "拒收：长度 22 字节"},
        {"exception",
         Chunk(40'000, WithReferenceCrc({1, 0x83, 2}), ChunkVerdict::Refused,
         ReplyStatus::Exception, 0),
         TrafficVerdict::Exception, "异常 02（非法数据地址）"},
        {"late", Chunk(40'000, reply, ChunkVerdict::LateReply, ReplyStatus::Ok, 0, 0),
         TrafficVerdict::Late, "迟到的应答，属于块 0，未存储"},
        {"write echo",
         Chunk(40'000, writeEcho, ChunkVerdict::WriteEcho, ReplyStatus::WrongFunction, 0),
         TrafficVerdict::Confirmed, "写寄存器 1 = 255 的回显，已确认"},
        {"write refused",
         Chunk(40'000, WithReferenceCrc({1, 0x86, 3}), ChunkVerdict::BadWriteEcho,
         ReplyStatus::Exception, 0),
         TrafficVerdict::Exception, "写入未确认：异常 03（非法数据值）"},
        {"own request", Chunk(40'000, own, ChunkVerdict::OwnRequest, ReplyStatus::TooShort, 0),
         TrafficVerdict::OwnEcho, "适配器回显的自身请求，已跳过"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const tc::TrafficEntry entry = tc::DescribeChunk(c.event);
        EXPECT_EQ(entry.verdict, c.verdict);
        EXPECT_EQ(entry.text, QString::fromUtf8(c.text));
        // Must be an ASSERT, since the next line dereferences the gap.
        ASSERT_TRUE(entry.gapUs);
        EXPECT_EQ(*entry.gapUs, 40'000);
        EXPECT_EQ(entry.bytes, c.event.bytes);
    }

    // A reply behind the adapter's echo is read behind the echo, and says so.
    tc::ChunkEvent behind =
        Chunk(40'000, echoThenReply, ChunkVerdict::Decoded, ReplyStatus::Ok, 0, 2);
    // The chunk holds the 8 request bytes and then the 45 of the reply. The text must count only
    // the reply, so 45 and not 53.
    behind.adapterEchoSkipped = true;
    EXPECT_EQ(tc::DescribeChunk(behind).text,
              QStringLiteral("应答 块 2，45 字节，CRC 正确，已存储（已跳过适配器回显）"));
    // No request on the line: no gap.
    EXPECT_FALSE(tc::DescribeChunk(Chunk(5, reply, ChunkVerdict::Refused, ReplyStatus::WrongStation,
                                         std::nullopt))
                     .gapUs);
}

TEST(TrafficText, ErrorsAreTheRefusalsAndTheMissingAnswers) {
    for (auto v : {TrafficVerdict::Request, TrafficVerdict::Stored, TrafficVerdict::Confirmed})
        EXPECT_FALSE(tc::IsErrorVerdict(v));
    // An adapter echo counts as an error although it is merely skipped, and so does a late reply
    // whose bytes were sound.
    for (auto v : {TrafficVerdict::Refused, TrafficVerdict::Exception, TrafficVerdict::Late,
                   TrafficVerdict::OwnEcho, TrafficVerdict::Unanswered, TrafficVerdict::Released})
        EXPECT_TRUE(tc::IsErrorVerdict(v));

    tc::ReadUnansweredEvent unanswered;
    unanswered.lineUs = 1'500'000;
    unanswered.requestLineUs = 500'000;
    unanswered.block = 2;
    const tc::TrafficEntry u = tc::DescribeReadUnanswered(unanswered);
    EXPECT_EQ(u.text, QStringLiteral("块 2 的读取无应答"));
    // No reply ended this read, so the gap is the time waited: 1'500'000 less 500'000 µs.
    EXPECT_EQ(u.gapUs, 1'000'000);

    tc::WriteEndedEvent ended;
    ended.outcome = tc::WriteOutcome::Released;
    ended.reg = 1;
    ended.raw = 255;
    ASSERT_TRUE(tc::DescribeWriteEnded(ended));
    EXPECT_EQ(tc::DescribeWriteEnded(ended)->text,
              QStringLiteral("写寄存器 1 = 255 无回显，已放弃"));
    // Only the outcome changes, so the empty result comes from it and not from the register or
    // value.
    ended.outcome = tc::WriteOutcome::Confirmed;
    EXPECT_FALSE(tc::DescribeWriteEnded(ended)); // its chunk has the line
}

} // namespace
