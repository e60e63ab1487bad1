#include "monitor/poll_cycle.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kTickUs = 500'000;

class PollCycleTest : public ::testing::Test {
  protected:
    // One tick at the next 500 ms step.
    tc::PollAction Tick(bool comm) {
        m_now += kTickUs;
        return tc::PollTick(m_s, comm, m_now);
    }
    // The first register sent at a tick, or -1 when nothing was sent.
    int Sent(bool comm = true) {
        const tc::PollAction a = Tick(comm);
        if (!a.send)
            return -1;
        EXPECT_EQ(a.count, 20);
        EXPECT_EQ(a.firstRegister, tc::kBlockFirstRegister[a.block]);
        EXPECT_EQ(a.link, tc::LinkLamp::Unchanged) << "sending leaves the link lamp alone";
        return a.firstRegister;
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
    EXPECT_EQ(Sent(), 0) << "unanswered: asked again";
    const int expected[] = {20, 40, 0, 20};
    for (int first : expected) {
        m_s.WindowServed = 1;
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

    tc::MarkWritePending(m_s, m_now);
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

} // namespace
