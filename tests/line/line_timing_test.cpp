// The poll tick and a real line master on one clock against a controller that answers every
// read a fixed time late, each answer on its own (a slow instrument, or a radio link that
// carries the next read while the previous answer is still on its way). Times follow the
// panel at 9600 baud: a read reaches the controller 12 ms after it is handed over, a reply's
// chunk is delivered 150 ms after its first byte (45 bytes and the 100 ms silence), and the
// line master then holds it 200 ms before it handles it; ticks fall on a 500 ms grid, and a
// tick due while the line is held runs once when it is free. The read on the line is given
// up by the tick once its response timeout has passed, or by the line master's own timer
// 150 ms after it.
//
// The run keeps its own clock: the line master compares a chunk's first byte only with the
// sending of the request on the line, so each time is handed to it as an offset from that.
// Replies at or over the timeout are judged against earlier reads as well (late answers), on
// the line's real clock: ReplyDelay (tests/e2e) checks those against the simulator.
#include "controller/poll_line.h"
#include "controller/reply_frames.h"
#include "controller/response_decoder.h"
#include "line/poll_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <set>

using namespace monitor_test;

namespace {

constexpr int64_t kMs = 1000;
constexpr int64_t kNever = INT64_MAX;

struct Reply {
    int64_t firstByteUs;
    int block; // of the read it answers
};

struct LineRun {
    std::array<int, 3> stored{}; // replies stored, per block
    int wrongBlock = 0;          // replies stored as a block they do not answer
    int reads = 0;
    int ticks = 0;
    int notStored = 0;                  // sound replies stored nowhere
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
    PollLine p(s);
    LineRun run;
    std::deque<Reply> replies;
    int64_t nextTickUs = 500 * kMs;
    int64_t freeUs = 0; // the line is held until then
    int lostAt = -1;
    uint64_t pollId = 0;
    int64_t pollSentUs = 0;
    const auto pollOnLine = [&] { return pollId != 0 && p.line.pending(pollId); };
    // The line master's clock for a time of the run, while the poll read is on the line.
    const auto lineUs = [&](int64_t runUs) {
        return pollOnLine() ? p.line.onLineSentUs() + (runUs - pollSentUs) : tc::LineClockUs();
    };
    while (true) {
        const int64_t tickAt = std::max(nextTickUs, freeUs);
        const int64_t chunkAt =
            replies.empty() ? kNever : std::max(replies.front().firstByteUs + 150 * kMs, freeUs);
        const int64_t timerAt =
            pollOnLine() ? std::max(pollSentUs + tc::kResponseTimeoutUs + 150 * kMs, freeUs)
                         : kNever;
        const int64_t now = std::min({tickAt, chunkAt, timerAt});
        if (now > durationUs)
            break;
        if (now == chunkAt) {
            const Reply reply = replies.front();
            replies.pop_front();
            freeUs = now + 200 * kMs;
            const size_t pollsBefore = p.polls.size();
            p.ReceiveAt(BlockReply(reply.block), lineUs(reply.firstByteUs));
            bool stored = false;
            for (size_t k = pollsBefore; k < p.polls.size(); ++k) {
                const tc::DecodeOutcome &out = p.polls[k].out;
                if (out.verdict != tc::ChunkVerdict::Decoded)
                    continue;
                stored = true;
                ++run.stored[static_cast<size_t>(out.block)];
                if (out.block != reply.block)
                    ++run.wrongBlock;
            }
            if (!stored)
                ++run.notStored;
            if (lostAt >= 0)
                run.verdictsAfterLoss.push_back(stored ? 1 : 0);
            continue;
        }
        if (now == timerAt) {
            p.line.giveUpIfOverdue(pollId, lineUs(now));
            continue;
        }
        ++run.ticks;
        nextTickUs = (now / (500 * kMs) + 1) * 500 * kMs;
        if (pollOnLine())
            p.line.giveUpIfOverdue(pollId, lineUs(now));
        const tc::PollAction action = tc::PollTick(s, true, now, pollOnLine());
        freeUs = now + 5 * kMs; // the pause after a read
        if (!action.send)
            continue;
        pollSentUs = now + 10;
        pollId = p.Read(action.block);
        if (lostReads.count(run.reads))
            lostAt = run.reads;
        else
            replies.push_back({pollSentUs + (12 + delayMs) * kMs, action.block});
        ++run.reads;
    }
    return run;
}

// Delays under the timeout: every block is refreshed and each reply stored as its own block.
TEST(LineTiming, EveryReplyIsStoredAsTheBlockOfTheReadItAnswers) {
    struct Case {
        int delayMs;
        int minimumPerBlock; // replies stored per block in 30 s
    };
    const Case cases[] = {
        {0,   19},
        {300, 9 },
        {600, 9 },
        {900, 6 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.delayMs << " ms");
        const LineRun run = RunLine(c.delayMs, 30'000 * kMs);
        EXPECT_EQ(run.wrongBlock, 0);
        EXPECT_EQ(run.notStored, 0);
        for (int count : run.stored)
            EXPECT_GE(count, c.minimumPerBlock)
                << run.stored[0] << " " << run.stored[1] << " " << run.stored[2];
    }
}

// A controller that answers within the tick: one read per tick.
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
