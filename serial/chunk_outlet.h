#pragma once
#include "serial/silence_chunker.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tc {

// Chunks on their way from a link's I/O thread to the thread that owns the link, at most this
// many and this many bytes at a time; a chunk that would go beyond is dropped and counted.
inline constexpr int kBacklogChunks = 32;
inline constexpr std::size_t kBacklogBytes = 64 * 1024;
// Bytes that keep coming without the silence that ends a chunk are handed on as one chunk
// (its first kMaxChunkBytes) at least this often; the rest of them are counted as dropped.
inline constexpr int64_t kStrayRunUs = 250'000;

// What was dropped since it was last asked.
struct DroppedBytes {
    uint64_t chunks = 0;
    uint64_t bytes = 0;
    bool any() const { return chunks != 0 || bytes != 0; }
};

// The bound between the two threads. admit and drop run on the I/O thread, taken and
// takeDropped on the owning thread; all may run at once.
//
// Worked example (bounds 32 chunks, 64 KiB): the owning thread is busy for a second while a
// device server sends 2048-byte chunks: 32 are admitted, every further one is dropped, and
// the first chunk the owning thread takes afterwards comes with "dropped n chunks, n x 2048
// bytes".
class ChunkBacklog {
  public:
    ChunkBacklog() = default;
    ChunkBacklog(int maxChunks, std::size_t maxBytes);

    // A chunk of size bytes wants to go: true (and counted as under way) when it fits.
    bool admit(std::size_t size);
    // Bytes the I/O side dropped itself (a run of stray bytes cut to one chunk).
    void drop(uint64_t chunks, uint64_t bytes);
    // A chunk admitted earlier has reached the owning thread.
    void taken(std::size_t size);
    // What was dropped since the last call, and zero from now on.
    DroppedBytes takeDropped();
    // Whether the I/O side is to tell the owning thread of drops now: true once after a drop
    // until the owning thread has taken them (so one notice at a time is under way).
    bool noticeDue();

    int chunksUnderWay() const { return m_chunks.load(); }
    std::size_t bytesUnderWay() const { return m_bytes.load(); }

  private:
    int m_maxChunks = kBacklogChunks;
    std::size_t m_maxBytes = kBacklogBytes;
    std::atomic<int> m_chunks{0};
    std::atomic<std::size_t> m_bytes{0};
    std::atomic<uint64_t> m_droppedChunks{0};
    std::atomic<uint64_t> m_droppedBytes{0};
    std::atomic<bool> m_noticeUnderWay{false};
};

// Between a link's chunker and its backlog, on the I/O thread: a chunk the chunker cut at its
// size bound (a stream without silence) is handed on at once and opens a run; the chunks that
// follow within kStrayRunUs of the run's start, up to and including the one that ends in
// silence, are dropped and counted. A chunk that comes later, or after a request went out
// (cut), is handed on again. Every other chunk passes as it is. Times are parameters
// (LineClockUs() domain).
//
// Worked example (garbage at 1 MB/s, cut every 2048 bytes): the chunk of t = 0 is handed on,
// the 121 that follow until t = 250 ms are counted (247,808 bytes), the one of t = 250 ms is
// handed on again: four chunks a second reach the line instead of 488, and a reply at the
// start of a long burst is not kept waiting.
class ChunkOutlet {
  public:
    using Chunk = SilenceChunker::Chunk;

    explicit ChunkOutlet(ChunkBacklog *backlog, std::size_t fullSize = kMaxChunkBytes,
                         int64_t runUs = kStrayRunUs);

    // A chunk the chunker closed: whether it is to be handed on (else it was counted).
    bool pass(const Chunk &chunk);
    // A request is going out: what comes next is handed on.
    void cut() { m_inRun = false; }
    bool inRun() const { return m_inRun; }
    void reset() { m_inRun = false; }

  private:
    ChunkBacklog *m_backlog;
    std::size_t m_fullSize;
    int64_t m_runUs;
    bool m_inRun = false;
    int64_t m_runFromUs = 0;
};

} // namespace tc
