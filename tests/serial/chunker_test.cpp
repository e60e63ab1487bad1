/*
 * Drives the chunker with a clock made of plain numbers, so no device and no real waiting are
 * involved. FeedAll() replays a table row's bursts, calling poll() before every feed() and once at
 * the end, and gathers the chunks that poll() hands out. The table test then checks sizes,
 * first-byte times and that the joined bytes equal those fed. Two further tests drive the chunker
 * directly, for zero bytes and for its deadline and reset().
 */
#include "serial/serial_link.h"
#include "serial/silence_chunker.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Microseconds in a millisecond: the tables are written in milliseconds, while the chunker takes
// and reports microseconds.
constexpr int64_t kMs = 1000;

struct Burst {
    int64_t atMs;
    size_t count;
};

struct ChunkerCase {
    const char *what;
    std::vector<Burst> bursts;
    // An absolute time on the same scale as atMs, not a delay. A last burst at 150 needs 250 here
    // for its 100 ms of silence to be over.
    int64_t pollAtMs; // after the last burst
    std::vector<size_t> sizes;
    // Runs parallel to sizes and must have as many entries, because the check loop reads both with
    // the same index.
    std::vector<int64_t> firstMs;
};

// Feeds the bursts (bytes numbered 0, 1, 2 ... modulo 256, so zero bytes occur), polling in
// between as the I/O thread would, and returns every chunk in order.
std::vector<tc::SilenceChunker::Chunk> FeedAll(const ChunkerCase &c, std::vector<uint8_t> *fed) {
    tc::SilenceChunker chunker;
    std::vector<tc::SilenceChunker::Chunk> out;
    auto take = [&out](std::vector<tc::SilenceChunker::Chunk> v) {
        for (auto &ch : v)
            out.push_back(std::move(ch));
    };
    for (const Burst &b : c.bursts) {
        // Polling must come before the feed at the same instant. With bursts at 0 and 100 ms, this
        // poll closes the first chunk before the second burst could join it.
        take(chunker.poll(b.atMs * kMs));
        std::vector<uint8_t> bytes(b.count);
        for (size_t i = 0; i < b.count; ++i)
            bytes[i] = uint8_t(fed->size() + i);
        // Appended only after the loop above, which numbers the bytes from the size fed so far.
        // The count thus runs on across bursts, and a lost or swapped byte shows up in the
        // comparison.
        fed->insert(fed->end(), bytes.begin(), bytes.end());
        chunker.feed(bytes.data(), bytes.size(), b.atMs * kMs);
    }
    take(chunker.poll(c.pollAtMs * kMs));
    return out;
}

TEST(SilenceChunker, CutsBurstsAtSilenceAndSize) {
    // Trace of the 2049-byte row: 2048 bytes fill one chunk and one byte stays open, stamped 0.
    // The 10 bytes at 30 ms join it, making 11, and the poll at 300 closes it. The last 5 bytes
    // start a chunk at 300, which the poll at 400 closes.
    const ChunkerCase cases[] = {
        {"one 45-byte reply",                   {{0, 45}},                             100,  {45},          {0}     },
        {"reply in pieces 50 ms apart",         {{0, 20}, {50, 25}},                   150,  {45},          {0}     },
        {"two replies 150 ms apart",            {{0, 45}, {150, 45}},                  250,  {45, 45},      {0, 150}},
        {"gap of exactly the silence",          {{0, 8}, {100, 8}},                    200,  {8, 8},        {0, 100}},
        {"4096 bytes at once",                  {{0, 4096}},                           100,  {2048, 2048},  {0, 0}  },
        {"2049 bytes, then more after a pause",
         {{0, 2049}, {30, 10}, {300, 5}},
         400,                                                                                {2048, 11, 5},
         {0, 0, 300}                                                                                                },
        {"byte every 99 ms stays one chunk",    {{0, 1}, {99, 1}, {198, 1}, {297, 1}}, 397,  {4},           {0}     },
        {"silence not over yet",                {{0, 45}},                             99,   {},            {}      },
        {"late poll closes it once",            {{10, 45}},                            5000, {45},          {10}    },
    };
    for (const ChunkerCase &c : cases) {
        std::vector<uint8_t> fed;
        const auto chunks = FeedAll(c, &fed);
        // Must stop the test on a mismatch, since the loop below indexes sizes and firstMs by
        // chunk number.
        ASSERT_EQ(chunks.size(), c.sizes.size()) << c.what;
        std::vector<uint8_t> got;
        for (size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].bytes.size(), c.sizes[i]) << c.what << " chunk " << i;
            EXPECT_EQ(chunks[i].firstByteUs, c.firstMs[i] * kMs) << c.what << " chunk " << i;
            got.insert(got.end(), chunks[i].bytes.begin(), chunks[i].bytes.end());
        }
        // A row that expects no chunk has fed bytes that are still held back, so input and output
        // differ there by design.
        if (!c.sizes.empty()) {
            EXPECT_EQ(got, fed) << c.what << ": bytes in must equal bytes out, in order";
        }
    }
}

TEST(SilenceChunker, DeliversZeroBytesLikeAnyOther) {
    tc::SilenceChunker chunker;
    // Code that took a zero for the end of the data would deliver only the first two of these
    // seven bytes.
    const uint8_t reply[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x12};
    chunker.feed(reply, sizeof reply, 0);
    const auto chunks = chunker.poll(100 * kMs);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].bytes, std::vector<uint8_t>(reply, reply + sizeof reply));
}

TEST(SilenceChunker, ReportsItsDeadlineAndForgetsOnReset) {
    tc::SilenceChunker chunker;
    EXPECT_FALSE(chunker.hasOpenChunk());
    const uint8_t b[] = {1, 2, 3};
    chunker.feed(b, 3, 1000 * kMs);
    chunker.feed(b, 3, 1040 * kMs);
    ASSERT_TRUE(chunker.hasOpenChunk());
    // The silence counts from the last byte, not the first.
    EXPECT_EQ(chunker.deadlineUs(), (1040 + tc::kChunkSilenceMs) * kMs);
    chunker.feed(b, 0, 1050 * kMs); // an empty read is no byte
    EXPECT_EQ(chunker.deadlineUs(), (1040 + tc::kChunkSilenceMs) * kMs);

    // Arrives before the deadline of 1140 ms, so a chunk is still open when reset() is called. The
    // poll at 9000 ms is far past any deadline and would deliver whatever had survived.
    chunker.feed(b, 3, 1100 * kMs);
    chunker.reset();
    EXPECT_FALSE(chunker.hasOpenChunk());
    EXPECT_TRUE(chunker.poll(9000 * kMs).empty());
}

} // namespace
