#include "monitor/response_decoder.h"

#include <algorithm>
#include <cstring>

namespace tc {

namespace {

constexpr size_t kFrameSize = std::tuple_size_v<RequestFrame>;

bool StartsWith(const uint8_t *p, size_t n, const RequestFrame &frame) {
    return n >= kFrameSize && std::memcmp(p, frame.data(), kFrameSize) == 0;
}

// Bytes at the front of the chunk that are our own request sent back by the adapter.
size_t OwnRequestBytes(const uint8_t *p, size_t n, const RequestLog *log) {
    if (!log)
        return 0;
    const std::optional<LoggedRequest> last = log->LastSent();
    if (!last || !StartsWith(p, n, last->frame))
        return 0;
    if (n > kFrameSize || last->kind == RequestKind::Read)
        return kFrameSize;
    return 0; // exactly the write request: that is the controller's echo
}

bool IsEchoOfPendingWrite(const uint8_t *p, size_t n, const RequestLog *log, int64_t sinceUs) {
    if (!log || n != kFrameSize)
        return false;
    const std::optional<LoggedRequest> write = log->LastWrite();
    return write && write->sentUs >= sinceUs && StartsWith(p, n, write->frame);
}

// The block a sound read reply is stored as, or -1 when it answers no read on the line.
// Without a log, or before any logged request, it is PollWindow's block, once per request:
// with that block answered, a second reply before the next request is a duplicate.
int AnsweredBlock(const SharedState &s, const ChunkContext &ctx, const ChunkMatch &match) {
    if (!ctx.log || match.match == AnswerMatch::NoRequest)
        return s.WindowServed || s.PollWindow >= kBlockCount ? -1 : s.PollWindow;
    if (match.match == AnswerMatch::Read)
        return match.request->block;
    return -1;
}

void Examine(SharedState &s, const uint8_t *p, size_t n, const ChunkContext &ctx,
             const ChunkMatch &match, DecodeOutcome &out) {
    if (n == 0) {
        out.verdict = ChunkVerdict::OwnRequest;
        return;
    }

    // A chunk belongs to the request on the line when its first byte came in: only one that
    // began after the write went out ends the wait for its echo. A sound read reply then is a
    // read's late answer, not the echo; the echo may still come.
    const bool answersWrite = !ctx.log || match.match == AnswerMatch::Write;
    const bool lateReadReply =
        ctx.station && n >= kReadReplySize && CheckReadReply(p, n, *ctx.station) == ReplyStatus::Ok;
    if (s.WritePending && answersWrite && !(ctx.log && lateReadReply)) {
        const int64_t sinceUs = s.WritePendingSinceUs;
        s.WritePending = 0;
        s.WritePendingSinceUs = 0;
        if (IsEchoOfPendingWrite(p, n, ctx.log, sinceUs)) {
            out.verdict = ChunkVerdict::WriteEcho;
        } else {
            out.verdict = ChunkVerdict::BadWriteEcho;
            out.link = LinkLamp::Dark;
        }
        return;
    }

    // Beyond the chunk the buffer holds zeros, so a 1-byte chunk gives byte 0 x 256.
    out.lastReply = static_cast<uint16_t>(p[0] * 256 + p[1]);

    out.status = ctx.station ? CheckReadReply(p, n, *ctx.station) : ReplyStatus::WrongStation;
    if (out.status != ReplyStatus::Ok) {
        out.verdict = ChunkVerdict::Refused;
        out.link = LinkLamp::Dark;
        return;
    }

    out.link = LinkLamp::Lit;
    const int block = AnsweredBlock(s, ctx, match);
    if (block < 0) {
        out.verdict = ChunkVerdict::LateReply;
        if (match.match == AnswerMatch::TooLate)
            out.link = LinkLamp::Dark;
        if (match.request && match.request->kind == RequestKind::Read)
            out.block = match.request->block;
        return;
    }

    out.verdict = ChunkVerdict::Decoded;
    out.block = block;
    StoreBlock(s.RegisterImage, block, p);
    if (s.DecimalPointInDoubt && block == 2) {
        // The decimal point is known again: the copies of block 1 are worked out with it at
        // once, so that they are shown with the status of this block.
        s.DecimalPointInDoubt = 0;
        RefreshScaledCopies(s.RegisterImage, 1);
        out.decimalPointRefreshed = true;
    } else {
        // Until then a Display keeps the value it has rather than show one scaled with a
        // decimal point that may not be the controller's.
        out.decimalPointHeld = s.DecimalPointInDoubt != 0;
    }
    s.ReadsMissed = 0;
    if (block == s.PollWindow)
        s.WindowServed = 1;
}

} // namespace

DecodeOutcome HandleChunk(SharedState &s, const uint8_t *data, size_t n, const ChunkContext &ctx) {
    const size_t kept = std::min(n, static_cast<size_t>(kReceiveBufferSize));
    if (kept > 0)
        std::memcpy(s.ReceiveBuffer, data, kept);
    std::memset(s.ReceiveBuffer + kept, 0, kReceiveBufferSize - kept);

    const size_t skip = OwnRequestBytes(s.ReceiveBuffer, kept, ctx.log);
    DecodeOutcome out;
    out.adapterEchoSkipped = skip > 0;
    const ChunkMatch match = ctx.log ? ctx.log->Match(ctx.firstByteUs) : ChunkMatch{};
    if (match.request)
        out.requestSentUs = match.request->sentUs;
    Examine(s, s.ReceiveBuffer + skip, kept - skip, ctx, match, out);
    if (ctx.log && out.verdict != ChunkVerdict::OwnRequest)
        ctx.log->NoteAnswer(ctx.firstByteUs, match, out.verdict == ChunkVerdict::Decoded);

    std::memset(s.ReceiveBuffer, 0, kReceiveBufferSize);
    return out;
}

} // namespace tc
