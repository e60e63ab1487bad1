/*
 * Turns line traffic into readable text and keeps a bounded history that drops its oldest entries
 * first.
 */
#include "sim/wire_log.h"

#include <cstdio>

namespace sim {

std::string FormatWireEntry(const WireEntry &entry) {
    std::string text = entry.direction == Direction::Received ? "RX" : "TX";
    char hex[4];
    for (uint8_t b : entry.bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        text += hex;
    }
    if (!entry.note.empty())
        text += "  " + entry.note;
    return text;
}

void WireLog::add(WireEntry entry) {
    // With capacity 0 the loop below would never stop on size and would pop an empty deque.
    if (m_capacity == 0)
        return;
    while (m_entries.size() >= m_capacity)
        m_entries.pop_front();
    m_entries.push_back(std::move(entry));
}

void WireLog::setCapacity(size_t capacity) {
    m_capacity = capacity;
    while (m_entries.size() > m_capacity)
        m_entries.pop_front();
}

} // namespace sim
