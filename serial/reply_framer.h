#pragma once
#include "serial/silence_chunker.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tc {

// Cuts the bytes of a stream (a TCP connection to a serial device server) into the chunks the
// line master expects. A stream keeps no gaps: one TCP segment may carry half a reply, or the
// end of one reply and the start of the next, and a device server may hold bytes before it
// sends them. So a chunk ends by the silence rule of SilenceChunker or as soon as it holds
// the reply the request last sent asks for, whichever comes first:
//   read of n registers (0x03, 0x04)   5 + 2n bytes
//   write (0x05, 0x06, 0x0F, 0x10)     8 bytes (the echo or its confirmation)
//   any reply with the exception bit   5 bytes (seen from its second byte)
// Only the first chunk after expectReplyTo is cut by length; bytes behind it, and everything
// when the request's reply has no known length, go by silence alone. An adapter that echoes
// the line puts the read request itself ahead of its answer: a chunk that begins with the
// read request's 8 bytes is cut at 8 more (a write's echo is its answer, so it is not).
//
// Worked example (read of 20 registers, 45 bytes): 1 byte at t = 0, 30 at t = 2 ms, 14 at
// t = 3 ms: poll(3 ms) returns the 45-byte chunk stamped t = 0, without waiting 100 ms.
class ReplyFramer {
  public:
    using Chunk = SilenceChunker::Chunk;

    ReplyFramer();
    ReplyFramer(int64_t silenceUs, std::size_t maxBytes);

    // The RTU request just sent (station, function, data, CRC).
    void expectReplyTo(const uint8_t *request, std::size_t length);
    // The length the next chunk is cut at, 0 when none is expected.
    std::size_t expectedLength() const { return m_expected; }
    // On a serial line (settleUs the line's inter-frame silence), a chunk that reaches its
    // length is closed only when its CRC holds and no byte follows within settleUs: a reply
    // too long or garbled ends by the silence, as if its length were not known. 0 (a stream):
    // cut at its length at once.
    void setSettleUs(int64_t settleUs) { m_settleUs = settleUs; }

    void feed(const uint8_t *bytes, std::size_t count, int64_t nowUs);
    std::vector<Chunk> poll(int64_t nowUs);
    bool hasOpenChunk() const { return !m_open.bytes.empty(); }
    int64_t deadlineUs() const { return m_lastByteUs + openSilenceUs(); }
    void reset();

  private:
    void append(uint8_t byte, int64_t nowUs);
    std::size_t cutLength(std::size_t *front = nullptr) const;
    int64_t openSilenceUs() const;
    void closeOpenChunk();

    int64_t m_silenceUs;
    std::size_t m_maxBytes;
    std::size_t m_expected = 0;
    int64_t m_settleUs = 0;
    bool m_whole = false; // the open chunk is a sound reply at its length
    // The read request whose own echo may stand at the chunk's front (empty: none).
    std::vector<uint8_t> m_request;
    Chunk m_open;
    int64_t m_lastByteUs = 0;
    std::deque<Chunk> m_done;
};

// The length of the normal reply to an RTU request, 0 when the function's reply has no fixed
// length this panel knows.
std::size_t ExpectedReplyLength(const uint8_t *request, std::size_t length);
inline constexpr std::size_t kExceptionReplyLength = 5;

} // namespace tc
