#pragma once
#include "sim/rtu_slave.h"

#include <chrono>
#include <string>
#include <vector>

// The panel's end of a pseudo-terminal in the line tests: opens the linked slave path raw, as
// a serial port, and writes and reads whole byte strings.
class LinePeer {
  public:
    using Clock = std::chrono::steady_clock;

    struct Received {
        sim::Bytes bytes;
        std::vector<Clock::time_point> readTimes; // one per read() that returned bytes
    };

    explicit LinePeer(const std::string &path);
    ~LinePeer();
    LinePeer(const LinePeer &) = delete;
    LinePeer &operator=(const LinePeer &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    void close();
    bool reopen();

    Clock::time_point send(const sim::Bytes &bytes);
    // Collects bytes until `quiet` passes without one (after the first) or `limit` in all.
    Received receive(std::chrono::milliseconds quiet = std::chrono::milliseconds(100),
                     std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    sim::Bytes exchange(const sim::Bytes &request);

  private:
    std::string m_path;
    int m_fd = -1;
};
