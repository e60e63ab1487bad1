#pragma once
#include <cstdint>
#include <iterator>
#include <string_view>

namespace tc {

// The six status lamps of the status word (register 47), in the order the panel shows them.
struct StatusLamp {
    uint16_t mask;
    std::string_view caption;
};
inline constexpr StatusLamp kStatusLamps[] = {
    {0x0400, "AT" },
    {0x0800, "AL1"},
    {0x1000, "AL2"},
    {0x2000, "AL3"},
    {0x4000, "MAN"},
    {0x8000, "PRO"},
};
inline constexpr int kStatusLampCount = static_cast<int>(std::size(kStatusLamps));

// Error texts in rising precedence: of several set bits the last one listed is shown.
// The RAM fault outranks them all.
struct ErrorText {
    uint16_t mask;
    std::string_view text;
};
inline constexpr ErrorText kErrorTexts[] = {
    {0x0001, "INIE"},
    {0x0002, "CJCE"},
    {0x0004, "UUUL"},
    {0x0008, "nnnl"},
    {0x0010, "AdcF"},
};
inline constexpr ErrorText kRamFault = {0x0020, "RAMF"};

// The error text the PV display shows for a status word, or "" when no error bit is set (it
// then keeps the process value): 0x0021 gives "RAMF", 0x0005 gives "UUUL".
std::string_view StatusErrorText(uint16_t status);

} // namespace tc
