#pragma once
#include <cstdint>

namespace tc {

// How long a probe waits, from the line and the answers seen, with nothing fixed on top.
//
// A character is start bit, 8 data bits, the parity bit if any and the stop bits: 11 bits in
// every format of the list (8_N_2, 8_E_1, 8_O_1). The probe's request is 8 bytes, so at
// 9600 baud it is on the wire for 8 * 11 / 9600 s = 9.17 ms. A silent probe then waits:
//   the request's wire time                                      9.17 ms
// + the controller's turnaround allowance (at least 50 ms)      50.00 ms
// + the inter-frame silence that ends an answer (3.5 characters) 4.01 ms
// = 63.2 ms at 9600 baud; 76.3 ms at 4800, 56.6 ms at 19200, 54.0 ms at 38400 (above
// 19200 baud the silence is the fixed 1.75 ms of the Modbus serial line).
// An answer whose first byte came within wire time + allowance is waited for whole (its
// chunk decides); one that comes later is late, and raises the allowance (ScanTurnaround).
inline constexpr int kProbeRequestBytes = 8;
inline constexpr int kProbeReplyBytes = 45;

// The allowance never goes below this: a controller that answers at once still needs a few
// ms to start, and a USB adapter hands bytes over up to 16 ms late.
inline constexpr int64_t kTurnaroundFloorUs = 50'000;
// Nor above this, which covers a slow controller (some answer 600-900 ms after a read).
inline constexpr int64_t kTurnaroundCeilingUs = 1'000'000;

// Bits of one character of the format item (kLineFormats).
int CharacterBits(int format);

// Time on the line of bytes at baud in format.
int64_t FrameTimeUs(int bytes, uint32_t baud, int format = 0);

// The silence that ends a frame: 3.5 characters, 1750 us above 19200 baud.
int64_t InterFrameSilenceUs(uint32_t baud, int format = 0);

// The silence after which the scan's serial adapter closes a chunk: the inter-frame silence,
// at least 20 ms, so that a reply a USB adapter hands over in two batches stays one chunk.
// It costs only answered probes: a silent one ends after the inter-frame silence.
int64_t ScanChunkSilenceUs(uint32_t baud, int format = 0);

// The wait of one probe at baud and format: the first byte must come within timeoutUs of the
// request going out; nothing having come, the probe ends deliveryUs later.
struct ProbeWait {
    int64_t timeoutUs = 0;
    int64_t deliveryUs = 0;
    int64_t silentUs() const { return timeoutUs + deliveryUs; }
};
ProbeWait ProbeWaitFor(uint32_t baud, int format, int64_t allowanceUs);

// What a silent probe costs at the floor allowance, without the silence: the line's floor
// against which a scan's time is measured.
int64_t ProbeFloorUs(uint32_t baud, int format);

// The turnaround allowance of one scan, measured from the answers seen in it: twice the
// longest time from the request's end on the wire to the first byte of an answer, at least
// kTurnaroundFloorUs, at most kTurnaroundCeilingUs.
class ScanTurnaround {
  public:
    // An answer's first byte firstByteUs - sentUs after its request of requestWireUs went out.
    void observe(int64_t sinceSentUs, int64_t requestWireUs);
    int64_t allowanceUs() const;
    int64_t longestUs() const { return m_longestUs; }

  private:
    int64_t m_longestUs = 0;
};

} // namespace tc
