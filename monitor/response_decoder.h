#pragma once
#include "monitor/link_lamp.h"
#include "monitor/reply_check.h"
#include "monitor/request_log.h"
#include "monitor/shared_state.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tc {

// What the panel knows about a chunk besides its bytes.
struct ChunkContext {
    std::optional<uint8_t> station; // StationFromText of the address list; none: no station
    int64_t firstByteUs = 0;        // LineClockUs() of the chunk's first byte
    RequestLog *log = nullptr;      // requests handed to the line; null: none kept
};

// How a chunk was taken.
enum class ChunkVerdict {
    Decoded,      // a reply to the read it answers: stored and shown as that read's block
    WriteEcho,    // the controller's echo of the pending write: the flag is cleared
    BadWriteEcho, // some other chunk while a write was pending: flag cleared, link dark
    Refused,      // not a read reply from our station (see status): link dark
    LateReply,    // a sound reply that answers no read on the line: a second answer, one
                  // after a write, one that may be an earlier read's late answer (link lit),
                  // or one that began after its read's timeout (link dark)
    OwnRequest,   // only our own read request sent back by an echoing adapter (or no bytes)
};

// What a chunk changed, as values. The window's texts are made from these and the register
// image by the text layer beside it; a view without widgets reads the same facts as numbers.
struct DecodeOutcome {
    // LastReply's value, byte 0 x 256 + byte 1 unsigned, for every chunk that got that far
    // (step 4 below); none for our own request, a write's echo or what ended a pending write.
    std::optional<uint16_t> lastReply;
    // Decoded block 2 that ended the doubt about the decimal point: block 1's decimal-point
    // copies were just worked out again with it.
    bool decimalPointRefreshed = false;
    // Decoded while the decimal point is in doubt: the values that depend on it (PV, SV, S1..S8)
    // are held back, so a Display keeps what it showed.
    bool decimalPointHeld = false;
    LinkLamp link = LinkLamp::Unchanged;
    ChunkVerdict verdict = ChunkVerdict::Refused;
    ReplyStatus status = ReplyStatus::TooShort; // the acceptance test's result, when it ran
    int block = -1;                       // Decoded: the block stored; LateReply: the block of the
                                          // read it answers, when that is a read
    bool adapterEchoSkipped = false;      // our own request at the chunk's front was skipped
    std::optional<int64_t> requestSentUs; // the request the chunk answers, if any
};

// Handles one received chunk (the window holds its 200 ms before calling this):
// 1. Copies at most the first 256 bytes into ReceiveBuffer (the rest of a longer chunk is
//    dropped) and zeroes the buffer behind them.
// 2. An echoing adapter returns our own request ahead of the answer: a chunk that begins
//    with the request sent last and goes on past it has those 8 bytes skipped. A chunk that
//    is nothing but our last read request changes nothing (OwnRequest); one that is nothing
//    but our last write request is the controller's echo, whose bytes are the same.
// 3. WritePending set and the chunk answers the write (RequestLog::Match says Write: the
//    newest request before its first byte is the write; without a log, any chunk): the chunk
//    ends the wait whatever it holds, except a sound read reply, which is a read's late answer
//    (step 6) while the echo may still come. Exactly the 8-byte echo of the write sent since
//    the flag was set leaves the link lamp alone; anything else (an exception reply, garbage)
//    darkens it as a failed reply would. A chunk that answers a read made before the write
//    went out is that read's, whatever the flag says.
// 4. LastReply takes byte 0 x 256 + byte 1, unsigned.
// 5. CheckReadReply with the chosen station; any refusal darkens the link lamp and stores
//    nothing.
// 6. Which request it answers (RequestLog::Match on its first byte's time): the read on the
//    line, normally. A sound reply that answers no read on the line is stored nowhere and
//    leaves WindowServed alone (LateReply): a second answer to a read already answered, an
//    answer after a write, or one that may be the late answer of an earlier read of another
//    block keep the link lamp lit, as the controller does answer; one whose first byte came
//    after its read's response timeout, once another request went out, darkens it. With no
//    logged request older than the chunk, it answers PollWindow's block unless WindowServed
//    is set already. Every chunk but our own request is noted in the log as the answer to
//    the request it answers.
// 7. Otherwise: link lamp lit, the read's block stored (StoreBlock), the count of missed reads
//    cleared, and WindowServed set when that block is the one PollWindow names. A block 2 while
//    the decimal point is in doubt ends the doubt and refreshes block 1's decimal-point copies;
//    any other block in doubt has its decimal-point values held back.
// 8. ReceiveBuffer is zeroed.
DecodeOutcome HandleChunk(SharedState &s, const uint8_t *data, size_t n, const ChunkContext &ctx);

} // namespace tc
