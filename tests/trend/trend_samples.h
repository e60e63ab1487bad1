#pragma once
// Samples for the trend tests: a steady controller, as block 0 events or as history rows.
#include "core/panel_events.h"
#include "trend/trend_sample.h"

#include <vector>

namespace trend_test {

constexpr qint64 kT0 = 1'800'000'000'000; // a wall time in ms

inline tc::BlockStoredEvent BlockZero(qint64 wallMs, int16_t pv, int16_t sv, int16_t outl,
                                      uint8_t decimalPoint = 1, uint16_t status = 0) {
    tc::BlockStoredEvent event;
    event.wallMs = wallMs;
    event.block = 0;
    event.image.PV = pv;
    event.image.SV = sv;
    event.image.OUTL = outl;
    event.image.DecimalPoint = decimalPoint;
    event.image.StatusWord = status;
    return event;
}

inline tc::TrendSample Sample(qint64 wallMs, double pv, double sv, double out, int decimalPoint = 1,
                              uint16_t status = 0) {
    tc::TrendSample s;
    s.wallMs = wallMs;
    s.pv = pv;
    s.sv = sv;
    s.out = out;
    s.decimalPoint = decimalPoint;
    s.statusWord = status;
    return s;
}

// count samples every stepMs from start, PV at pv, SV at sv, output 50 %.
inline std::vector<tc::TrendSample> Flat(qint64 start, int count, qint64 stepMs, double pv,
                                         double sv, int decimalPoint = 1) {
    std::vector<tc::TrendSample> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Sample(start + i * stepMs, pv, sv, 50, decimalPoint));
    return out;
}

} // namespace trend_test
