#pragma once
#include "serial/serial_link.h"

#include <cstdint>

namespace tc {

// The settings of a serial line that the panel chooses; 8 data bits, no flow control and
// DTR/RTS on are fixed and not part of it.
struct LineSettings {
    uint32_t baud = 9600;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;

    bool operator==(const LineSettings &o) const {
        return baud == o.baud && parity == o.parity && stopBits == o.stopBits;
    }
    bool operator!=(const LineSettings &o) const { return !(*this == o); }
};

} // namespace tc
