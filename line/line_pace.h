#pragma once
#include "line/line_request.h"

#include <array>
#include <cstdint>
#include <map>

namespace tc {

// The pace of a serial line, from its baud rate and the answers seen on it.
//
// A character is start bit, 8 data bits, the parity bit or a second stop bit, and a stop bit:
// 11 bits. At 9600 baud an 8-byte request is on the wire for 9.17 ms and the 45-byte answer
// to a read of 20 registers for 51.56 ms; the silence that ends a frame is 3.5 characters,
// 4.01 ms (the fixed 1.75 ms above 19200 baud).
inline constexpr int kCharacterBits = 11;
int64_t WireTimeUs(int bytes, uint32_t baud);
int64_t InterFrameSilenceUs(uint32_t baud);

// The length of the answer a request asks for: a read of N registers 5 + 2N bytes, a write 8
// (its echo); an exception is kExceptionAnswerBytes whatever was asked.
inline constexpr int kExceptionAnswerBytes = 5;
int AnswerBytes(const LineRequest &request);

// A job's response allowance never goes below this (a controller that answers at once still
// needs a few ms, and a USB adapter hands bytes over up to 16 ms late) nor above this (a slow
// controller answers 600-900 ms after a read).
inline constexpr int64_t kAllowanceFloorUs = 50'000;
inline constexpr int64_t kAllowanceCeilingUs = 1'000'000;

// Each station's turnaround, measured from its answers: from the end of the request on the
// wire to the end of the answer, less the answer's own wire time (what the controller and the
// link took). The allowance of a station is twice the longest of its last kKept turnarounds,
// within the floor and the ceiling; a station never heard has the floor. So a station that
// does not answer costs its wire times and 50 ms, not a whole second.
class TurnaroundBook {
  public:
    static constexpr int kKept = 8;

    void observe(uint8_t station, int64_t turnaroundUs);
    int64_t allowanceUs(uint8_t station) const;
    void clear() { m_stations.clear(); }

  private:
    struct Kept {
        std::array<int64_t, kKept> us{};
        int count = 0;
        int next = 0;
    };
    std::map<uint8_t, Kept> m_stations;
};

// How long one job request may hold the line at baud with an allowance: the request's wire
// time, the allowance, the answer's wire time and the silence after it, and a margin for the
// hand-over of its bytes from the link's thread.
inline constexpr int64_t kHandOverMarginUs = 3'000;
struct JobWait {
    int64_t timeoutUs = 0;  // the answer must have come (its chunk's first byte) by then
    int64_t deliveryUs = 0; // and an answer on its way is waited for this much longer
    int64_t worstUs() const { return timeoutUs + deliveryUs; }
};
JobWait JobWaitFor(const LineRequest &request, uint32_t baud, int64_t allowanceUs);

} // namespace tc
