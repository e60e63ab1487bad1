#pragma once
// Frames for the monitoring tests, closed with the reference CRC.
#include "modbus/frames.h"
#include "support/reference_crc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace monitor_test {

using Bytes = std::vector<uint8_t>;
using Registers = std::array<uint16_t, 20>;

// A function-03 reply carrying 20 registers: station, 03, 40, registers, CRC (45 bytes).
inline Bytes ReadReply(const Registers &regs, uint8_t station = 1) {
    Bytes r{station, 0x03, 40};
    for (uint16_t v : regs) {
        r.push_back(static_cast<uint8_t>(v >> 8));
        r.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return WithReferenceCrc(r);
}

// Request frames of station 1 as they go on the line.
inline const Bytes kReadBlock0{0x01, 0x03, 0x00, 0x00, 0x00, 0x14, 0x45, 0xC5};
inline const Bytes kReadBlock1{0x01, 0x03, 0x00, 0x14, 0x00, 0x14, 0x05, 0xC1};
inline const Bytes kReadBlock2{0x01, 0x03, 0x00, 0x28, 0x00, 0x14, 0xC5, 0xCD};
inline const Bytes kWrite250ToReg1{0x01, 0x06, 0x00, 0x01, 0x00, 0xFA, 0x58, 0x49};

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The request frame holding the first 8 bytes of b.
inline tc::RequestFrame Frame(const Bytes &b) {
    tc::RequestFrame f{};
    std::copy_n(b.begin(), std::min(b.size(), f.size()), f.begin());
    return f;
}

} // namespace monitor_test
