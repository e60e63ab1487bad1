#pragma once
#include <cstdint>

namespace tc {

// How long a probe waits, following the line instead of a fixed second.
//
// A character is 11 bits in every format of the list (start, 8 data, parity or a second stop
// bit, stop). The probe's request is 8 bytes and the controller's answer 45, so at 9600 baud
// the request takes 8 * 11 / 9600 s = 9.2 ms and the answer 45 * 11 / 9600 s = 51.6 ms.
// The timeout for the answer's first byte is the request's time on the line, three answer
// frame times and a turnaround allowance of 100 ms for the controller to start answering and
// for a USB adapter's latency: 9.2 + 154.7 + 100 = 263.9 ms at 9600 baud, 141.0 ms at 38400.
inline constexpr int kCharacterBits = 11;
inline constexpr int kProbeRequestBytes = 8;
inline constexpr int kProbeReplyBytes = 45;
inline constexpr int64_t kTurnaroundAllowanceUs = 100'000;

// The line master calls a request unanswered only this long after its timeout, as a reply
// that began in time reaches it after the 100 ms of silence that end its chunk.
inline constexpr int64_t kChunkDeliveryUs = 150'000;

// Time on the line of bytes at baud.
int64_t FrameTimeUs(int bytes, uint32_t baud);

// The response timeout of one probe at baud.
int64_t ProbeTimeoutUs(uint32_t baud);

// The longest a probe at baud can take: its timeout, the chunk delivery and the line's 5 ms
// pause after a read. timeoutScale shortens the timeout alone (tests on a pseudo-terminal).
int64_t ProbeWorstUs(uint32_t baud, double timeoutScale = 1.0);

} // namespace tc
