#include "line/line_pace.h"

#include <algorithm>

namespace tc {

int64_t WireTimeUs(int bytes, uint32_t baud) {
    if (baud == 0)
        return 0;
    return static_cast<int64_t>(bytes) * kCharacterBits * 1'000'000 / baud;
}

int64_t InterFrameSilenceUs(uint32_t baud) {
    if (baud == 0 || baud > 19200)
        return 1'750;
    return int64_t{kCharacterBits} * 3'500'000 / baud;
}

int AnswerBytes(const LineRequest &request) {
    return request.kind == RequestKind::Write ? 8 : 5 + 2 * request.count;
}

void TurnaroundBook::observe(uint8_t station, int64_t turnaroundUs) {
    Kept &k = m_stations[station];
    k.us[static_cast<size_t>(k.next)] = std::max<int64_t>(0, turnaroundUs);
    k.next = (k.next + 1) % kKept;
    k.count = std::min(k.count + 1, kKept);
}

int64_t TurnaroundBook::allowanceUs(uint8_t station) const {
    const auto it = m_stations.find(station);
    if (it == m_stations.end() || it->second.count == 0)
        return kAllowanceFloorUs;
    const Kept &k = it->second;
    const int64_t longest = *std::max_element(k.us.begin(), k.us.begin() + k.count);
    return std::clamp<int64_t>(2 * longest, kAllowanceFloorUs, kAllowanceCeilingUs);
}

JobWait JobWaitFor(const LineRequest &request, uint32_t baud, int64_t allowanceUs) {
    JobWait w;
    // A pseudo-terminal or a device server may hand the whole answer over at its last byte,
    // so its first byte's time may be as late as the answer's end.
    w.timeoutUs = WireTimeUs(8, baud) + allowanceUs + WireTimeUs(AnswerBytes(request), baud);
    w.deliveryUs = InterFrameSilenceUs(baud) + kHandOverMarginUs;
    return w;
}

} // namespace tc
