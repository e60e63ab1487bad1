#pragma once
#include <chrono>
#include <cstdint>

namespace tc {
// One monotonic clock for the whole panel, in microseconds: the serial adapter stamps the
// first byte of each received chunk with it, and the panel stamps each request it hands to
// the line, so the two can be compared to tell which request a chunk answers.
inline int64_t LineClockUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace tc
