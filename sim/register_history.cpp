/*
 * Turns register snapshots into a change log by comparing each one with the snapshot before it.
 * Entries survive disable() until clear().
 */
#include "sim/register_history.h"

namespace sim {

void RegisterHistory::enable(size_t capacity) {
    m_enabled = true;
    m_capacity = capacity;
    m_last.reset();
}

void RegisterHistory::disable() {
    m_enabled = false;
    m_last.reset();
}

std::vector<HistoryEntry>
RegisterHistory::record(SteadyTime now, const std::array<uint16_t, kRegisterCount> &registers) {
    std::vector<HistoryEntry> added;
    if (!m_enabled)
        return added;
    for (int a = 0; a < kRegisterCount; ++a) {
        const uint16_t v = registers[static_cast<size_t>(a)];
        if (m_last && (*m_last)[static_cast<size_t>(a)] == v)
            continue;
        added.push_back({now, a, v});
    }
    m_last = registers;
    // Drops the oldest entry first: with capacity 10, a first snapshot leaves registers 54 to 63
    // stored, though all 64 are returned.
    for (const auto &e : added) {
        if (m_capacity > 0 && m_entries.size() >= m_capacity)
            m_entries.pop_front();
        m_entries.push_back(e);
    }
    return added;
}

} // namespace sim
