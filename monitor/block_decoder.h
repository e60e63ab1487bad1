#pragma once
#include "monitor/display_update.h"
#include "monitor/register_image.h"

#include <QLocale>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace tc {

// The six status lamps of the status word (register 47), in the order the panel shows them.
struct StatusLamp {
    uint16_t mask;
    std::string_view caption, lit, dark;
};
inline constexpr StatusLamp kStatusLamps[] = {
    {0x0400, "AT",  "Image13", "Image4" },
    {0x0800, "AL1", "Image15", "Image5" },
    {0x1000, "AL2", "Image27", "Image6" },
    {0x2000, "AL3", "Image29", "Image8" },
    {0x4000, "MAN", "Image30", "Image10"},
    {0x8000, "PRO", "Image31", "Image11"},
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

// The error text Memo3 shows for a status word, or "" when no error bit is set (Memo3 then
// keeps the process value): 0x0021 gives "RAMF", 0x0005 gives "UUUL".
std::string_view StatusErrorText(uint16_t status);

// Stores one block of a read reply that has passed its checks into the image (fields and
// the scaled copies tied to that block) and returns the texts and lamps that block shows:
//   block 0: Memo12 (register 1 unsigned), T and O of segments 1 and 2;
//   block 1: T and O of segments 3 to 8, then Memo3 (PV), Memo7 (SV) and the eight S
//            displays in the decimal-point form;
//   block 2: Memo62 (run group), Memo63 (run segment), the error text in Memo3 when the
//            status word names one, and the six status lamps.
// reply points to the 45 bytes of the reply; a block outside 0..2 stores and shows nothing.
DisplayUpdate DecodeBlock(int block, const uint8_t *reply, TRegisterImage &image,
                          const QLocale &locale);

} // namespace tc
