#pragma once
#include "controller/link_lamp.h"
#include "controller/shared_state.h"
#include "line/line_request.h"
#include "line/reply_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tc {

// How a chunk was taken.
enum class ChunkVerdict {
    Decoded,      // the answer to a poll read: stored and shown as that read's block
    WriteEcho,    // the exact echo of the write on the line: the write is confirmed
    BadWriteEcho, // another answer to the write on the line (an exception, garbage): link dark
    Refused,      // not a sound answer to the read on the line (see status): link dark
    LateReply,    // a sound read reply that answers no request on the line: one that began
                  // before the request went out, or while a write waited for its echo (link
                  // lit), or after its read's timeout (link dark)
    OwnRequest,   // only our own read request sent back by an echoing adapter
    JobReply,     // the answer to a read of a job (backup, read-back, program window)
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
    // The scaled copies now carry another decimal point than before this chunk.
    bool scaledDecimalPointChanged = false;
    LinkLamp link = LinkLamp::Unchanged;
    ChunkVerdict verdict = ChunkVerdict::Refused;
    ReplyStatus status = ReplyStatus::TooShort; // the acceptance test's result, when it ran
    int block = -1;                       // Decoded: the block stored; LateReply: the block of the
                                          // read it answers, when that is a read
    bool adapterEchoSkipped = false;      // our own request at the chunk's front was skipped
    std::optional<int64_t> requestSentUs; // the request the chunk answers, if any
};

// The outcome of a poll read of block (the line master checked the reply against the request:
// station, exception bit, function, byte count, length, CRC):
// 1. Copies at most the first 256 bytes of the reply into ReceiveBuffer (the rest of a longer
//    chunk is dropped) and zeroes the buffer behind them.
// 2. LastReply takes byte 0 x 256 + byte 1, unsigned (beyond the chunk the buffer holds zeros,
//    so a 1-byte chunk gives byte 0 x 256).
// 3. Refused or an exception: link lamp dark, nothing stored (status says why).
// 4. Answered: link lamp lit, the block stored (StoreBlock), the count of missed reads cleared,
//    and WindowServed set when that block is the one PollWindow names. A block 2 while the
//    decimal point is in doubt ends the doubt and refreshes block 1's decimal-point copies;
//    any other block in doubt has its decimal-point values held back.
// 5. ReceiveBuffer is zeroed.
// Late answers. A read given up (NoAnswer) may still be answered after the next read is on the
// line, as a controller behind a radio link answers every read 1.2 s late; such an answer is
// expected from the read's timeout up to kLateAnswerLimitUs after it went out, and the read
// is noted in LateDoubts. An answer whose first byte falls in the late window of a doubtful
// read of another block may be that read's and is not stored (LateReply, link lit, block: the
// doubtful read's). One in the late window of a doubtful read of its own block is stored (the
// values are right either way) and the doubt passes to this read, whose own answer may still
// come. A stored answer whose first byte came before a doubtful read's window opened settles
// it: a controller answers in the order it is asked.
// Worked example, a controller 1.9 s late: read A of block 0 at 0 s is given up at 1.0 s and
// asked again (A') at 1.0 s. A's answer begins at 1.9 s, inside A's window (1.0 to 2.0 s):
// stored as block 0, and A' is now in doubt. Block 1 is asked at 2.5 s; A''s answer begins at
// 2.9 s, inside A''s window (2.0 to 3.0 s): not stored as block 1.
// No answer notes the doubt; a cancelled read changes nothing.
inline constexpr int64_t kLateAnswerLimitUs = 2'000'000;
DecodeOutcome TakePollReply(SharedState &s, int block, const LineOutcome &outcome);

// Forgets the reads in doubt (another station, another port).
void ForgetLateDoubts(SharedState &s);

// A chunk no request took (ChunkFate), checked as a read reply from station: our own request
// alone changes nothing (OwnRequest); otherwise LastReply as in 2., and a refusal darkens the
// link lamp (Refused) while a sound reply is stored nowhere (LateReply; the lamp lit, or dark
// when it came after its read's timeout).
DecodeOutcome TakeUnclaimedChunk(SharedState &s, const uint8_t *data, size_t n,
                                 std::optional<uint8_t> station, ChunkFate fate);

// The read-reply status a line outcome stands for.
ReplyStatus StatusOf(const LineOutcome &outcome);

} // namespace tc
