/*
 * Turns baud, line format and the answers seen so far into microsecond waits. The bits of a
 * character feed both frame time and silence, and the scan's measured turnaround enters a probe's
 * timeout as its allowance.
 */
#include "find/probe_timing.h"

#include "serial/line_format.h"

#include <algorithm>
#include <iterator>

namespace tc {

int CharacterBits(int format) {
    // An index outside the table falls back to entry 0, so the lookup stays in bounds.
    if (format < 0 || format >= static_cast<int>(std::size(kLineFormats)))
        format = 0;
    const LineFormat &f = kLineFormats[format];
    return 1 + 8 + (f.parity == Parity::None ? 0 : 1) + (f.stopBits == StopBits::Two ? 2 : 1);
}

int64_t FrameTimeUs(int bytes, uint32_t baud, int format) {
    if (baud == 0)
        return 0;
    return static_cast<int64_t>(bytes) * CharacterBits(format) * 1'000'000 / baud;
}

int64_t InterFrameSilenceUs(uint32_t baud, int format) {
    if (baud > 19200 || baud == 0)
        return 1'750;
    return static_cast<int64_t>(CharacterBits(format)) * 3'500'000 / baud;
}

int64_t ScanChunkSilenceUs(uint32_t baud, int format) {
    return std::max<int64_t>(InterFrameSilenceUs(baud, format), 20'000);
}

ProbeWait ProbeWaitFor(uint32_t baud, int format, int64_t allowanceUs) {
    ProbeWait w;
    w.timeoutUs = FrameTimeUs(kProbeRequestBytes, baud, format) + allowanceUs;
    w.deliveryUs = InterFrameSilenceUs(baud, format);
    return w;
}

int64_t ProbeFloorUs(uint32_t baud, int format) {
    return FrameTimeUs(kProbeRequestBytes, baud, format) + kTurnaroundFloorUs;
}

void ScanTurnaround::observe(int64_t sinceSentUs, int64_t requestWireUs) {
    // Starting from 0, the maximum ignores a negative difference.
    m_longestUs = std::max(m_longestUs, sinceSentUs - requestWireUs);
}

int64_t ScanTurnaround::allowanceUs() const {
    // Doubled, a longest turnaround of 100 ms allows 200 ms; up to 25 ms the floor holds.
    return std::clamp<int64_t>(2 * m_longestUs, kTurnaroundFloorUs, kTurnaroundCeilingUs);
}

} // namespace tc
