#pragma once
#include "sim/registers.h"
#include "sim/wire_log.h"

#include <array>
#include <deque>
#include <optional>
#include <vector>

namespace sim {

// A register took `value` at `time` and held it until its next entry.
struct HistoryEntry {
    SteadyTime time;
    int address = 0;
    uint16_t value = 0;
};

// Every value each register held, for checking afterwards that what a panel showed was a
// value the controller really had. Off until enabled; keeps the last `capacity` entries
// (0 = unbounded). Not locked: its owner locks.
class RegisterHistory {
  public:
    void enable(size_t capacity);
    void disable();
    bool enabled() const { return m_enabled; }

    // Records the registers that differ from the previous snapshot (all of them the first
    // time after enabling) and returns the new entries.
    std::vector<HistoryEntry> record(SteadyTime now,
                                     const std::array<uint16_t, kRegisterCount> &registers);

    std::vector<HistoryEntry> entries() const { return {m_entries.begin(), m_entries.end()}; }
    void clear() { m_entries.clear(); }

  private:
    bool m_enabled = false;
    size_t m_capacity = 0;
    std::optional<std::array<uint16_t, kRegisterCount>> m_last;
    std::deque<HistoryEntry> m_entries;
};

} // namespace sim
