// The line master on a recording link: the turn of line actions with its timed pauses, and
// requests of the queue, each ending once with its own outcome.
#include "line/line_master.h"
#include "serial/line_clock.h"
#include "support/fake_link.h"
#include "support/reference_crc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A recording link that counts as open.
class OpenLink : public FakeLink {
  public:
    bool isOpen() const override { return open; }
    bool open = true;
};

QByteArray Chunk(const Bytes &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

class LineTurn : public ::testing::Test {
  protected:
    OpenLink link;
    tc::LineMaster line{&link};
    std::string order;
};

// A pause holds every action behind it; they then run in the order given, and ticks that fell
// into the pause run once.
TEST_F(LineTurn, ActionsWaitForThePauseAndTicksThatFellIntoItRunOnce) {
    line.setPauses({5, 40, 200});
    line.setTickHandler([this] { order += 't'; });
    line.pause(60);
    line.run([this] { order += 'a'; });
    line.queueTick();
    line.queueTick();
    line.run([this] { order += 'b'; });
    line.queueTick();
    EXPECT_EQ(order, "");
    EXPECT_EQ(line.waiting(), 3);
    EXPECT_TRUE(QTest::qWaitFor([this] { return order.size() == 3; }, 1000));
    QTest::qWait(20);
    EXPECT_EQ(order, "atb");
}

// A chunk that may answer the request on the line is held 200 ms without blocking the
// thread, and what comes after it waits for it; one that no request can take (none on the
// line, or it began before the one on the line went out) is handled at once and holds nothing.
TEST_F(LineTurn, AChunkThatMayAnswerIsHeldAndOneNoRequestTakesIsNot) {
    line.setPauses({0, 0, 200});
    line.setCommunication(true);
    line.setStation(1);
    std::string fates;
    line.setChunkHandler([this, &fates](const QByteArray &, int64_t, tc::ChunkFate fate, int) {
        order += 'c';
        fates += fate == tc::ChunkFate::Unclaimed ? 'u' : '?';
    });
    const int64_t before = tc::LineClockUs();
    line.receive(QByteArray("\x02\x03", 2), before);
    EXPECT_EQ(order, "c") << "with no request on the line a chunk is handled at once";
    EXPECT_FALSE(line.pausing());

    tc::LineRequest read;
    read.count = 2;
    read.followsPanel = false;
    std::optional<tc::LineOutcome> outcome;
    line.submit(read, [&](const tc::LineOutcome &o) { outcome = o; });
    ASSERT_TRUE(line.requestOnLine());
    line.receive(QByteArray("\x02\x03", 2), before); // began before the request went out
    EXPECT_EQ(order, "cc");
    EXPECT_FALSE(line.pausing());

    QElapsedTimer clock;
    clock.start();
    line.receive(QByteArray("\x01\x03", 2), tc::LineClockUs()); // may be the answer: held
    line.run([this] { order += 'p'; });
    EXPECT_EQ(order, "cc");
    EXPECT_LT(clock.elapsed(), 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value() && order.size() == 3; }, 1000));
    EXPECT_GE(clock.elapsed(), 199);
    EXPECT_EQ(order, "ccp") << "the held chunk ended the read (too short), then the action ran";
    EXPECT_EQ(outcome->result, tc::RequestResult::Refused);
    EXPECT_EQ(fates, "uu");
}

// Chunks that may answer the request on the line wait in the line's turn at most
// kMaxChunksWaiting at a time; one beyond is dropped and reported with its bytes. Once the
// request has ended, the chunks still waiting are handled without a hold of their own.
TEST_F(LineTurn, ChunksWaitingAreBoundedAndThoseBeyondAreDroppedAndCounted) {
    line.setPauses({0, 0, 200});
    line.setCommunication(true);
    int handled = 0;
    line.setChunkHandler([&](const QByteArray &, int64_t, tc::ChunkFate, int) { ++handled; });
    quint64 droppedChunks = 0, droppedBytes = 0;
    QObject::connect(&line, &tc::LineMaster::chunksDropped, [&](quint64 c, quint64 b) {
        droppedChunks += c;
        droppedBytes += b;
    });
    tc::LineRequest read;
    read.count = 2;
    read.followsPanel = false;
    std::optional<tc::LineOutcome> outcome;
    line.submit(read, [&](const tc::LineOutcome &o) { outcome = o; });
    ASSERT_TRUE(line.requestOnLine());
    const int extra = 5;
    for (int i = 0; i < tc::LineMaster::kMaxChunksWaiting + extra; ++i)
        line.receive(QByteArray(100, '\x55'), tc::LineClockUs());
    EXPECT_EQ(droppedChunks, quint64(extra));
    EXPECT_EQ(droppedBytes, quint64(extra * 100));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return handled == tc::LineMaster::kMaxChunksWaiting - 1 && line.waiting() == 0; },
        2000));
    // One hold for the chunk that ended the read, none for the seven behind it.
    EXPECT_LT(clock.elapsed(), 400);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->result, tc::RequestResult::Refused);
}

