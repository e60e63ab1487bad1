#pragma once
#include "controller/register_image.h"

#include <cstdint>

namespace tc {

// The write being built: register (its high byte always goes out as 0) and 16-bit value.
struct WriteCommandRecord {
    uint8_t Register;
    uint8_t ValueHi;
    uint8_t ValueLo;
};

inline constexpr int kReceiveBufferSize = 256;

// A poll read given up without an answer, whose answer may still come late (sentUs 0: none).
struct LateDoubt {
    int64_t sentUs;
    int64_t block; // wide, so the struct has no padding to compare
};
inline constexpr int kLateDoubts = 4;
// A controller that stored no reply for this long may have been reconfigured meanwhile: its
// decimal point is read again before a scaled value is shown. Twenty poll ticks.
inline constexpr int64_t kDecimalPointForgetUs = 10'000'000;
// One slot per SET button (the write targets' table, in its order).
inline constexpr int kSetButtonCount = 29;

// The state shared by the poll cycle, the decoder and the write handlers. The panel core
// (core/panel_core.h) holds the one instance of a window, every byte zero at start; everything
// that touches it runs on the user-interface thread, so it needs no lock.
struct SharedState {
    TRegisterImage RegisterImage;
    uint8_t PollWindow;   // block polled next: 0, 1 or 2
    uint8_t WindowServed; // set by the decoder after a valid reply for PollWindow
    int32_t WritePending; // set by a write; while set, polling is suspended
    // LineClockUs() when WritePending was last set (MarkWritePending); the poll tick releases
    // a pending write that no chunk has answered within kWriteReleaseUs of this moment.
    int64_t WritePendingSinceUs;
    WriteCommandRecord WriteCommand;
    // For each SET button, the decimal point of the Display text its Editor was last loaded
    // from; the second press multiplies by the factor of that decimal point.
    uint8_t EditorDecimalPoint[kSetButtonCount];
    uint8_t ReceiveBuffer[kReceiveBufferSize];
    // Reads given up without an answer since the last reply stored.
    int32_t ReadsMissed;
    // Poll reads whose late answer may still be on its way (see TakePollReply).
    LateDoubt LateDoubts[kLateDoubts];
    // Set when the controller's decimal point may have changed unseen: the port opened or
    // closed, the station changed, or no reply was stored for kDecimalPointForgetUs. Cleared
    // when a block 2 (register 54) is stored. While set, no value that depends on the decimal
    // point is shown, recorded or published.
    uint8_t DecimalPointInDoubt;
};

} // namespace tc
