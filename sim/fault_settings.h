#pragma once
#include <cstdint>

namespace sim {

// Where garbage bytes go relative to a reply.
enum class GarbagePlacement { None, Instead, Before, After };

// Per-reply probabilities (0..1) of a random mix; at most one of them hits a given reply.
struct FaultMix {
    double flipBit = 0;
    double truncate = 0;
    double silence = 0;
    double late = 0;
    double duplicate = 0;
    double wrongStation = 0;

    bool any() const {
        return flipBit > 0 || truncate > 0 || silence > 0 || late > 0 || duplicate > 0 ||
               wrongStation > 0;
    }
    // The mix for a soak run: 5 % flipped bits, 2 % truncations, 2 % silences, 1 % late
    // replies, 1 % duplicates, 1 % replies from another station.
    static FaultMix Soak() { return {0.05, 0.02, 0.02, 0.01, 0.01, 0.01}; }
};

// How the simulated controller misbehaves on the line. The defaults are a sound controller.
struct FaultSettings {
    bool silent = false;        // answer nothing
    int corruptNext = 0;        // flip one bit in each of the next N replies
    double corruptFraction = 0; // flip one bit in this fraction of replies
    int splitPieces = 0;        // 2 or more: send each reply in this many pieces ...
    int splitGapMs = 0;         // ... with this silence between them
    int lateMs = 0;             // answer this late; when lateMaxMs > lateMs, at a random
    int lateMaxMs = 0;          //   delay in [lateMs, lateMaxMs]
    GarbagePlacement garbage = GarbagePlacement::None;
    int garbageBytes = 8;
    int oversizedBytes = 0;       // pad each reply with random bytes to this many bytes
    bool noWriteEcho = false;     // swallow writes without answering them
    uint16_t statusErrorBits = 0; // error bits raised in StatusWord
    bool wrongStation = false;    // reply as the next station (CRC made good again)
    bool wrongFunction = false;   // reply with the next function code (CRC made good again)
    bool wrongByteCount = false;  // byte count 2 higher than the data (CRC made good again)
    bool truncated = false;       // send only the first half of each reply
    bool duplicate = false;       // send each reply twice
    // Answer each read with an exception reply of this code (1..255) in place of the data;
    // 0: none. Writes are answered as usual.
    int exceptionCode = 0;
    // Answer the next N writes with exception 06 (busy), storing nothing.
    int busyWrites = 0;
    // Store writes to this register clamped to at most clampMax (signed), echoing the request
    // as sent, as a controller does with a value beyond its limit; -1: none.
    int clampRegister = -1;
    int clampMax = 0;
    // An echoing 2-wire adapter: every request to this station comes back on the line ahead
    // of the reply, and on its own when the faults keep the reply off the line.
    bool echoRequest = false;
    int duplicateGapMs = 0;
    FaultMix mix;
    int mixLateMinMs = 600;
    int mixLateMaxMs = 1500;
    double outageSeconds = 0;       // silent for this long ...
    double outagePeriodSeconds = 0; // ... at the end of each period of this length
    double randomWalkPerSecond = 0; // random register changes a second (seeded)
    // The device pulled: tcsim closes its pseudo-terminal for this long at the end of each
    // period of this length and then makes a new one at the same link path, as a USB adapter
    // pulled and plugged in again comes back under the same name. The server itself ignores it.
    double unplugSeconds = 0;
    double unplugPeriodSeconds = 0;
};

} // namespace sim
