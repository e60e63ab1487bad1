#pragma once
#include "monitor/display_update.h"
#include "monitor/register_image.h"

#include <QLocale>
#include <cstdint>

namespace tc {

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
