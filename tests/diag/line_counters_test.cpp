#include "diag/line_counters.h"

#include "diag_events.h"

#include <gtest/gtest.h>

namespace {

using namespace diagtest;
using tc::ChunkVerdict;
using tc::LineCounters;
using tc::LineCounts;
using tc::ReplyStatus;
using R = tc::RefusalReason;

uint64_t Refused(const LineCounters &c, R r) { return c.counts().refused[static_cast<size_t>(r)]; }

TEST(LineCounters, EachChunkCountsUnderItsVerdictAndReason) {
    auto reply = ReadReply();
    auto flipped = reply;
    flipped[20] ^= 0x01;
    struct Case {
        const char *what;
        tc::ChunkEvent chunk;
        uint64_t LineCounts::*field; // null: a refusal reason below
        std::optional<R> reason;
    };
    const Case cases[] = {
        {"stored",
         Chunk(1, reply, ChunkVerdict::Decoded, ReplyStatus::Ok, 0, 0),
         &LineCounts::repliesStored,
         {}},
        {"crc", Chunk(1, flipped, ChunkVerdict::Refused, ReplyStatus::BadCrc, 0), nullptr, R::Crc},
        {"station", Chunk(1, ReadReply(7), ChunkVerdict::Refused, ReplyStatus::WrongStation, 0),
         nullptr, R::Station},
        {"function",
         Chunk(1, WithReferenceCrc({1, 4, 0}), ChunkVerdict::Refused, ReplyStatus::WrongFunction,
         0),
         nullptr, R::Function},
        {"byte count",
         Chunk(1, WithReferenceCrc({1, 3, 9}), ChunkVerdict::Refused, ReplyStatus::BadByteCount, 0),
         nullptr, R::ByteCount},
        {"length", Chunk(1, {1, 3, 40, 0}, ChunkVerdict::Refused, ReplyStatus::TooShort, 0),
         nullptr, R::Length},
        {"late", Chunk(1, reply, ChunkVerdict::LateReply, ReplyStatus::Ok, 0, 0), nullptr, R::Late},
        {"own echo",
         Chunk(1, {1, 3, 0, 0, 0, 20, 0x45, 0xC5}, ChunkVerdict::OwnRequest, ReplyStatus::TooShort,
         0),
         &LineCounts::ownEchoOnly,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LineCounters counters;
        counters.chunkReceived(c.chunk);
        const tc::LineCounts &n = counters.counts();
        EXPECT_EQ(n.chunksReceived, 1u);
        EXPECT_EQ(n.bytesReceived, static_cast<uint64_t>(c.chunk.bytes.size()));
        if (c.field) {
            EXPECT_EQ(n.*c.field, 1u);
            EXPECT_EQ(n.refusedTotal(), 0u);
        } else {
            EXPECT_EQ(Refused(counters, *c.reason), 1u);
            EXPECT_EQ(n.refusedTotal(), 1u);
            EXPECT_EQ(n.repliesStored, 0u);
        }
    }

    // Exceptions count by their code.
    LineCounters counters;
    for (uint8_t code : {2, 2, 1})
        counters.chunkReceived(Chunk(1, WithReferenceCrc({1, 0x83, code}), ChunkVerdict::Refused,
                                     ReplyStatus::Exception, 0));
    EXPECT_EQ(counters.counts().exceptions[2], 2u);
    EXPECT_EQ(counters.counts().exceptions[1], 1u);
    EXPECT_EQ(counters.counts().refusedTotal(), 3u);
}

TEST(LineCounters, RequestsUnansweredReadsAndWriteEndsAndTheResetButton) {
    LineCounters counters;
    counters.frameSent(Read(0));
    counters.frameSent(Write(100, 1, 255));
    tc::ReadUnansweredEvent missed;
    missed.requestLineUs = 0;
    counters.readUnanswered(missed);
    for (auto outcome : {tc::WriteOutcome::Confirmed, tc::WriteOutcome::Refused,
                         tc::WriteOutcome::Released, tc::WriteOutcome::Released}) {
        tc::WriteEndedEvent ended;
        ended.outcome = outcome;
        counters.writeEnded(ended);
    }
    const tc::LineCounts &n = counters.counts();
    EXPECT_EQ(n.requestsSent, 2u);
    EXPECT_EQ(n.readsSent, 1u);
    EXPECT_EQ(n.writesSent, 1u);
    EXPECT_EQ(n.bytesSent, 16u);
    EXPECT_EQ(n.readsUnanswered, 1u);
    EXPECT_EQ(n.writesConfirmed, 1u);
    EXPECT_EQ(n.writesRefused, 1u);
    EXPECT_EQ(n.writesReleased, 2u);

    counters.reset();
    EXPECT_EQ(counters.counts().requestsSent, 0u);
    EXPECT_EQ(counters.counts().writesReleased, 0u);
}

TEST(LineCounters, ResponseTimeIsTheFirstChunkOfEachRequestFromTheController) {
    LineCounters counters;
    const auto reply = ReadReply();
    const std::vector<uint8_t> half(reply.begin(), reply.begin() + 22);
    const std::vector<uint8_t> rest(reply.begin() + 22, reply.end());
    // Request at 0, its split reply at 40 ms and 190 ms: one time, 40 ms.
    counters.frameSent(Read(0));
    counters.chunkReceived(Chunk(40'000, half, ChunkVerdict::Refused, ReplyStatus::TooShort, 0));
    counters.chunkReceived(
        Chunk(190'000, rest, ChunkVerdict::Refused, ReplyStatus::WrongStation, 0));
    // Request at 500 ms: first only our own echo (not the controller), then at 530 ms the
    // reply; a late answer to it at 1100 ms, taken against the request of 1000 ms, is no time.
    counters.frameSent(Read(500'000, 1));
    counters.chunkReceived(Chunk(501'000, {1, 3, 0, 20, 0, 20, 5, 0xC1}, ChunkVerdict::OwnRequest,
                                 ReplyStatus::TooShort, 500'000));
    counters.chunkReceived(
        Chunk(530'000, reply, ChunkVerdict::Decoded, ReplyStatus::Ok, 500'000, 1));
    counters.frameSent(Read(1'000'000, 2));
    counters.chunkReceived(
        Chunk(1'100'000, reply, ChunkVerdict::LateReply, ReplyStatus::Ok, 1'000'000, 1));
    // A chunk with no request before it has no response time.
    counters.chunkReceived(
        Chunk(1'200'000, reply, ChunkVerdict::Refused, ReplyStatus::WrongStation, std::nullopt));

    const tc::ResponseSummary s = counters.responseTimes().recent();
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.minUs, 30'000);
    EXPECT_EQ(s.maxUs, 40'000);

    // Opening the port starts the since-open figures afresh.
    tc::PortEvent opened;
    opened.change = tc::PortChange::Opened;
    counters.portChanged(opened);
    EXPECT_EQ(counters.responseTimes().sinceOpen().count, 0);
    EXPECT_EQ(counters.responseTimes().recent().count, 2);
}

// --- Hints -----------------------------------------------------------------------------------

// Five reads that each end the way `answer` says, then the sixth request that judges the
// fifth. Returns the hints said on the way.
struct Pattern {
    const char *what;
    // The chunks that answer a read sent at sentUs; none: silence.
    std::vector<tc::ChunkEvent> (*answer)(int64_t sentUs);
    std::optional<tc::LineHint> hint;
};

std::vector<tc::ChunkEvent> Silence(int64_t) { return {}; }
std::vector<tc::ChunkEvent> Noise(int64_t t) {
    // Another baud rate: bytes come, nothing checks, and the first byte is no station of ours.
    return {Chunk(t + 30'000, {0xF3, 0x1C, 0x80, 0x00, 0x7E, 0x99, 0x03}, ChunkVerdict::Refused,
                  ReplyStatus::WrongStation, t)};
}
std::vector<tc::ChunkEvent> FlippedBit(int64_t t) {
    auto r = ReadReply();
    r[30] ^= 0x04;
    return {Chunk(t + 30'000, r, ChunkVerdict::Refused, ReplyStatus::BadCrc, t)};
}
std::vector<tc::ChunkEvent> OtherStation(int64_t t) {
    return {Chunk(t + 30'000, ReadReply(9), ChunkVerdict::Refused, ReplyStatus::WrongStation, t)};
}
std::vector<tc::ChunkEvent> EchoOnly(int64_t t) {
    const auto f = Read(t).frame;
    return {
        Chunk(t + 1000, {f.begin(), f.end()}, ChunkVerdict::OwnRequest, ReplyStatus::TooShort, t)};
}
std::vector<tc::ChunkEvent> Exception(int64_t t) {
    return {Chunk(t + 30'000, WithReferenceCrc({1, 0x83, 2}), ChunkVerdict::Refused,
                  ReplyStatus::Exception, t)};
}
std::vector<tc::ChunkEvent> WrongFunction(int64_t t) {
    return {Chunk(t + 30'000, WithReferenceCrc({1, 4, 40, 0}), ChunkVerdict::Refused,
                  ReplyStatus::WrongFunction, t)};
}
std::vector<tc::ChunkEvent> Stored(int64_t t) {
    return {Chunk(t + 30'000, ReadReply(), ChunkVerdict::Decoded, ReplyStatus::Ok, t, 0)};
}

// Reads `n` times, each answered by `answer`, from time `t` on; returns the hints said.
std::vector<tc::LineHint> ReadTimes(LineCounters &c, int n,
                                    std::vector<tc::ChunkEvent> (*answer)(int64_t), int64_t &t) {
    std::vector<tc::LineHint> said;
    for (int i = 0; i < n; ++i, t += 500'000) {
        c.frameSent(Read(t));
        if (const auto h = c.newHint())
            said.push_back(*h);
        for (const auto &chunk : answer(t)) {
            c.chunkReceived(chunk);
            EXPECT_FALSE(c.newHint()); // a read is judged when it ends, not by its chunks
        }
    }
    return said;
}

TEST(LineHints, FiveFailedReadsOfOneKindNameWhatItPointsTo) {
    const Pattern patterns[] = {
        {"no byte at all",                                 Silence,       tc::LineHint::NoByte      },
        {"noise reads as garbled, not as another station", Noise,         tc::LineHint::Garbled     },
        {"crc errors",                                     FlippedBit,    tc::LineHint::Garbled     },
        {"another station",                                OtherStation,  tc::LineHint::OtherStation},
        {"only our own request",                           EchoOnly,      tc::LineHint::OwnEchoOnly },
        {"exceptions",                                     Exception,     tc::LineHint::Exception   },
        {"wrong function points to no one cause",          WrongFunction, std::nullopt              },
    };
    for (const Pattern &p : patterns) {
        SCOPED_TRACE(p.what);
        LineCounters c;
        int64_t t = 0;
        // Four failed reads are judged by the fifth request: no hint yet.
        EXPECT_TRUE(ReadTimes(c, 5, p.answer, t).empty());
        // The sixth request judges the fifth failure: the hint, once.
        std::vector<tc::LineHint> said = ReadTimes(c, 1, p.answer, t);
        if (!p.hint) {
            EXPECT_TRUE(said.empty());
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0], *p.hint);
        EXPECT_FALSE(tc::LineHintText(*p.hint).isEmpty());
        EXPECT_EQ(c.hints().current(), p.hint);
        // While the pattern lasts it is not said again.
        EXPECT_TRUE(ReadTimes(c, 10, p.answer, t).empty());
        // A stored reply ends it; five more failures say it again.
        ReadTimes(c, 1, Stored, t);
        EXPECT_TRUE(ReadTimes(c, 1, p.answer, t).empty()); // judges the stored read
        EXPECT_FALSE(c.hints().current());
        EXPECT_TRUE(ReadTimes(c, 4, p.answer, t).empty());
        said = ReadTimes(c, 1, p.answer, t);
        EXPECT_EQ(said, std::vector<tc::LineHint>{*p.hint});
    }
}

TEST(LineHints, AChangedPatternIsSaidAnewAndAMixedOneNotAtAll) {
    LineCounters c;
    int64_t t = 0;
    ReadTimes(c, 5, Silence, t);
    EXPECT_EQ(ReadTimes(c, 1, OtherStation, t), std::vector<tc::LineHint>{tc::LineHint::NoByte});
    // Four replies from another station after the silence: the last five are mixed.
    EXPECT_TRUE(ReadTimes(c, 4, OtherStation, t).empty());
    EXPECT_FALSE(c.hints().current());
    EXPECT_EQ(ReadTimes(c, 1, OtherStation, t),
              std::vector<tc::LineHint>{tc::LineHint::OtherStation});

    // Alternating kinds never share five in a row.
    LineCounters mixed;
    int64_t u = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(ReadTimes(mixed, 1, Silence, u).empty());
        EXPECT_TRUE(ReadTimes(mixed, 1, FlippedBit, u).empty());
    }
}

TEST(LineHints, AReadEndsAtItsTimeoutAsWellAsAtTheNextRequest) {
    LineCounters c;
    int64_t t = 0;
    ReadTimes(c, 4, Silence, t);
    c.frameSent(Read(t));
    tc::ReadUnansweredEvent missed;
    missed.requestLineUs = t;
    missed.lineUs = t + 400'000;
    c.readUnanswered(missed);
    ASSERT_TRUE(c.newHint());
    EXPECT_EQ(*c.newHint(), tc::LineHint::NoByte);
    // The next request does not judge that read a second time.
    c.frameSent(Read(t + 500'000));
    EXPECT_FALSE(c.newHint());
    EXPECT_EQ(c.hints().failedInARow(), 5);
}

TEST(LineHints, AWriteBetweenAReadAndItsAnswerDoesNotFailTheRead) {
    LineCounters c;
    int64_t t = 0;
    ReadTimes(c, 4, Silence, t);
    // The fifth read is followed at once by a write, and its reply never comes: not judged.
    c.frameSent(Read(t));
    c.frameSent(Write(t + 10'000, 1, 5));
    c.frameSent(Read(t + 500'000));
    EXPECT_FALSE(c.newHint());
    EXPECT_EQ(c.hints().failedInARow(), 4);
}

} // namespace
