#pragma once
#include "controller/link_lamp.h"
#include "controller/shared_state.h"

#include <cstdint>
#include <optional>

namespace tc {

// A write that no chunk has answered within this time is given up, so that a write made
// with communication off, or one the controller ignores, cannot stop polling for good.
// Three poll ticks: long enough for an echo at 4800 baud plus the 200 ms receive hold.
inline constexpr int64_t kWriteReleaseUs = 1'500'000;
inline constexpr uint8_t kPollRegisterCount = 20;

// What one Timer1 tick asks of the window.
struct PollAction {
    bool send = false;         // call SendReadRequest(firstRegister, count)
    int block = 0;             // the block requested
    uint8_t firstRegister = 0; // 0, 20 or 40
    uint8_t count = 0;         // 20
    LinkLamp link = LinkLamp::Unchanged;
    bool writeReleased = false; // this tick gave up the pending write
};

// The write path calls this whenever it sets WritePending (every second SET press and every
// program control press, whether or not a request goes out), with LineClockUs() as nowUs.
void MarkWritePending(SharedState &s, int64_t nowUs);

// One Timer1 tick, in this order (readPending: a poll read is queued or on the line; the line
// master gives it up once its timeout passed, before the tick):
// 1. WritePending set for kWriteReleaseUs or longer: cleared (writeReleased; the write on the
//    line, if any, is given up); polling resumes with the block PollWindow names.
// 2. A read still pending: nothing sent, PollWindow left where it is, the link lamp as it
//    was (dark when communication is off).
// 3. WindowServed set: PollWindow moves on (0, 1, 2, 0 ...), WindowServed cleared; whatever
//    the check box and WritePending say.
// 4. Communication unticked (Off) or WritePending set (Suspended): link lamp dark, nothing
//    sent.
// 5. Polling: the read of PollWindow's block (first register 0, 20 or 40; count 20).
// With a controller that answers within the tick, every tick sends one read; a silent one gets
// the same read once per timeout (every second tick). Unticking and ticking communication
// never moves PollWindow.
PollAction PollTick(SharedState &s, bool commTicked, int64_t nowUs, bool readPending);

} // namespace tc
