#pragma once
// Generated trend samples for the benchmarks and the trend screenshot.
#include "trend/trend_sample.h"

#include <algorithm>
#include <cmath>

namespace bench {

inline constexpr qint64 kStart = 1'800'000'000'000;

// A ramp and soak day: PV follows SV with noise, the output works against the error, AL1 for
// five minutes every two hours, AL2 while PV overshoots, auto-tuning in the first ten minutes
// and the program running through its segments (45 minutes each).
// Sample i of a series that starts at start, one every stepMs.
inline tc::TrendSample DaySample(qint64 i, qint64 stepMs, qint64 start = kStart) {
    const double t = static_cast<double>(i * stepMs) / 1000.0;
    tc::TrendSample s;
    s.wallMs = start + i * stepMs;
    s.sv = 100 + 50 * std::sin(t / 5400.0);
    s.pv = s.sv - 2 * std::cos(t / 900.0) + 0.1 * std::sin(t * 1.7);
    s.out = std::clamp(45 + 5 * (s.sv - s.pv) + 20 * std::cos(t / 5400.0), 0.0, 100.0);
    s.statusWord = static_cast<uint16_t>(0x8000 | (std::fmod(t, 7200) < 300 ? 0x0800 : 0) |
                                         (s.pv - s.sv > 1.5 ? 0x1000 : 0) | (t < 600 ? 0x0400 : 0));
    s.runGroup = static_cast<int>(t / 21600) % 4 + 1;
    s.runSegment = static_cast<int>(t / 2700) % 8 + 1;
    s.decimalPoint = 1;
    return s;
}

} // namespace bench
