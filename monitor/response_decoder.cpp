#include "monitor/response_decoder.h"

#include "modbus/number_text.h"
#include "monitor/block_decoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

// The chunk answers PollWindow's block unless that block was already answered since it was
// asked for, or the newest request before its first byte was something else. A block takes
// one answer per request: with block 2 decoded, a reply to block 1 that comes 1.1 s late,
// before the next tick asks for block 0, also follows the request for block 2 in time, and
// would otherwise be stored as block 2.
bool AnswersPolledBlock(const SharedState &s, const ChunkContext &ctx) {
    if (s.WindowServed)
        return false;
    if (!ctx.log)
        return true;
    const std::optional<LoggedRequest> request = ctx.log->Lookup(ctx.firstByteUs);
    if (!request)
        return true;
    return request->kind == RequestKind::Read && request->block == s.PollWindow &&
           !ctx.log->OtherBlockAwaiting(ctx.firstByteUs, s.PollWindow, kLateAnswerWindowUs);
}

void Examine(SharedState &s, const uint8_t *p, size_t n, const ChunkContext &ctx,
             const QLocale &locale, DecodeOutcome &out) {
    if (n == 0) {
        out.verdict = ChunkVerdict::OwnRequest;
        return;
    }

    if (s.WritePending) {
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

    // Beyond the chunk the buffer holds zeros, so a 1-byte chunk shows byte 0 x 256.
    out.texts.push_back({"Memo13", WholeNumberText(p[0] * 256 + p[1], locale)});

    out.status = ctx.station ? CheckReadReply(p, n, *ctx.station) : ReplyStatus::WrongStation;
    if (out.status != ReplyStatus::Ok) {
        out.verdict = ChunkVerdict::Refused;
        out.link = LinkLamp::Dark;
        return;
    }

    out.link = LinkLamp::Lit;
    if (!AnswersPolledBlock(s, ctx)) {
        out.verdict = ChunkVerdict::LateReply;
        return;
    }

    out.verdict = ChunkVerdict::Decoded;
    if (s.PollWindow >= kBlockCount)
        return;
    out.block = s.PollWindow;
    DisplayUpdate shown = DecodeBlock(s.PollWindow, p, s.RegisterImage, locale);
    std::move(shown.texts.begin(), shown.texts.end(), std::back_inserter(out.texts));
    out.lamps = std::move(shown.lamps);
    s.WindowServed = 1;
}

} // namespace

DecodeOutcome HandleChunk(SharedState &s, const uint8_t *data, size_t n, const ChunkContext &ctx,
                          const QLocale &locale) {
    const size_t kept = std::min(n, static_cast<size_t>(kReceiveBufferSize));
    if (kept > 0)
        std::memcpy(s.ReceiveBuffer, data, kept);
    std::memset(s.ReceiveBuffer + kept, 0, kReceiveBufferSize - kept);

    const size_t skip = OwnRequestBytes(s.ReceiveBuffer, kept, ctx.log);
    DecodeOutcome out;
    out.adapterEchoSkipped = skip > 0;
    if (ctx.log)
        if (const auto request = ctx.log->Lookup(ctx.firstByteUs))
            out.requestSentUs = request->sentUs;
    Examine(s, s.ReceiveBuffer + skip, kept - skip, ctx, locale, out);
    if (ctx.log && out.verdict != ChunkVerdict::OwnRequest)
        ctx.log->NoteAnswer(ctx.firstByteUs);

    std::memset(s.ReceiveBuffer, 0, kReceiveBufferSize);
    return out;
}

} // namespace tc
