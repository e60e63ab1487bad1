#pragma once
#include "sim/rtu_slave.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace sim {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class Direction { Received, Sent };

// One frame as framed from the line, or one write of reply bytes to it.
struct WireEntry {
    SteadyTime time;
    Direction direction = Direction::Received;
    Bytes bytes;
    std::string note; // what became of a request, or the faults applied to a reply
};

// "RX 01 03 00 00 00 14 45 C5  answered": direction, bytes in hex, note.
std::string FormatWireEntry(const WireEntry &entry);

// The last `capacity` entries, oldest first. Not locked: its owner locks.
class WireLog {
  public:
    explicit WireLog(size_t capacity = 10000) : m_capacity(capacity) {}

    void add(WireEntry entry);
    std::vector<WireEntry> entries() const { return {m_entries.begin(), m_entries.end()}; }
    void clear() { m_entries.clear(); }
    void setCapacity(size_t capacity);
    size_t capacity() const { return m_capacity; }

  private:
    size_t m_capacity;
    std::deque<WireEntry> m_entries;
};

} // namespace sim
