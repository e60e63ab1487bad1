#pragma once
#include <array>
#include <cstdint>

namespace tc {

// The two byte tables of the table-driven Modbus CRC, generated from the reflected
// polynomial 0xA001: first-byte table = low byte, second-byte table = high byte of the
// bitwise CRC of each index.
struct CrcTables {
    std::array<uint8_t, 256> first{};
    std::array<uint8_t, 256> second{};
};

constexpr CrcTables MakeCrcTables() {
    CrcTables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ 0xA001u : c >> 1;
        t.first[i] = static_cast<uint8_t>(c & 0xFFu);
        t.second[i] = static_cast<uint8_t>(c >> 8);
    }
    return t;
}

inline constexpr CrcTables kCrcTables = MakeCrcTables();
static_assert(kCrcTables.first[1] == 0xC1 && kCrcTables.first[7] == 0x41);
static_assert(kCrcTables.second[1] == 0xC0 && kCrcTables.second[7] == 0xC2);

} // namespace tc

// Returns the standard CRC-16/MODBUS with its two bytes exchanged, so that the high byte of
// the result is the byte sent first on the line (the CRC register's low byte). Over the
// ASCII digits "123456789" it gives 0x374B (the standard check value 0x4B37, exchanged).
// A count of zero or less gives 0xFFFF.
constexpr uint16_t ModbusCrc16(const uint8_t *bytes, int32_t count) {
    uint8_t first = 0xFF;
    uint8_t second = 0xFF;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t index = first ^ bytes[i];
        first = second ^ tc::kCrcTables.first[index];
        second = tc::kCrcTables.second[index];
    }
    return static_cast<uint16_t>(first << 8 | second);
}

namespace tc {
// True when the last two of the n bytes hold the CRC of the bytes before them.
constexpr bool CrcMatches(const uint8_t *frame, int32_t n) {
    if (n < 3)
        return false;
    return ModbusCrc16(frame, n - 2) == (frame[n - 2] << 8 | frame[n - 1]);
}
} // namespace tc
