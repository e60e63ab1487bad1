#include "serial/chunk_outlet.h"

namespace tc {

ChunkBacklog::ChunkBacklog(int maxChunks, std::size_t maxBytes)
    : m_maxChunks(maxChunks < 1 ? 1 : maxChunks), m_maxBytes(maxBytes) {}

bool ChunkBacklog::admit(std::size_t size) {
    // One I/O thread admits, so reading and adding need not be one step: the owning thread
    // only ever makes the figures smaller meanwhile.
    if (m_chunks.load() + 1 > m_maxChunks || m_bytes.load() + size > m_maxBytes) {
        drop(1, size);
        return false;
    }
    m_chunks.fetch_add(1);
    m_bytes.fetch_add(size);
    return true;
}

void ChunkBacklog::drop(uint64_t chunks, uint64_t bytes) {
    m_droppedChunks.fetch_add(chunks);
    m_droppedBytes.fetch_add(bytes);
}

void ChunkBacklog::taken(std::size_t size) {
    m_chunks.fetch_sub(1);
    m_bytes.fetch_sub(size);
}

DroppedBytes ChunkBacklog::takeDropped() {
    DroppedBytes d;
    d.chunks = m_droppedChunks.exchange(0);
    d.bytes = m_droppedBytes.exchange(0);
    m_noticeUnderWay = false;
    return d;
}

bool ChunkBacklog::noticeDue() {
    if (m_droppedChunks.load() == 0 && m_droppedBytes.load() == 0)
        return false;
    return !m_noticeUnderWay.exchange(true);
}

ChunkOutlet::ChunkOutlet(ChunkBacklog *backlog, std::size_t fullSize, int64_t runUs)
    : m_backlog(backlog), m_fullSize(fullSize), m_runUs(runUs) {}

bool ChunkOutlet::pass(const Chunk &chunk) {
    const bool full = chunk.bytes.size() >= m_fullSize;
    if (m_inRun && chunk.firstByteUs - m_runFromUs < m_runUs) {
        // The stream goes on; a chunk short of full is its end, before a silence.
        if (m_backlog)
            m_backlog->drop(1, chunk.bytes.size());
        if (!full)
            m_inRun = false;
        return false;
    }
    m_inRun = full;
    m_runFromUs = chunk.firstByteUs;
    return true;
}

} // namespace tc
