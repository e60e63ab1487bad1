#include "controller/response_decoder.h"

#include <algorithm>
#include <cstring>

namespace tc {

namespace {

// Copies the chunk into the receive buffer, zero behind it; the number of bytes kept.
size_t Receive(SharedState &s, const uint8_t *data, size_t n) {
    const size_t kept = std::min(n, static_cast<size_t>(kReceiveBufferSize));
    if (kept > 0)
        std::memcpy(s.ReceiveBuffer, data, kept);
    std::memset(s.ReceiveBuffer + kept, 0, kReceiveBufferSize - kept);
    return kept;
}

uint16_t LastReply(const SharedState &s) {
    return static_cast<uint16_t>(s.ReceiveBuffer[0] * 256 + s.ReceiveBuffer[1]);
}

void Store(SharedState &s, int block, DecodeOutcome &out) {
    out.verdict = ChunkVerdict::Decoded;
    out.block = block;
    StoreBlock(s.RegisterImage, block, s.ReceiveBuffer);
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

void NoteDoubt(SharedState &s, int block, int64_t sentUs) {
    LateDoubt *slot = &s.LateDoubts[0];
    for (LateDoubt &d : s.LateDoubts)
        if (d.sentUs < slot->sentUs)
            slot = &d; // a free slot (0) or the oldest
    *slot = {sentUs, block};
}

bool InWindow(const LateDoubt &d, int64_t firstByteUs) {
    return d.sentUs != 0 && firstByteUs >= d.sentUs + kResponseTimeoutUs &&
           firstByteUs <= d.sentUs + kLateAnswerLimitUs;
}

// The doubtful read of another block this answer may belong to, or none.
const LateDoubt *AnotherBlocksDoubt(const SharedState &s, int block, int64_t firstByteUs) {
    for (const LateDoubt &d : s.LateDoubts)
        if (InWindow(d, firstByteUs) && d.block != block)
            return &d;
    return nullptr;
}

// An answer stored as block: doubts of its own block it may have answered pass to the read
// it was taken by; doubts whose window had not opened yet are settled; expired ones go.
void SettleDoubts(SharedState &s, int block, const LineOutcome &o) {
    bool passes = false;
    for (LateDoubt &d : s.LateDoubts) {
        if (d.sentUs == 0)
            continue;
        if (InWindow(d, o.firstByteUs)) {
            passes = true; // its own block: another block's doubt keeps it from being stored
            d = {};
        } else if (o.firstByteUs < d.sentUs + kResponseTimeoutUs ||
                   o.firstByteUs > d.sentUs + kLateAnswerLimitUs) {
            d = {};
        }
    }
    if (passes)
        NoteDoubt(s, block, o.sentUs);
}

} // namespace

void ForgetLateDoubts(SharedState &s) {
    for (LateDoubt &d : s.LateDoubts)
        d = {};
}

ReplyStatus StatusOf(const LineOutcome &o) {
    if (o.result == RequestResult::Answered)
        return ReplyStatus::Ok;
    if (o.result == RequestResult::Exception)
        return ReplyStatus::Exception;
    switch (o.refusal) {
    case Refusal::WrongStation:
        return ReplyStatus::WrongStation;
    case Refusal::WrongFunction:
    case Refusal::BadEcho:
        return ReplyStatus::WrongFunction;
    case Refusal::BadByteCount:
        return ReplyStatus::BadByteCount;
    case Refusal::BadCrc:
        return ReplyStatus::BadCrc;
    case Refusal::None:
    case Refusal::TooShort:
        break;
    }
    return ReplyStatus::TooShort;
}

DecodeOutcome TakePollReply(SharedState &s, int block, const LineOutcome &o) {
    DecodeOutcome out;
    out.adapterEchoSkipped = o.adapterEchoSkipped;
    out.requestSentUs = o.sentUs;
    if (o.result == RequestResult::NoAnswer && o.sentUs != 0)
        NoteDoubt(s, block, o.sentUs);
    if (o.result != RequestResult::Answered && o.result != RequestResult::Refused &&
        o.result != RequestResult::Exception) {
        out.verdict = ChunkVerdict::OwnRequest;
        return out;
    }
    Receive(s, reinterpret_cast<const uint8_t *>(o.reply.constData()),
            static_cast<size_t>(o.reply.size()));
    out.lastReply = LastReply(s);
    out.status = StatusOf(o);
    const LateDoubt *another =
        out.status == ReplyStatus::Ok ? AnotherBlocksDoubt(s, block, o.firstByteUs) : nullptr;
    if (out.status != ReplyStatus::Ok || block < 0 || block >= kBlockCount) {
        out.verdict = ChunkVerdict::Refused;
        out.link = LinkLamp::Dark;
    } else if (another) {
        // Perhaps the late answer of that read: stored as neither, and this read's own answer
        // may still come.
        out.verdict = ChunkVerdict::LateReply;
        out.link = LinkLamp::Lit;
        out.block = another->block;
        NoteDoubt(s, block, o.sentUs);
    } else {
        SettleDoubts(s, block, o);
        const uint8_t before = s.RegisterImage.ScaledDecimalPoint;
        out.link = LinkLamp::Lit;
        Store(s, block, out);
        out.scaledDecimalPointChanged = s.RegisterImage.ScaledDecimalPoint != before;
    }
    std::memset(s.ReceiveBuffer, 0, kReceiveBufferSize);
    return out;
}

DecodeOutcome TakeUnclaimedChunk(SharedState &s, const uint8_t *data, size_t n,
                                 std::optional<uint8_t> station, ChunkFate fate) {
    DecodeOutcome out;
    if (fate == ChunkFate::OwnRequest || n == 0) {
        out.verdict = ChunkVerdict::OwnRequest;
        out.adapterEchoSkipped = n > 0;
        return out;
    }
    const size_t kept = Receive(s, data, n);
    out.lastReply = LastReply(s);
    out.status =
        station ? CheckReadReply(s.ReceiveBuffer, kept, *station) : ReplyStatus::WrongStation;
    if (out.status != ReplyStatus::Ok) {
        out.verdict = ChunkVerdict::Refused;
        out.link = LinkLamp::Dark;
    } else {
        out.verdict = ChunkVerdict::LateReply;
        out.link = fate == ChunkFate::Late ? LinkLamp::Dark : LinkLamp::Lit;
    }
    std::memset(s.ReceiveBuffer, 0, kReceiveBufferSize);
    return out;
}

} // namespace tc
