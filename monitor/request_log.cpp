/*
 * Keeps the last eight requests in a ring and works out by time which of them a received chunk
 * answers. Requests enter through NoteRead and NoteWrite; Match only reads the ring, and
 * NoteAnswer then changes the flags that the next Match depends on. So each chunk's match has to
 * be noted before the next chunk is matched, or a second reply would not be seen as a duplicate.
 */
#include "monitor/request_log.h"

namespace tc {

void RequestLog::NoteRead(int64_t sentUs, int block, const RequestFrame &frame) {
    LoggedRequest request;
    request.sentUs = sentUs;
    request.kind = RequestKind::Read;
    request.block = block;
    request.frame = frame;
    Note(request);
}

void RequestLog::NoteWrite(int64_t sentUs, const RequestFrame &frame) {
    LoggedRequest request;
    request.sentUs = sentUs;
    request.kind = RequestKind::Write;
    request.frame = frame;
    Note(request);
    // Kept outside the ring, so it outlasts eight later requests; NoteAnswer does not update this
    // copy.
    m_lastWrite = request;
}

void RequestLog::Note(const LoggedRequest &request) {
    m_entries[m_next] = request;
    m_next = (m_next + 1) % kCapacity;
    if (m_count < kCapacity)
        ++m_count;
}

LoggedRequest &RequestLog::At(int newest) {
    // The added 16 keeps the dividend positive, as % of a negative is negative: m_next 0 and
    // newest 0 give 15 % 8 = slot 7.
    return m_entries[(m_next - 1 - newest + 2 * kCapacity) % kCapacity];
}

const LoggedRequest &RequestLog::At(int newest) const {
    return m_entries[(m_next - 1 - newest + 2 * kCapacity) % kCapacity];
}

LoggedRequest *RequestLog::Find(int64_t sentUs) {
    for (int i = 0; i < m_count; ++i)
        if (At(i).sentUs == sentUs)
            return &At(i);
    return nullptr;
}

std::optional<LoggedRequest> RequestLog::Lookup(int64_t firstByteUs) const {
    // Entries are noted in time order: walk from the newest back.
    for (int i = 0; i < m_count; ++i)
        if (At(i).sentUs < firstByteUs)
            return At(i);
    return std::nullopt;
}

std::optional<LoggedRequest> RequestLog::ReadInFlight() const {
    if (m_count == 0)
        return std::nullopt;
    const LoggedRequest &last = At(0);
    if (last.kind != RequestKind::Read || last.answered || last.givenUp)
        return std::nullopt;
    return last;
}

void RequestLog::GiveUpReadInFlight() {
    if (!ReadInFlight())
        return;
    // ReadInFlight returns a copy, so the flags are set on the newest entry itself.
    At(0).givenUp = true;
    At(0).mayAnswerLate = true;
}

ChunkMatch RequestLog::Match(int64_t firstByteUs) const {
    int index = 0;
    while (index < m_count && At(index).sentUs >= firstByteUs)
        ++index;
    if (index == m_count)
        return {};
    const LoggedRequest &r = At(index);
    if (r.kind == RequestKind::Write)
        return {AnswerMatch::Write, r};
    if (r.answered)
        return {AnswerMatch::Duplicate, r};
    // A newer entry here was sent at or after the chunk's first byte. For a read at 0 s and a
    // chunk at 1.2 s, a request sent at 1.3 s makes it TooLate; without one it is still Read.
    if (firstByteUs - r.sentUs > kResponseTimeoutUs && At(0).sentUs > r.sentUs)
        return {AnswerMatch::TooLate, r};
    for (int i = index + 1; i < m_count; ++i) {
        const LoggedRequest &e = At(i);
        const int64_t age = firstByteUs - e.sentUs;
        if (e.kind == RequestKind::Read && e.mayAnswerLate && e.block != r.block &&
            age >= kResponseTimeoutUs && age <= kLateAnswerLimitUs)
            return {AnswerMatch::OlderRead, e};
    }
    return {AnswerMatch::Read, r};
}

void RequestLog::NoteAnswer(int64_t firstByteUs, const ChunkMatch &match, bool stored) {
    if (!match.request)
        return;
    LoggedRequest *r = Find(match.request->sentUs);
    if (!r)
        return;
    if (match.match == AnswerMatch::OlderRead) {
        r->mayAnswerLate = false; // taken as its late answer
        return;
    }
    r->answered = true;
    // Must come before the loop, which may set it again.
    r->mayAnswerLate = false;
    if (match.match != AnswerMatch::Read || !stored)
        return;
    for (int i = 0; i < m_count; ++i) {
        LoggedRequest &e = At(i);
        if (e.sentUs >= r->sentUs || !e.mayAnswerLate)
            continue;
        const int64_t age = firstByteUs - e.sentUs;
        e.mayAnswerLate = false;
        if (e.block == r->block && age >= kResponseTimeoutUs && age <= kLateAnswerLimitUs)
            r->mayAnswerLate = true;
    }
}

std::optional<LoggedRequest> RequestLog::LastSent() const {
    if (m_count == 0)
        return std::nullopt;
    return At(0);
}

std::optional<LoggedRequest> RequestLog::LastWrite() const { return m_lastWrite; }

} // namespace tc
