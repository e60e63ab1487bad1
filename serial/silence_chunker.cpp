/*
 * Collects bytes in one open chunk and moves it to a queue of finished ones when silence or the
 * size limit ends it. Silence is noticed only inside feed and poll, so the caller must poll once
 * the deadline has passed.
 */
#include "serial/silence_chunker.h"

#include <algorithm>

namespace tc {

SilenceChunker::SilenceChunker()
    : SilenceChunker(int64_t{kChunkSilenceMs} * 1000, std::size_t{kMaxChunkBytes}) {}

// A limit of 0 becomes 1, since with no room feed would take nothing and loop forever.
SilenceChunker::SilenceChunker(int64_t silenceUs, std::size_t maxBytes)
    : m_silenceUs(silenceUs), m_maxBytes(maxBytes == 0 ? 1 : maxBytes) {}

void SilenceChunker::feed(const uint8_t *bytes, std::size_t count, int64_t nowUs) {
    if (count == 0)
        return;
    if (hasOpenChunk() && nowUs - m_lastByteUs >= m_silenceUs)
        closeOpenChunk();
    m_lastByteUs = nowUs;
    while (count > 0) {
        if (m_open.bytes.empty())
            m_open.firstByteUs = nowUs;
        const std::size_t room = m_maxBytes - m_open.bytes.size();
        const std::size_t take = std::min(room, count);
        m_open.bytes.insert(m_open.bytes.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        // With a limit of 2048, 3000 bytes fed at once make one finished chunk and leave 952 open,
        // both stamped nowUs.
        if (m_open.bytes.size() == m_maxBytes)
            closeOpenChunk();
    }
}

std::vector<SilenceChunker::Chunk> SilenceChunker::poll(int64_t nowUs) {
    if (hasOpenChunk() && nowUs - m_lastByteUs >= m_silenceUs)
        closeOpenChunk();
    std::vector<Chunk> out(std::make_move_iterator(m_done.begin()),
                           std::make_move_iterator(m_done.end()));
    m_done.clear();
    return out;
}

void SilenceChunker::reset() {
    m_open = Chunk{};
    m_done.clear();
}

void SilenceChunker::closeOpenChunk() {
    m_done.push_back(std::move(m_open));
    // A moved-from vector has no guaranteed content, and hasOpenChunk relies on this one being
    // empty.
    m_open = Chunk{};
}

} // namespace tc
