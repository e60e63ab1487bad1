#pragma once
#include "monitor/display_update.h"
#include "monitor/reply_check.h"
#include "monitor/request_log.h"
#include "monitor/shared_state.h"

#include <QLocale>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tc {

// How long after its request an answer may still come: late answers come up to 1.5 s after
// their request, with room for the chunk's 100 ms silence.
inline constexpr int64_t kLateAnswerWindowUs = 2'000'000;

// What the panel knows about a chunk besides its bytes.
struct ChunkContext {
    std::optional<uint8_t> station;  // StationFromText of the address list; none: no station
    int64_t firstByteUs = 0;         // LineClockUs() of the chunk's first byte
    RequestLog *log = nullptr;       // requests handed to the line; null: none kept
};

// How a chunk was taken.
enum class ChunkVerdict {
    Decoded,      // a reply for the block PollWindow names: stored and shown
    WriteEcho,    // the controller's echo of the pending write: the flag is cleared
    BadWriteEcho, // some other chunk while a write was pending: flag cleared, link dark
    Refused,      // not a read reply from our station (see status): link dark
    LateReply,    // a sound reply to an older request (another block, or a released write)
    OwnRequest,   // only our own read request sent back by an echoing adapter (or no bytes)
};

struct DecodeOutcome {
    std::vector<TextUpdate> texts;
    std::vector<LampUpdate> lamps;
    LinkLamp link = LinkLamp::Unchanged;
    ChunkVerdict verdict = ChunkVerdict::Refused;
    ReplyStatus status = ReplyStatus::TooShort; // the acceptance test's result, when it ran
    int block = -1;                  // Decoded: the block stored
    bool adapterEchoSkipped = false; // our own request at the chunk's front was skipped
    std::optional<int64_t> requestSentUs; // the request the chunk was matched to, if any
};

// Handles one received chunk (the window holds its 200 ms before calling this):
// 1. Copies at most the first 256 bytes into ReceiveBuffer (the rest of a longer chunk is
//    dropped) and zeroes the buffer behind them.
// 2. An echoing adapter returns our own request ahead of the answer: a chunk that begins
//    with the request sent last and goes on past it has those 8 bytes skipped. A chunk that
//    is nothing but our last read request changes nothing (OwnRequest); one that is nothing
//    but our last write request is the controller's echo, whose bytes are the same.
// 3. WritePending set: the chunk ends the wait whatever it holds. Exactly the 8-byte echo of
//    the write sent since the flag was set leaves the link lamp alone; anything else (an
//    exception reply, garbage, a late read reply) darkens it as a failed reply would.
// 4. Memo13 shows byte 0 x 256 + byte 1, unsigned.
// 5. CheckReadReply with the chosen station; any refusal darkens the link lamp and stores
//    nothing.
// 6. A sound reply whose first byte came after a request other than the read of PollWindow's
//    block (a late answer to the previous block, or an answer after a released write) is
//    stored nowhere and leaves WindowServed alone; the link lamp is lit all the same, as the
//    controller does answer. So is a sound reply while WindowServed is set (the block was
//    answered already: a second reply before the next request is a duplicate or a late
//    answer), and one that may be the late answer to a read of another block still waiting
//    for its answer (kLateAnswerWindowUs). With no logged request older than the chunk, the
//    chunk is taken as the answer to PollWindow's block. Every chunk is noted in the log as
//    the answer to the newest request before it.
// 7. Otherwise: link lamp lit, the block stored and shown (DecodeBlock), WindowServed set.
// 8. ReceiveBuffer is zeroed.
DecodeOutcome HandleChunk(SharedState &s, const uint8_t *data, size_t n, const ChunkContext &ctx,
                          const QLocale &locale);

} // namespace tc
