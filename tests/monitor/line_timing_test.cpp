// The poll tick and the chunk handler on one clock against a controller that answers every
// read a fixed time late, each answer on its own (a slow instrument, or a radio link that
// carries the next read while the previous answer is still on its way). Times follow the
// window at 9600 baud: a read reaches the controller 12 ms after it is handed over, a reply's
// chunk is delivered 150 ms after its first byte (45 bytes and the 100 ms silence), and the
// window then holds 200 ms before it handles it; ticks fall on a 500 ms grid, and a tick due
// while the window is held runs once when it is free.
#include "monitor/poll_cycle.h"
#include "monitor/response_decoder.h"
#include "reply_frames.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <set>

using namespace monitor_test;

namespace {

constexpr int64_t kMs = 1000;

struct Reply {
    int64_t firstByteUs;
    int block; // of the read it answers
};

struct LineRun {
    std::array<int, 3> stored{}; // replies stored, per block
    int wrongBlock = 0;          // replies stored as a block they do not answer
    int reads = 0;
    int ticks = 0;
    int refusedOrLate = 0;              // sound replies not stored
    std::vector<int> verdictsAfterLoss; // stored (1) or not (0), per reply after the lost one
};

// Every register of block b holds 1000 b + its index, so a stored block shows whose it is.
Bytes BlockReply(int block) {
    Registers r{};
    for (size_t k = 0; k < r.size(); ++k)
        r[k] = static_cast<uint16_t>(1000 * block + k + 1);
    return ReadReply(r);
}

LineRun RunLine(int delayMs, int64_t durationUs, std::set<int> lostReads = {}) {
    tc::SharedState s{};
    LineRun run;
    std::deque<Reply> replies;
    int64_t nextTickUs = 500 * kMs;
    int64_t freeUs = 0; // the window is held until then
    int lostAt = -1;
    while (true) {
        const int64_t tickAt = std::max(nextTickUs, freeUs);
        const int64_t chunkAt =
            replies.empty() ? INT64_MAX : std::max(replies.front().firstByteUs + 150 * kMs, freeUs);
        const int64_t now = std::min(tickAt, chunkAt);
        if (now > durationUs)
            break;
        if (chunkAt <= tickAt) {
            const Reply reply = replies.front();
            replies.pop_front();
            freeUs = now + 200 * kMs;
            const Bytes bytes = BlockReply(reply.block);
            const tc::ChunkContext ctx{uint8_t{1}, reply.firstByteUs, &s.Requests};
            const tc::DecodeOutcome out = tc::HandleChunk(s, bytes.data(), bytes.size(), ctx);
            const bool stored = out.verdict == tc::ChunkVerdict::Decoded;
            if (stored) {
                ++run.stored[static_cast<size_t>(reply.block)];
                if (out.block != reply.block)
                    ++run.wrongBlock;
            } else {
                ++run.refusedOrLate;
            }
            if (lostAt >= 0)
                run.verdictsAfterLoss.push_back(stored ? 1 : 0);
            continue;
        }
        ++run.ticks;
        nextTickUs = (now / (500 * kMs) + 1) * 500 * kMs;
        const tc::PollAction action = tc::PollTick(s, true, now);
        freeUs = now + 5 * kMs; // the pause after a read
        if (!action.send)
            continue;
        const int64_t sentUs = now + 10;
        s.Requests.NoteRead(sentUs, action.block, Frame(kReadBlock0));
        if (lostReads.count(run.reads))
            lostAt = run.reads;
        else
            replies.push_back({sentUs + (12 + delayMs) * kMs, action.block});
        ++run.reads;
    }
    return run;
}

// Delays under the timeout: every block is refreshed and each reply stored as its own block.
// At or over it: nothing is ever stored as another block.
TEST(LineTiming, EveryReplyIsStoredAsTheBlockOfTheReadItAnswers) {
    struct Case {
        int delayMs;
        int minimumPerBlock; // replies stored per block in 30 s
    };
    const Case cases[] = {
        {0,    19},
        {300,  9 },
        {600,  9 },
        {900,  6 },
        {1200, 0 },
        {1600, 0 },
        {1900, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.delayMs << " ms");
        const LineRun run = RunLine(c.delayMs, 30'000 * kMs);
        EXPECT_EQ(run.wrongBlock, 0);
        for (int count : run.stored)
            EXPECT_GE(count, c.minimumPerBlock)
                << run.stored[0] << " " << run.stored[1] << " " << run.stored[2];
        if (c.delayMs < 1000) {
            EXPECT_EQ(run.refusedOrLate, 0);
        }
    }
}

// A controller that answers within the tick: one read per tick, as without the timeout.
TEST(LineTiming, APromptControllerGetsOneReadPerTick) {
    const LineRun run = RunLine(0, 10'000 * kMs);
    EXPECT_EQ(run.reads, run.ticks);
    EXPECT_EQ(run.reads, 20);
}

// One reply lost: the read is asked again after its timeout, and from then on every reply,
// the next block's first of all, is stored as it comes.
TEST(LineTiming, AfterASingleLostReplyTheNextRepliesAreStoredAtOnce) {
    for (int lost : {3, 4, 5}) {
        SCOPED_TRACE(lost);
        const LineRun run = RunLine(20, 12'000 * kMs, {lost});
        EXPECT_EQ(run.wrongBlock, 0);
        ASSERT_GE(run.verdictsAfterLoss.size(), 10u);
        for (int stored : run.verdictsAfterLoss)
            EXPECT_EQ(stored, 1);
    }
}

} // namespace
