#include "monitor/poll_cycle.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int64_t kTickUs = 500'000;

class PollCycleTest : public ::testing::Test {
  protected:
    // One tick at the next 500 ms step.
    tc::PollAction Tick(bool comm) {
        m_now += kTickUs;
        return tc::PollTick(m_s, comm, m_now);
    }
    // The first register sent at a tick, or -1 when nothing was sent. A read sent is logged
    // as the window logs it.
    int Sent(bool comm = true) {
        const tc::PollAction a = Tick(comm);
        if (!a.send)
            return -1;
        m_s.Requests.NoteRead(m_now, a.block, {});
        EXPECT_EQ(a.count, 20);
        EXPECT_EQ(a.firstRegister, tc::kBlockFirstRegister[a.block]);
        EXPECT_EQ(a.link, tc::LinkLamp::Unchanged) << "sending leaves the link lamp alone";
        return a.firstRegister;
    }

    // The controller answers the read on the line; the decoder stores it.
    void Answer() {
        const int64_t firstByteUs = m_now + 50'000;
        m_s.Requests.NoteAnswer(firstByteUs, m_s.Requests.Match(firstByteUs), true);
        m_s.WindowServed = 1;
    }
    // A write goes on the line in place of the read.
    void Write() {
        tc::MarkWritePending(m_s, m_now);
        m_s.Requests.NoteWrite(m_now, {});
    }

    tc::SharedState m_s{};
    int64_t m_now = 0;
};

TEST_F(PollCycleTest, OffDarkensTheLinkAndSendsNothing) {
    for (int i = 0; i < 4; ++i) {
        const tc::PollAction a = Tick(false);
        EXPECT_FALSE(a.send);
        EXPECT_EQ(a.link, tc::LinkLamp::Dark);
        EXPECT_EQ(m_s.PollWindow, 0);
    }
    EXPECT_EQ(Sent(), 0);
}

TEST_F(PollCycleTest, MovesOnOnlyAfterAServedBlockAndWrapsAfterBlock2) {
    EXPECT_EQ(Sent(), 0);
    EXPECT_EQ(Sent(), -1) << "unanswered, within its timeout: still on the line";
    EXPECT_EQ(Sent(), 0) << "timeout passed: asked again";
    const int expected[] = {20, 40, 0, 20};
    for (int first : expected) {
        Answer();
        EXPECT_EQ(Sent(), first);
        EXPECT_EQ(m_s.WindowServed, 0);
    }
}

TEST_F(PollCycleTest, TheAdvanceRunsWhateverTheStateAndTogglingNeverRestarts) {
    m_s.PollWindow = 1;
    m_s.WindowServed = 1;
    EXPECT_EQ(Sent(false), -1);
    EXPECT_EQ(m_s.PollWindow, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Sent(true), 40);
        EXPECT_EQ(Sent(false), -1);
    }
    EXPECT_EQ(Sent(true), 40);

    Write();
    m_s.WindowServed = 1;
    EXPECT_EQ(Sent(), -1) << "suspended";
    EXPECT_EQ(m_s.PollWindow, 0) << "advanced while suspended";
}

TEST_F(PollCycleTest, APendingWriteSuspendsUntilItsEcho) {
    m_s.PollWindow = 1;
    tc::MarkWritePending(m_s, m_now + 1);
    for (int i = 0; i < 2; ++i) {
        const tc::PollAction a = Tick(true);
        EXPECT_FALSE(a.send);
        EXPECT_EQ(a.link, tc::LinkLamp::Dark);
        EXPECT_FALSE(a.writeReleased);
    }
    m_s.WritePending = 0; // the echo came
    EXPECT_EQ(Sent(), 20) << "resumes with the block it had reached";
}

