#pragma once
#include <cstdint>
#include <vector>

// The CRC-16 of the Modbus standard computed bit by bit, apart from the code under test:
// register 0xFFFF, reflected polynomial 0xA001, low-order byte sent first.
inline uint16_t ReferenceCrc(const std::vector<uint8_t> &bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

inline std::vector<uint8_t> WithReferenceCrc(std::vector<uint8_t> frame) {
    const uint16_t crc = ReferenceCrc(frame);
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

inline bool ReferenceCrcGood(const std::vector<uint8_t> &frame) {
    if (frame.size() < 3)
        return false;
    return WithReferenceCrc({frame.begin(), frame.end() - 2}) == frame;
}
