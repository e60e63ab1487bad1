#include "monitor/request_log.h"

namespace tc {

void RequestLog::NoteRead(int64_t sentUs, int block, const RequestFrame &frame) {
    Note({sentUs, RequestKind::Read, block, frame});
}

void RequestLog::NoteWrite(int64_t sentUs, const RequestFrame &frame) {
    const LoggedRequest request{sentUs, RequestKind::Write, 0, frame};
    Note(request);
    m_lastWrite = request;
}

void RequestLog::Note(const LoggedRequest &request) {
    m_entries[m_next] = request;
    m_next = (m_next + 1) % kCapacity;
    if (m_count < kCapacity)
        ++m_count;
}

std::optional<LoggedRequest> RequestLog::Lookup(int64_t firstByteUs) const {
    // Walk from the newest entry back; entries are noted in time order.
    for (int i = 1; i <= m_count; ++i) {
        const LoggedRequest &e = m_entries[(m_next - i + kCapacity) % kCapacity];
        if (e.sentUs < firstByteUs)
            return e;
    }
    return std::nullopt;
}

void RequestLog::NoteAnswer(int64_t firstByteUs) {
    for (int i = 1; i <= m_count; ++i) {
        LoggedRequest &e = m_entries[(m_next - i + kCapacity) % kCapacity];
        if (e.sentUs < firstByteUs) {
            e.answered = true;
            return;
        }
    }
}

bool RequestLog::OtherBlockAwaiting(int64_t firstByteUs, int block, int64_t windowUs) const {
    for (int i = 1; i <= m_count; ++i) {
        const LoggedRequest &e = m_entries[(m_next - i + kCapacity) % kCapacity];
        if (e.sentUs >= firstByteUs)
            continue;
        if (firstByteUs - e.sentUs > windowUs)
            return false;
        if (e.kind == RequestKind::Read && e.block != block && !e.answered)
            return true;
    }
    return false;
}

std::optional<LoggedRequest> RequestLog::LastSent() const {
    if (m_count == 0)
        return std::nullopt;
    return m_entries[(m_next - 1 + kCapacity) % kCapacity];
}

std::optional<LoggedRequest> RequestLog::LastWrite() const { return m_lastWrite; }

} // namespace tc