TEST_F(PollCycleTest, AnUnansweredWriteIsReleasedAfter1500Ms) {
    struct Case {
        int64_t elapsedUs;
        bool released;
    };
    const Case cases[] = {
        {0,         false},
        {500'000,   false},
        {1'499'999, false},
        {1'500'000, true },
        {9'000'000, true },
    };
    for (const Case &c : cases) {
        tc::SharedState s{};
        s.PollWindow = 2;
        tc::MarkWritePending(s, 7'000'000);
        const tc::PollAction a = tc::PollTick(s, true, 7'000'000 + c.elapsedUs);
        EXPECT_EQ(a.writeReleased, c.released) << c.elapsedUs;
        EXPECT_EQ(a.send, c.released) << c.elapsedUs;
        EXPECT_EQ(s.WritePending != 0, !c.released) << c.elapsedUs;
        if (c.released) {
            EXPECT_EQ(a.firstRegister, 40) << c.elapsedUs;
        }
    }
}

TEST_F(PollCycleTest, AWriteReleasedWithCommunicationOffStillSendsNothing) {
    tc::MarkWritePending(m_s, m_now);
    for (int i = 0; i < 3; ++i)
        Tick(false);
    EXPECT_EQ(m_s.WritePending, 0);
    const tc::PollAction a = Tick(false);
    EXPECT_FALSE(a.send);
    EXPECT_EQ(a.link, tc::LinkLamp::Dark);
    EXPECT_EQ(Sent(), 0);
}

TEST_F(PollCycleTest, AWriteAfterTheBlockWasServedMovesOnFirst) {
    m_s.PollWindow = 1;
    m_s.WindowServed = 1; // block 1 decoded before the write
    tc::MarkWritePending(m_s, m_now);
    EXPECT_EQ(Sent(), -1);
    EXPECT_EQ(m_s.PollWindow, 2);
    m_s.WritePending = 0;
    EXPECT_EQ(Sent(), 40);
}

// A read is the only request on the line until it is answered or its timeout passes; a tick
// in between sends nothing, leaves PollWindow and the lamp alone. A tick at or after the
// timeout gives the read up, reports it, and sends the read again (the block was not served).
TEST_F(PollCycleTest, AReadStaysAloneOnTheLineUntilItsResponseTimeout) {
    struct Case {
        int64_t elapsedUs;
        bool givenUp;
    };
    const Case cases[] = {
        {1,         false},
        {500'000,   false},
        {999'999,   false},
        {1'000'000, true },
        {1'700'000, true },
    };
    for (const Case &c : cases) {
        tc::SharedState s{};
        s.PollWindow = 1;
        s.Requests.NoteRead(4'000'000, 1, {});
        s.WindowServed = 1; // e.g. an earlier read of block 1 answered late, within its timeout
        const tc::PollAction a = tc::PollTick(s, true, 4'000'000 + c.elapsedUs);
        SCOPED_TRACE(c.elapsedUs);
        EXPECT_EQ(a.send, c.givenUp);
        EXPECT_EQ(a.unanswered.has_value(), c.givenUp);
        EXPECT_EQ(a.link, tc::LinkLamp::Unchanged);
        EXPECT_EQ(s.PollWindow, c.givenUp ? 2 : 1);
        EXPECT_EQ(s.WindowServed, c.givenUp ? 0 : 1);
        if (c.givenUp) {
            EXPECT_EQ(a.unanswered->block, 1);
            EXPECT_EQ(a.unanswered->requestSentUs, 4'000'000);
            EXPECT_EQ(a.unanswered->missedInARow, 1);
            EXPECT_EQ(a.firstRegister, 40);
        }
    }
}

TEST_F(PollCycleTest, AControllerAnsweringWithinTheTickGetsOneReadPerTick) {
    const int expected[] = {0, 20, 40, 0, 20, 40};
    for (int first : expected) {
        ASSERT_EQ(Sent(), first);
        Answer();
    }
    // A refused reply ends the read too: the same block goes out at the next tick.
    ASSERT_EQ(Sent(), 0);
    m_s.Requests.NoteAnswer(m_now + 50'000, m_s.Requests.Match(m_now + 50'000), false);
    EXPECT_EQ(Sent(), 0);
}

// A silent controller: the same read once per timeout, each one reported with the count of
// reads missed in a row; communication unticked darkens the lamp while a read waits.
TEST_F(PollCycleTest, ASilentControllerGetsTheSameReadOncePerTimeout) {
    m_s.PollWindow = 2;
    std::vector<int> sent;
    std::vector<int> missed;
    for (int tick = 0; tick < 8; ++tick) {
        const tc::PollAction a = Tick(true);
        if (a.unanswered) {
            EXPECT_EQ(a.unanswered->block, 2);
            EXPECT_EQ(a.unanswered->requestSentUs, m_now - 1'000'000);
            missed.push_back(a.unanswered->missedInARow);
        }
        if (a.send) {
            m_s.Requests.NoteRead(m_now, a.block, {});
            sent.push_back(a.firstRegister);
        }
    }
    EXPECT_EQ(sent, (std::vector<int>{40, 40, 40, 40}));
    EXPECT_EQ(missed, (std::vector<int>{1, 2, 3}));
    const tc::PollAction off = Tick(false);
    EXPECT_FALSE(off.send);
    EXPECT_EQ(off.link, tc::LinkLamp::Dark);
}

// A write goes on the line in place of a read still waiting: after its echo the next tick
// reads at once.
TEST_F(PollCycleTest, AWriteTakesThePlaceOfTheReadOnTheLine) {
    ASSERT_EQ(Sent(), 0);
    Write();
    EXPECT_EQ(Sent(), -1);
    m_s.WritePending = 0; // the echo came
    EXPECT_EQ(Sent(), 0);
}

} // namespace
