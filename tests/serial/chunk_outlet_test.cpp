// The bound between a link's I/O thread and its owner: a stream without silence is handed on
// as one chunk per run, and what waits between the threads is bounded in chunks and bytes.
#include "serial/chunk_outlet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int64_t kMs = 1000;

tc::ChunkOutlet::Chunk ChunkOf(std::size_t size, int64_t atMs) {
    tc::ChunkOutlet::Chunk c;
    c.bytes.assign(size, 0x55);
    c.firstByteUs = atMs * kMs;
    return c;
}

struct OutletCase {
    const char *what;
    std::vector<std::size_t> sizes; // chunks the chunker closed, 10 ms apart from t = 0
    int cutBefore;                  // a request goes out before this chunk (-1: none)
    std::vector<std::size_t> handedOn;
    uint64_t droppedChunks;
    uint64_t droppedBytes;
};

// Full chunks are 2048 bytes; a run lasts 250 ms from its first chunk.
const OutletCase kOutletCases[] = {
    {"short chunks pass as they are", {8, 45, 8}, -1, {8, 45, 8}, 0, 0},
    {"a full chunk passes at once; the rest of its run, to its short end, is counted",
     {2048, 2048, 2048, 100, 8},
     -1,
     {2048, 8},
     3, 2 * 2048 + 100},
    {"a request going out ends the run", {2048, 2048, 45, 2048}, 2, {2048, 45, 2048}, 1, 2048},
    {"a stream of 1 s gives four chunks, not a hundred",
     std::vector<std::size_t>(100, 2048),
     -1,
     {2048, 2048, 2048, 2048},
     96, 96 * 2048},
};

TEST(ChunkOutlet, AStreamWithoutSilenceIsHandedOnAsOneChunkPerRun) {
    for (const OutletCase &c : kOutletCases) {
        SCOPED_TRACE(c.what);
        tc::ChunkBacklog backlog;
        tc::ChunkOutlet outlet(&backlog);
        std::vector<std::size_t> sizes;
        int64_t at = 0;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            if (int(i) == c.cutBefore)
                outlet.cut();
            if (outlet.pass(ChunkOf(c.sizes[i], at)))
                sizes.push_back(c.sizes[i]);
            at += 10;
        }
        EXPECT_EQ(sizes, c.handedOn);
        const tc::DroppedBytes d = backlog.takeDropped();
        EXPECT_EQ(d.chunks, c.droppedChunks);
        EXPECT_EQ(d.bytes, c.droppedBytes);
    }
}

TEST(ChunkBacklog, AdmitsUpToItsBoundsAndCountsWhatItDrops) {
    tc::ChunkBacklog backlog(3, 5000);
    EXPECT_TRUE(backlog.admit(2048));
    EXPECT_TRUE(backlog.admit(2048));
    EXPECT_FALSE(backlog.admit(2048)) << "6144 bytes would exceed 5000";
    EXPECT_TRUE(backlog.admit(100));
    EXPECT_FALSE(backlog.admit(1)) << "a fourth chunk would exceed 3";
    EXPECT_EQ(backlog.chunksUnderWay(), 3);
    EXPECT_EQ(backlog.bytesUnderWay(), 4196u);
    EXPECT_TRUE(backlog.noticeDue());
    EXPECT_FALSE(backlog.noticeDue()) << "one notice at a time is under way";
    tc::DroppedBytes d = backlog.takeDropped();
    EXPECT_EQ(d.chunks, 2u);
    EXPECT_EQ(d.bytes, 2049u);
    EXPECT_FALSE(backlog.takeDropped().any()) << "each drop is told once";
    EXPECT_FALSE(backlog.noticeDue());
    backlog.drop(1, 10);
    EXPECT_TRUE(backlog.noticeDue()) << "a drop after the last was taken is noticed again";
    backlog.taken(2048);
    EXPECT_TRUE(backlog.admit(2048));
    EXPECT_EQ(backlog.chunksUnderWay(), 3);
}

} // namespace
