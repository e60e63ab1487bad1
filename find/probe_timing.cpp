#include "find/probe_timing.h"

namespace tc {

namespace {
constexpr int64_t kPauseAfterReadUs = 5'000;
}

int64_t FrameTimeUs(int bytes, uint32_t baud) {
    if (baud == 0)
        return 0;
    return static_cast<int64_t>(bytes) * kCharacterBits * 1'000'000 / baud;
}

int64_t ProbeTimeoutUs(uint32_t baud) {
    return FrameTimeUs(kProbeRequestBytes, baud) + 3 * FrameTimeUs(kProbeReplyBytes, baud) +
           kTurnaroundAllowanceUs;
}

int64_t ProbeWorstUs(uint32_t baud, double timeoutScale) {
    return static_cast<int64_t>(static_cast<double>(ProbeTimeoutUs(baud)) * timeoutScale) +
           kChunkDeliveryUs + kPauseAfterReadUs;
}

} // namespace tc
