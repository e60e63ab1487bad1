#pragma once
// Generated overview readings for the stations' trend: the benchmark and the screenshot.
#include "overview/station_poller.h"
#include "trend/station_trends.h"

#include <cmath>

namespace bench {

// Station n's reading number count at ms: each station ramps and soaks around its own set
// value (station 2 at 120, 3 at 180 ...), PV following with its own lag and noise; stations
// with an odd address keep decimal point 1 (the registers hold tenths), the others 0.
inline tc::StationReading StationDayReading(uint8_t station, qint64 ms, qint64 startMs, int count) {
    const double t = static_cast<double>(ms - startMs) / 1000.0;
    const double sv = 60.0 * station + 25 * std::sin(t / (2400.0 + 300 * station));
    const double pv = sv - 3 * std::cos(t / (500.0 + 60 * station)) + 0.2 * std::sin(t * 0.9);
    const int decimalPoint = station % 2;
    const double factor = decimalPoint == 1 ? 10 : 1;
    tc::StationReading r;
    r.id = {station, {}};
    r.link = tc::StationReading::Link::Answering;
    r.lastReplyMs = ms;
    r.statusKnown = true;
    r.status = 0x8000;
    r.runGroup = 1;
    r.runSegment = static_cast<int16_t>(static_cast<int>(t / 2700) % 8 + 1);
    r.valuesKnown = true;
    r.decimalPoint = decimalPoint;
    r.pv = static_cast<int16_t>(std::lround(pv * factor));
    r.sv = static_cast<int16_t>(std::lround(sv * factor));
    r.outl = static_cast<int16_t>(std::lround(10 * (45 + 5 * (sv - pv))));
    r.valueReadings = count;
    return r;
}

} // namespace bench