class LineRequests : public ::testing::Test {
  protected:
    void SetUp() override {
        line.setPauses({0, 0, 0});
        line.setCommunication(true);
        line.setStation(1);
        line.setChunkHandler(
            [this](const QByteArray &, int64_t, tc::ChunkFate, int) { ++unclaimed; });
    }
    uint64_t submit(const tc::LineRequest &r) {
        return line.submit(r, [this](const tc::LineOutcome &o) { outcomes.push_back(o); });
    }
    void answer(const Bytes &bytes) { line.receive(Chunk(bytes), tc::LineClockUs()); }

    static tc::LineRequest Read(uint16_t first, uint16_t count) {
        tc::LineRequest r;
        r.kind = tc::RequestKind::Read;
        r.first = first;
        r.count = count;
        return r;
    }
    static tc::LineRequest Write(uint16_t reg, uint16_t value) {
        tc::LineRequest r;
        r.kind = tc::RequestKind::Write;
        r.purpose = tc::RequestPurpose::RestoreWrite;
        r.first = reg;
        r.value = value;
        return r;
    }

    OpenLink link;
    tc::LineMaster line{&link};
    std::vector<tc::LineOutcome> outcomes;
    int unclaimed = 0;
};

TEST_F(LineRequests, EachAnswerIsCheckedAgainstItsOwnRequest) {
    const Bytes readReply = WithReferenceCrc({0x01, 0x03, 0x04, 0x01, 0x2C, 0xFF, 0xFE});
    Bytes badCrc = readReply;
    badCrc[4] ^= 0x01;
    struct Row {
        const char *name;
        tc::LineRequest request;
        Bytes answer;
        tc::RequestResult result;
        tc::Refusal refusal;
        uint8_t exceptionCode;
    } rows[] = {
        {"read of two", Read(60, 2), readReply, tc::RequestResult::Answered, tc::Refusal::None, 0},
        {"bad CRC", Read(60, 2), badCrc, tc::RequestResult::Refused, tc::Refusal::BadCrc, 0},
        {"another station", Read(60, 2), WithReferenceCrc({0x02, 0x03, 0x04, 1, 2, 3, 4}),
         tc::RequestResult::Refused, tc::Refusal::WrongStation, 0},
        {"count for three", Read(60, 2), WithReferenceCrc({0x01, 0x03, 0x06, 1, 2, 3, 4, 5, 6}),
         tc::RequestResult::Refused, tc::Refusal::BadByteCount, 0},
        {"cut short", Read(60, 2), Bytes(readReply.begin(), readReply.end() - 1),
         tc::RequestResult::Refused, tc::Refusal::TooShort, 0},
        {"exception 02", Read(60, 2), WithReferenceCrc({0x01, 0x83, 0x02}),
         tc::RequestResult::Exception, tc::Refusal::None, 2},
        {"busy", Write(30, 7), WithReferenceCrc({0x01, 0x86, 0x06}), tc::RequestResult::Exception,
         tc::Refusal::None, 6},
        {"exact echo", Write(30, 7), WithReferenceCrc({0x01, 0x06, 0x00, 30, 0x00, 0x07}),
         tc::RequestResult::Answered, tc::Refusal::None, 0},
        {"echo of another value", Write(30, 7),
         WithReferenceCrc({0x01, 0x06, 0x00, 30, 0x00, 0x08}), tc::RequestResult::Refused,
         tc::Refusal::BadEcho, 0},
        {"a write's echo to a read", Read(30, 1),
         WithReferenceCrc({0x01, 0x06, 0x00, 30, 0x00, 0x07}), tc::RequestResult::Refused,
         tc::Refusal::WrongFunction, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        outcomes.clear();
        link.sent.clear();
        submit(row.request);
        ASSERT_EQ(link.sent.size(), 1u);
        const tc::RequestFrame frame = tc::BuildRequestFrame(row.request);
        EXPECT_EQ(link.sent[0], Bytes(frame.begin(), frame.end()));
        QTest::qWait(1); // the answer's first byte comes after the request
        answer(row.answer);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].result, row.result);
        EXPECT_EQ(outcomes[0].refusal, row.refusal);
        EXPECT_EQ(outcomes[0].exceptionCode, row.exceptionCode);
    }
    EXPECT_EQ(unclaimed, 0);

    // A sound read reply is never taken as a write's echo: it is a read's late answer, and the
    // write waits on for its own.
    outcomes.clear();
    submit(Write(30, 7));
    QTest::qWait(1);
    answer(readReply);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(unclaimed, 1);
    answer(WithReferenceCrc({0x01, 0x06, 0x00, 30, 0x00, 0x07}));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, tc::RequestResult::Answered);

    outcomes.clear();
    submit(Read(60, 2));
    QTest::qWait(1);
    answer(readReply);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].registers, (std::vector<uint16_t>{300, 0xFFFE}));
}

