#pragma once
#include "modbus/frames.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tc {

enum class RequestKind { Read, Write };

// One request as it was handed to the line.
struct LoggedRequest {
    int64_t sentUs = 0; // LineClockUs() when it was handed over
    RequestKind kind = RequestKind::Read;
    int block = 0; // for a read: 0, 1 or 2
    RequestFrame frame{};
    bool answered = false; // a chunk has been taken as its answer (NoteAnswer)
};

// The last few requests the panel handed to the line, so that a received chunk can be
// matched to the request it answers by time: the serial adapter stamps the chunk's first
// byte with the same clock. A reply cannot begin before its request went out, so the
// request a chunk answers is the newest one handed over before its first byte.
class RequestLog {
  public:
    static constexpr int kCapacity = 8;

    void NoteRead(int64_t sentUs, int block, const RequestFrame &frame);
    void NoteWrite(int64_t sentUs, const RequestFrame &frame);

    // The newest request handed over strictly before firstByteUs; none when every request
    // kept is as new as the chunk or newer, or nothing was sent yet.
    std::optional<LoggedRequest> Lookup(int64_t firstByteUs) const;

    // Marks the request a chunk whose first byte came at firstByteUs is taken to answer: the
    // newest one handed over before it (Lookup).
    void NoteAnswer(int64_t firstByteUs);

    // Whether a read of a block other than `block`, handed over within windowUs before
    // firstByteUs, is still waiting for its answer: a chunk then may be that late answer
    // rather than the answer to the newest request. Block 0 asked at 0 ms and answered
    // 1200 ms late looks, by time alone, like the answer to block 1 asked at 1000 ms.
    bool OtherBlockAwaiting(int64_t firstByteUs, int block, int64_t windowUs) const;

    // The request handed over last (an adapter that echoes the line sends it back to us).
    std::optional<LoggedRequest> LastSent() const;
    // The write request handed over last.
    std::optional<LoggedRequest> LastWrite() const;

  private:
    void Note(const LoggedRequest &request);

    std::array<LoggedRequest, kCapacity> m_entries{};
    int m_count = 0; // entries in use, at most kCapacity
    int m_next = 0;  // slot the next request goes to; the oldest once the ring is full
    std::optional<LoggedRequest> m_lastWrite;
};

} // namespace tc
