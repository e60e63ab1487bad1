#include "serial/reply_framer.h"

#include "modbus/crc.h"

#include <algorithm>

namespace tc {

std::size_t ExpectedReplyLength(const uint8_t *request, std::size_t length) {
    if (request == nullptr || length < 8)
        return 0;
    switch (request[1]) {
    case 0x03:
    case 0x04: {
        const std::size_t count = std::size_t(request[4] << 8 | request[5]);
        return count >= 1 && count <= 125 ? 5 + 2 * count : 0;
    }
    case 0x05:
    case 0x06:
    case 0x0F:
    case 0x10:
        return 8;
    default:
        return 0;
    }
}

ReplyFramer::ReplyFramer()
    : ReplyFramer(int64_t{kChunkSilenceMs} * 1000, std::size_t{kMaxChunkBytes}) {}

ReplyFramer::ReplyFramer(int64_t silenceUs, std::size_t maxBytes)
    : m_silenceUs(silenceUs), m_maxBytes(maxBytes == 0 ? 1 : maxBytes) {}

void ReplyFramer::expectReplyTo(const uint8_t *request, std::size_t length) {
    m_expected = ExpectedReplyLength(request, length);
    m_request.clear();
    if (m_expected != 0 && request[1] != 0x06 && request[1] != 0x05)
        m_request.assign(request, request + 8);
}

void ReplyFramer::feed(const uint8_t *bytes, std::size_t count, int64_t nowUs) {
    if (count == 0)
        return;
    if (hasOpenChunk() && nowUs - m_lastByteUs >= openSilenceUs())
        closeOpenChunk();
    m_lastByteUs = nowUs;
    for (std::size_t i = 0; i < count; ++i)
        append(bytes[i], nowUs);
}

void ReplyFramer::append(uint8_t byte, int64_t nowUs) {
    if (m_open.bytes.empty())
        m_open.firstByteUs = nowUs;
    m_open.bytes.push_back(byte);
    std::size_t front = 0;
    const std::size_t cut = cutLength(&front);
    const std::size_t size = m_open.bytes.size();
    if (m_settleUs == 0) {
        if (size >= cut)
            closeOpenChunk();
        return;
    }
    // On a serial line the reply is whole at its length when its CRC holds, and is closed
    // once the inter-frame silence follows it; a byte within that silence makes it too long,
    // and the chunk ends by the silence rule alone.
    m_whole = false;
    if (size == cut && cut != m_maxBytes)
        m_whole = CrcMatches(m_open.bytes.data() + front, static_cast<int32_t>(cut - front));
    else if (size > cut)
        m_expected = 0;
    if (size >= m_maxBytes)
        closeOpenChunk();
}

int64_t ReplyFramer::openSilenceUs() const { return m_whole ? m_settleUs : m_silenceUs; }

// Where the open chunk ends: the expected reply's length, behind the read request's echo when
// the chunk begins with it; the size limit while neither is known yet.
std::size_t ReplyFramer::cutLength(std::size_t *frontOut) const {
    const std::vector<uint8_t> &b = m_open.bytes;
    if (m_expected == 0 || b.size() < 2)
        return m_maxBytes;
    std::size_t front = 0;
    if (!m_request.empty()) {
        const std::size_t n = std::min(b.size(), m_request.size());
        if (std::equal(b.begin(), b.begin() + static_cast<long>(n), m_request.begin())) {
            if (b.size() < m_request.size() + 2)
                return m_maxBytes; // our own request so far: the answer behind it decides
            front = m_request.size();
        }
    }
    if (frontOut)
        *frontOut = front;
    return front + ((b[front + 1] & 0x80) != 0 ? kExceptionReplyLength : m_expected);
}

std::vector<ReplyFramer::Chunk> ReplyFramer::poll(int64_t nowUs) {
    if (hasOpenChunk() && nowUs - m_lastByteUs >= openSilenceUs())
        closeOpenChunk();
    std::vector<Chunk> out(std::make_move_iterator(m_done.begin()),
                           std::make_move_iterator(m_done.end()));
    m_done.clear();
    return out;
}

void ReplyFramer::reset() {
    m_expected = 0;
    m_whole = false;
    m_request.clear();
    m_open = Chunk{};
    m_done.clear();
}

void ReplyFramer::closeOpenChunk() {
    // A chunk cut by silence before its length was reached used up the expectation too: what
    // follows is no longer the start of that reply.
    m_expected = 0;
    m_whole = false;
    m_request.clear();
    m_done.push_back(std::move(m_open));
    m_open = Chunk{};
}

} // namespace tc
