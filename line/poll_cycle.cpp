#include "line/poll_cycle.h"

namespace tc {

void MarkWritePending(SharedState &s, int64_t nowUs) {
    s.WritePending = 1;
    s.WritePendingSinceUs = nowUs;
}

PollAction PollTick(SharedState &s, bool commTicked, int64_t nowUs, bool readPending) {
    PollAction action;
    if (s.WritePending && nowUs - s.WritePendingSinceUs >= kWriteReleaseUs) {
        s.WritePending = 0;
        s.WritePendingSinceUs = 0;
        action.writeReleased = true;
    }
    if (readPending) {
        if (!commTicked)
            action.link = LinkLamp::Dark;
        return action;
    }
    if (s.WindowServed) {
        s.PollWindow = static_cast<uint8_t>(s.PollWindow + 1 >= kBlockCount ? 0 : s.PollWindow + 1);
        s.WindowServed = 0;
    }
    if (!commTicked || s.WritePending) {
        action.link = LinkLamp::Dark;
        return action;
    }
    // PollWindow leaves 0..2 only if something outside the cycle writes it; start over then,
    // so that the request and the decoder agree on the block.
    if (s.PollWindow >= kBlockCount)
        s.PollWindow = 0;
    const int block = s.PollWindow;
    action.send = true;
    action.block = block;
    action.firstRegister = kBlockFirstRegister[block];
    action.count = kPollRegisterCount;
    return action;
}

} // namespace tc
