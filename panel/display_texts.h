#pragma once
#include "controller/register_image.h"
#include "controller/response_decoder.h"
#include "panel/display_update.h"

#include <QLocale>

namespace tc {

// The texts and lamps a handled chunk shows, in the order the window applies them, made from
// what the decoder says changed (out) and the register image it stored into (image, read after
// HandleChunk), with numbers in locale's form:
//   1. LastReply, when the chunk got that far (out.lastReply);
//   2. after a block 2 that ended the doubt about the decimal point: Pv, Sv and S1..S8 from
//      block 1's copies just worked out again;
//   3. the stored block's Displays:
//        block 0: RawSv (register 1 unsigned), T and O of segments 1 and 2;
//        block 1: T and O of segments 3 to 8, then Pv, Sv and the eight S Displays in the
//                 decimal-point form, those ten left out while the decimal point is held;
//        block 2: RunGroup, RunSegment, then the error text in Pv when the status word names
//                 one (after the values of step 2, so an error keeps the PV Display);
//   4. block 2 only: the six status lamps.
DisplayUpdate DisplayTexts(const DecodeOutcome &out, const TRegisterImage &image,
                           const QLocale &locale);

} // namespace tc
