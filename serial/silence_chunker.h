#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tc {

// A chunk ends after this much silence on the line, or at this many bytes.
inline constexpr int kChunkSilenceMs = 100;
inline constexpr int kMaxChunkBytes = 2048;

// Cuts a stream of received bytes into chunks the way the panel expects them: a chunk is the
// bytes that arrived until a silence of kChunkSilenceMs passed without a byte, at most
// kMaxChunkBytes long. Times are parameters (microseconds, LineClockUs() domain), so the class
// needs no clock and no thread of its own.
//
// Worked example (silence 100 ms): 45 bytes at t = 0 ms, 45 more at t = 50 ms, nothing after:
// poll(149 ms) returns nothing, poll(150 ms) returns one chunk of 90 bytes stamped t = 0.
class SilenceChunker {
  public:
    struct Chunk {
        std::vector<uint8_t> bytes;
        int64_t firstByteUs = 0;
    };

    SilenceChunker();
    SilenceChunker(int64_t silenceUs, std::size_t maxBytes);

    // Bytes that arrived at nowUs. A chunk that already had its silence is closed first; a chunk
    // that reaches the size limit is closed at once and the rest starts a new one.
    void feed(const uint8_t *bytes, std::size_t count, int64_t nowUs);

    // Every chunk completed by nowUs, oldest first; the open chunk stays open while its
    // silence has not yet passed.
    std::vector<Chunk> poll(int64_t nowUs);

    // True while bytes wait for their silence to end.
    bool hasOpenChunk() const { return !m_open.bytes.empty(); }

    // When the open chunk completes if no further byte comes (only with hasOpenChunk()).
    int64_t deadlineUs() const { return m_lastByteUs + m_silenceUs; }

    // Drops everything held, open and completed.
    void reset();

  private:
    void closeOpenChunk();

    int64_t m_silenceUs;
    std::size_t m_maxBytes;
    Chunk m_open;
    int64_t m_lastByteUs = 0;
    std::deque<Chunk> m_done;
};

} // namespace tc
