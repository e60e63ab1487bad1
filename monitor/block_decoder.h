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
    std::string_view caption;
    LampId lamp;
};
inline constexpr StatusLamp kStatusLamps[] = {
    {0x0400, "AT",  LampId::At },
    {0x0800, "AL1", LampId::Al1},
    {0x1000, "AL2", LampId::Al2},
    {0x2000, "AL3", LampId::Al3},
    {0x4000, "MAN", LampId::Man},
    {0x8000, "PRO", LampId::Pro},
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

// Stores one block of a read reply that has passed its checks into the image (fields and
// the scaled copies tied to that block) and returns the texts and lamps that block shows:
//   block 0: RawSv (register 1 unsigned), T and O of segments 1 and 2;
//   block 1: T and O of segments 3 to 8, then Pv, Sv and the eight S displays in the
//            decimal-point form;
//   block 2: RunGroup, RunSegment, the error text in Pv when the status word names one, and
//            the six status lamps.
// reply points to the 45 bytes of the reply; a block outside 0..2 stores and shows nothing.
DisplayUpdate DecodeBlock(int block, const uint8_t *reply, TRegisterImage &image,
                          const QLocale &locale);

// The texts of the Displays that show decimal-point copies (PV, SV, S1..S8), written with the
// decimal point the copies were computed with; and whether a Display is one of them.
void ShowDecimalPointValues(const TRegisterImage &image, const QLocale &locale,
                            std::vector<TextUpdate> &texts);
bool ShowsDecimalPointValue(DisplayId display);

} // namespace tc
