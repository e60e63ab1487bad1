#pragma once
// The CRC-16 of the Modbus standard computed bit by bit from its description, apart from the
// code under test: register 0xFFFF, reflected polynomial 0xA001, the low-order byte sent first.
// Every test that builds or checks a frame uses this one routine, so that the panel's and the
// simulator's table-driven CRC are always checked against an independent one.
#include <cstddef>
#include <cstdint>
#include <vector>

inline uint16_t ReferenceCrc(const uint8_t *bytes, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

inline uint16_t ReferenceCrc(const std::vector<uint8_t> &bytes) {
    return ReferenceCrc(bytes.data(), bytes.size());
}

// Appends the CRC of everything so far, low-order byte first as the line carries it.
inline std::vector<uint8_t> WithReferenceCrc(std::vector<uint8_t> frame) {
    const uint16_t crc = ReferenceCrc(frame);
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// Whether the last two bytes are the CRC of the ones before them.
inline bool ReferenceCrcGood(const std::vector<uint8_t> &frame) {
    if (frame.size() < 3)
        return false;
    return WithReferenceCrc({frame.begin(), frame.end() - 2}) == frame;
}
