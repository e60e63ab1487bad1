#include "line/line_request.h"
#include "line/poll_cycle.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int64_t kTickUs = 500'000;

class PollCycleTest : public ::testing::Test {
  protected:
    // One tick at the next 500 ms step. As the panel core does before the tick, the read on
    // the line is given up once its response timeout has passed.
    tc::PollAction Tick(bool comm) {
        m_now += kTickUs;
        if (m_readPending && m_now - m_readSentUs >= tc::kResponseTimeoutUs)
            m_readPending = false;
        return tc::PollTick(m_s, comm, m_now, m_readPending);
    }
    // The first register sent at a tick, or -1 when nothing was sent. A read sent is pending
    // from then on.
    int Sent(bool comm = true) {
        const tc::PollAction a = Tick(comm);
        if (!a.send)
            return -1;
        m_readPending = true;
        m_readSentUs = m_now;
        EXPECT_EQ(a.count, 20);
        EXPECT_EQ(a.firstRegister, tc::kBlockFirstRegister[a.block]);
        EXPECT_EQ(a.link, tc::LinkLamp::Unchanged) << "sending leaves the link lamp alone";
        return a.firstRegister;
    }

    // The controller answers the read on the line; the decoder stores it.
    void Answer() {
        m_readPending = false;
        m_s.WindowServed = 1;
    }
    // A write goes on the line in place of the read, which it supersedes.
    void Write() {
        tc::MarkWritePending(m_s, m_now);
        m_readPending = false;
    }

    tc::SharedState m_s{};
    int64_t m_now = 0;
    bool m_readPending = false;
    int64_t m_readSentUs = 0;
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
        const tc::PollAction a = tc::PollTick(s, true, 7'000'000 + c.elapsedUs, false);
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

// A poll read queued or on the line holds the cycle: a tick sends nothing and leaves
// PollWindow, WindowServed and the lamp alone (dark with communication off), whatever else
// says; once the line master has ended it, the tick moves on or asks for the block again.
TEST_F(PollCycleTest, APendingReadHoldsTheCycleUntilTheLineMasterEndsIt) {
    struct Case {
        const char *what;
        bool readPending;
        bool comm;
        bool served;
        int64_t writeSinceUs; // -1: no write pending
        bool send;
        int pollWindow;
        tc::LinkLamp link;
    };
    const Case cases[] = {
        {"pending, served earlier",    true,  true,  true,  -1, false, 1, tc::LinkLamp::Unchanged},
        {"pending, communication off", true,  false, true,  -1, false, 1, tc::LinkLamp::Dark     },
        {"pending, a write released",  true,  true,  false, 0,  false, 1, tc::LinkLamp::Unchanged},
        {"ended, served",              false, true,  true,  -1, true,  2, tc::LinkLamp::Unchanged},
        {"ended unanswered",           false, true,  false, -1, true,  1, tc::LinkLamp::Unchanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tc::SharedState s{};
        s.PollWindow = 1;
        s.WindowServed = c.served;
        if (c.writeSinceUs >= 0)
            tc::MarkWritePending(s, c.writeSinceUs);
        const tc::PollAction a = tc::PollTick(s, c.comm, 4'000'000, c.readPending);
        EXPECT_EQ(a.send, c.send);
        EXPECT_EQ(a.link, c.link);
        EXPECT_EQ(s.PollWindow, c.pollWindow);
        EXPECT_EQ(s.WindowServed, c.readPending && c.served ? 1 : 0);
        EXPECT_EQ(a.writeReleased, c.writeSinceUs >= 0);
        EXPECT_EQ(s.WritePending, 0);
        if (c.send) {
            EXPECT_EQ(a.block, c.pollWindow);
            EXPECT_EQ(a.firstRegister, tc::kBlockFirstRegister[c.pollWindow]);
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
    m_readPending = false;
    EXPECT_EQ(Sent(), 0);
}

// A silent controller: the same read once per timeout; communication unticked darkens the
// lamp while a read waits.
TEST_F(PollCycleTest, ASilentControllerGetsTheSameReadOncePerTimeout) {
    m_s.PollWindow = 2;
    std::vector<int> sent;
    for (int tick = 0; tick < 8; ++tick)
        sent.push_back(Sent());
    EXPECT_EQ(sent, (std::vector<int>{40, -1, 40, -1, 40, -1, 40, -1}));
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