// One request on the line at a time: the second goes out when the first has ended, and a chunk
// that began before a request went out is not that request's.
TEST_F(LineRequests, OneAtATimeAndAnEarlierChunkIsNotTheAnswer) {
    const int64_t before = tc::LineClockUs();
    QTest::qWait(1);
    submit(Read(0, 1));
    submit(Read(1, 1));
    ASSERT_EQ(link.sent.size(), 1u);
    line.receive(Chunk(WithReferenceCrc({0x01, 0x03, 0x02, 0x00, 0x05})), before);
    EXPECT_EQ(unclaimed, 1);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(link.sent.size(), 1u);
    QTest::qWait(1);
    answer(WithReferenceCrc({0x01, 0x03, 0x02, 0x00, 0x06}));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].registers, std::vector<uint16_t>{6});
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[1][3], 1); // the second read, only now
}

// While the poll runs, a job's request goes out only when its worst case ends before the next
// tick: one after another the jobs fill the time between two of the panel's transactions, and
// one that would pass the tick waits until the panel's read at the tick has been answered.
TEST_F(LineRequests, JobsFillTheGapButNeverPassTheNextTick) {
    bool pollAtTick = true;
    line.setTickHandler([&] {
        if (!pollAtTick)
            return;
        tc::LineRequest poll = Read(40, 1);
        poll.source = tc::RequestSource::Panel;
        poll.purpose = tc::RequestPurpose::Poll;
        line.submit(poll, [](const tc::LineOutcome &) {});
    });
    // A read of one register at 9600 baud, its station never heard: 9.2 ms out, 50 ms of
    // allowance, 8.0 ms back, the 4 ms silence and 3 ms for the hand-over: 74.2 ms.
    const int64_t worstUs = tc::JobWaitFor(Read(10, 1), 9600, tc::kAllowanceFloorUs).worstUs();
    EXPECT_EQ(worstUs, 9'166 + 50'000 + 8'020 + 4'010 + 3'000);
    line.pollTimer()->blockSignals(true); // running, but the test ticks
    line.pollTimer()->start(300);         // the next tick 300 ms away
    submit(Read(10, 1));
    submit(Read(11, 1));
    submit(Read(12, 1));
    const auto firstRegisters = [this] {
        std::string out;
        for (const Bytes &frame : link.sent)
            out += std::to_string(frame[3]) + ' ';
        return out;
    };
    const auto answerLast = [this] {
        QTest::qWait(1);
        const uint8_t first = link.sent.back()[3];
        answer(WithReferenceCrc({0x01, 0x03, 0x02, 0x00, first}));
    };
    EXPECT_EQ(firstRegisters(), "10 ");
    answerLast();
    EXPECT_EQ(firstRegisters(), "10 11 ") << "a job's request fits, so it goes at once";
    line.pollTimer()->start(60); // less than its worst case left before the tick
    answerLast();
    EXPECT_EQ(firstRegisters(), "10 11 ") << "it would pass the tick";
    line.pollTimer()->start(500);
    line.queueTick();
    EXPECT_EQ(firstRegisters(), "10 11 40 ") << "the panel's read goes out at its tick";
    answerLast();
    EXPECT_EQ(firstRegisters(), "10 11 40 12 ");
    // With the poll timer stopped (a line of the wizard's own), jobs go one after another.
    line.pollTimer()->stop();
    pollAtTick = false;
    answerLast();
    submit(Read(13, 1));
    submit(Read(14, 1));
    answerLast();
    EXPECT_EQ(firstRegisters(), "10 11 40 12 13 14 ");
}

// A job's read to a station that answers too late ends once, as unanswered, after its short
// allowance; the late answer then comes as a chunk of its own, never a second end of the
// request, and the station's next request is given the time it was seen to need.
TEST_F(LineRequests, ALateAnswerIsAFactOfItsOwnAndWidensTheAllowance) {
    std::vector<int64_t> timeouts;
    QObject::connect(&line, &tc::LineMaster::requestSent,
                     [&](const tc::LineRequest &r, const tc::RequestFrame &, int64_t) {
                         timeouts.push_back(r.timeoutUs);
                     });
    submit(Read(10, 1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !outcomes.empty(); }, 1000));
    EXPECT_EQ(outcomes[0].result, tc::RequestResult::NoAnswer);
    EXPECT_LT(outcomes[0].endedUs - outcomes[0].sentUs, 120'000) << "the floor allowance";
    QTest::qWait(150);
    answer(WithReferenceCrc({0x01, 0x03, 0x02, 0x00, 10}));
    EXPECT_EQ(outcomes.size(), 1u) << "ended exactly once";
    EXPECT_EQ(unclaimed, 1) << "the late answer is a chunk of its own";
    // About 230 ms from the request to its answer: the allowance is twice what it took.
    EXPECT_GT(line.turnarounds().allowanceUs(1), 300'000);
    submit(Read(11, 1));
    ASSERT_EQ(timeouts.size(), 2u);
    EXPECT_EQ(timeouts[0] - tc::kAllowanceFloorUs + line.turnarounds().allowanceUs(1), timeouts[1]);
    answer(WithReferenceCrc({0x01, 0x03, 0x02, 0x00, 11}));
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].result, tc::RequestResult::Answered);
}

TEST_F(LineRequests, ARequestWithoutAnAnswerEndsAfterItsTimeout) {
    tc::LineRequest r = Read(0, 1);
    r.timeoutUs = 50'000;
    submit(r);
    submit(Read(1, 1));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !outcomes.empty(); }, 2000));
    EXPECT_EQ(outcomes[0].result, tc::RequestResult::NoAnswer);
    EXPECT_EQ(link.sent.size(), 2u); // the next one went out then
}

// The station, "通讯" and the port end the panel's requests that wait or are on the line; a
// request that does not follow the panel stays.
TEST_F(LineRequests, ChangesOfThePanelsLineCancelWhatFollowsIt) {
    tc::LineRequest own = Read(5, 1);
    own.followsPanel = false;
    submit(Read(0, 1));
    submit(Read(1, 1));
    submit(own);
    line.setStation(2);
    ASSERT_EQ(outcomes.size(), 2u);
    for (const tc::LineOutcome &o : outcomes) {
        EXPECT_EQ(o.result, tc::RequestResult::Cancelled);
        EXPECT_EQ(o.cancelReason, tc::CancelReason::StationChanged);
    }
    EXPECT_EQ(link.sent.size(), 2u); // the first, then the one of its own
    EXPECT_EQ(line.pendingRequests(), 1);

    outcomes.clear();
    tc::LineRequest forTwo = Read(3, 1);
    forTwo.station = 2;
    line.setCommunication(false);
    submit(forTwo);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].cancelReason, tc::CancelReason::CommunicationOff);

    outcomes.clear();
    line.cancelAll(tc::CancelReason::PortClosed);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].cancelReason, tc::CancelReason::PortClosed);
    EXPECT_EQ(line.pendingRequests(), 0);
}

} // namespace
